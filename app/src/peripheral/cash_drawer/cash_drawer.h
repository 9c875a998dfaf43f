#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QString>

#include <chrono>
#include <memory>
#include <stdexcept>

class AppConfig;
class PrinterService;
class Timers;

// The waits of a drawer pulse; tests shorten them or drive them by hand.
struct CashDrawerOptions
{
    std::chrono::milliseconds connectTimeout { 5000 };
    // How long after it was asked for the pulse may still go out: a printer whose lane stays busy
    // (a receipt that waits on it) or that does not connect in this time gets no pulse at all, so
    // the drawer never opens long after the payment.
    std::chrono::milliseconds startWithin { 4000 };
    // How long the connection stays open after the pulse, so the printer fires the drawer.
    std::chrono::milliseconds hold { 3000 };
    std::shared_ptr<Timers> timers; // none: the event loop's
};

// A drawer that could not be opened. `what()` is the sentence staff see after their screen's
// own lead-in ("Failed to open cash drawer: ..."); `result()` is the printer client's own result
// text where a connection failed ("Error. Printer connection timeout"), else empty.
class CashDrawerError : public std::runtime_error
{
public:
    explicit CashDrawerError(const QString &message, QString result = {});
    QString message() const { return QString::fromUtf8(what()); }
    const QString &result() const { return m_result; }

private:
    QString m_result;
};

// The terminal's one way of opening the cash drawer, through the customer receipt printer: the
// built-in printer's drawer operation for "sunmi:internal", otherwise a raw connection to the
// printer's port 9100 carrying ESC @ and the pulse ESC p 0 3 0, held open for a while, then
// closed. Made per use; the services must outlive the pulse.
class CashDrawerPulse
{
public:
    static inline const QString kBuiltInAddress = QStringLiteral("sunmi:internal");
    static constexpr quint16 kPort = 9100;
    static inline const QString kNoPrinter
        = QStringLiteral("Choose a customer receipt printer in Settings first");
    static inline const QString kUnreachable = QStringLiteral("Could not reach the printer: ");
    static inline const QString kConnectionTimeout
        = QStringLiteral("Error. Printer connection timeout");
    static inline const QString kConnectionLost
        = QStringLiteral("The printer closed the connection before the drawer opened");

    CashDrawerPulse(std::shared_ptr<AppConfig> config, std::shared_ptr<PrinterService> printers,
        CashDrawerOptions options = {});

    // Opens the drawer once. Throws CashDrawerError for no customer printer, for a printer that
    // cannot be reached (or not within the start limit) and for one that closes or resets the
    // connection while the drawer should fire; the built-in printer's own failures pass
    // unchanged.
    QCoro::Task<void> pulse();

    // ESC @ (1B 40): the printer's initialise command, sent on connecting.
    static QByteArray initialiseBytes();
    // ESC p 0 3 0 (1B 70 30 33 30): the drawer pulse.
    static QByteArray pulseBytes();

private:
    static QCoro::Task<void> openBuiltIn(
        std::shared_ptr<PrinterService> printers, QDeadlineTimer start);
    // Sends nothing once `start` has passed.
    QCoro::Task<void> pulseOverNetwork(QString address, QDeadlineTimer start);

    std::shared_ptr<AppConfig> m_config;
    std::shared_ptr<PrinterService> m_printers;
    CashDrawerOptions m_options;
};
