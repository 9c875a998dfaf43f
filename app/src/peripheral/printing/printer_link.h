#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// Where a printer address and port are reached. The terminal always connects to the address as
// configured; tests point an address at a loopback port through their own resolver, so the
// transports themselves have no test paths.
struct PrinterEndpoint
{
    QString host;
    quint16 port = 0;
};
using PrinterEndpointResolver
    = std::function<PrinterEndpoint(const QString &address, quint16 port)>;

// The address as configured, on the given port; a loopback address may name its own port
// ("127.0.0.1:9101"), which then serves every protocol.
PrinterEndpoint directPrinterEndpoint(const QString &address, quint16 port);

// The waits of the printer transports; tests shorten them.
struct PrinterTransportOptions
{
    std::chrono::milliseconds connectTimeout { 10000 }; // a document's raw connection
    std::chrono::milliseconds flushTimeout { 15000 };
    // After the last byte the sending side is closed and the printer given this long to close
    // its side: a reset in that time means the document may not have printed. A raw-9100
    // printer serves one connection at a time: while it finishes another sender's job, ours
    // waits unread in its queue without a word, so the wait covers such a job.
    std::chrono::milliseconds printerCloseWait { 5000 };
    std::chrono::milliseconds probeTimeout { 3000 };
    std::chrono::milliseconds ippOpenTimeout { 10000 }; // connection and TLS handshake
    std::chrono::milliseconds ippResponseTimeout { 15000 }; // the request written, the head read
    std::chrono::milliseconds ippBodyTimeout { 15000 }; // the answer's body read or discarded
    qsizetype ippMaxAnswerBytes = 65536;
};

// Where the printer service finds printers on the network. The running program reaches each
// address as configured and sweeps the subnets of its own interfaces; tests map addresses and
// ports to loopback listeners and name the subnets to sweep.
struct PrinterNetwork
{
    PrinterEndpointResolver resolve = directPrinterEndpoint;
    // The /24 subnets ("a.b.c") discovery sweeps; none: those of the machine's interfaces.
    std::function<QStringList()> discoverySubnets;
};
