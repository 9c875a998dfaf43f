#pragma once

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class PosButton;
class QLabel;
class StoreStatusController;

// What the store-disabled notice shows.
struct StoreDisabledInputs
{
    QString message;
    QString terminalId;
    QString storeName;
    QString version;
    std::optional<QDateTime> lastCheckedAt;
    bool checking = false;
    std::function<void()> onRetry;
};

// The full-screen notice over every screen while the store is disabled. It takes all input.
class StoreDisabledOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit StoreDisabledOverlay(QWidget *parent = nullptr);

    void setInputs(StoreDisabledInputs inputs);

    // "Checking every few minutes." or "... — last checked HH:MM."
    static QString checkCaption(const std::optional<QDateTime> &lastCheckedAt);
    // "Store: …   ·   Terminal: …   ·   Version: …" with the parts present; empty when none.
    static QString infoLine(
        const QString &storeName, const QString &terminalId, const QString &version);

    QString messageText() const;
    PosButton *retryButton() const { return m_retry; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_column;
    StoreDisabledInputs m_inputs;
    QLabel *m_message;
    QLabel *m_caption;
    QLabel *m_info;
    PosButton *m_retry;
};

// The topmost layer of the root view: the overlay while the watched store is disabled, nothing
// (and no input taken) otherwise.
class StoreDisabledGate : public QWidget
{
    Q_OBJECT
public:
    StoreDisabledGate(StoreStatusController *controller, QString terminalId, QString storeName,
        QString version, QWidget *parent);

    StoreDisabledOverlay *overlay() const { return m_overlay; }
    StoreStatusController *controller() const;
    // The terminal, store and version the notice names, as they are now.
    void setIdentity(QString terminalId, QString storeName, QString version);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    QPointer<StoreStatusController> m_controller;
    QString m_terminalId;
    QString m_storeName;
    QString m_version;
    StoreDisabledOverlay *m_overlay;
};
