#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace platform {

// The built-in printer's client failed an operation (or there is no client on this machine).
class BuiltInPrinterError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The client of a thermal printer built into the terminal, as the vendor's service offers it:
// a status text, a raw print of ESC/POS bytes and the cash-drawer kick. Every operation throws
// BuiltInPrinterError when it fails.
class BuiltInPrinterClient
{
public:
    virtual ~BuiltInPrinterClient() = default;

    virtual bool isPresent() const = 0;
    // Facts for support (model, firmware, ...); empty without a printer.
    virtual QVariantMap diagnostics() const = 0;
    // The printer's own status text ("PrinterStatus.NORMAL", "OUT_OF_PAPER", ...), none when the
    // service has none.
    virtual QCoro::Task<std::optional<QString>> queryStatus() = 0;
    virtual QCoro::Task<void> printRaw(QByteArray bytes) = 0;
    virtual QCoro::Task<void> openDrawer() = 0;
};

// Desktop Linux machines have no built-in printer: every operation fails and nothing is present.
class UnavailableBuiltInPrinterClient final : public BuiltInPrinterClient
{
public:
    bool isPresent() const override { return false; }
    QVariantMap diagnostics() const override { return {}; }
    QCoro::Task<std::optional<QString>> queryStatus() override;
    QCoro::Task<void> printRaw(QByteArray bytes) override;
    QCoro::Task<void> openDrawer() override;
};

// How a scripted built-in printer answers one operation.
struct BuiltInPrinterStep
{
    std::optional<QString> error; // the operation fails with this text
    std::chrono::milliseconds delay { 0 }; // the operation answers after this long
};

// A scripted built-in printer for tests: answers the status it was given, records what it
// printed, and can fail or take its time over each operation.
class RecordingBuiltInPrinterClient final : public BuiltInPrinterClient
{
public:
    using Step = BuiltInPrinterStep;

    bool isPresent() const override { return true; }
    QVariantMap diagnostics() const override { return m_diagnostics; }
    QCoro::Task<std::optional<QString>> queryStatus() override;
    QCoro::Task<void> printRaw(QByteArray bytes) override;
    QCoro::Task<void> openDrawer() override;

    void setStatus(std::optional<QString> status, Step step = {});
    void setPrintStep(Step step) { m_printStep = step; }
    void setDrawerStep(Step step) { m_drawerStep = step; }
    void setDiagnostics(QVariantMap diagnostics) { m_diagnostics = std::move(diagnostics); }

    const QList<QByteArray> &printed() const { return m_printed; } // completed prints only
    int statusQueries() const { return m_statusQueries; }
    int drawerKicks() const { return m_drawerKicks; }
    // Operations that have not answered yet; the client must outlive them.
    int running() const { return m_running; }

private:
    QCoro::Task<void> play(Step step);

    std::optional<QString> m_status = QStringLiteral("READY");
    Step m_statusStep;
    Step m_printStep;
    Step m_drawerStep;
    QVariantMap m_diagnostics;
    QList<QByteArray> m_printed;
    int m_statusQueries = 0;
    int m_drawerKicks = 0;
    int m_running = 0;
};

} // namespace platform
