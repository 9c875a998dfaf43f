#pragma once

#include <QCoroTask>
#include <QProperty>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class PosButton;

// Watches for the browser printing client that web printing needs.
struct JspmChecker
{
    std::function<void()> start; // starts watching for the client
    std::function<QCoro::Task<bool>()> check; // true when the client is ready
    std::function<QCoro::Task<bool>()> recheck; // the same, for "Retry"
    std::function<void()> openInstallPage;
    // True once the client reports itself ready.
    std::shared_ptr<QProperty<bool>> readiness;

    // This build's checker: the desktop terminal prints without a browser, so the client always
    // counts as ready and nothing is watched or opened.
    static JspmChecker production();
};

// The warning atop the printers tab when web printing's client is missing, with "Download JSPM"
// and "Retry". Takes no space while checking or once the client is ready.
class JspmStatusBanner : public QWidget
{
    Q_OBJECT
public:
    explicit JspmStatusBanner(JspmChecker checker, QWidget *parent = nullptr);

    bool jspmReady() const { return m_ready; }
    bool checking() const { return m_checking; }

    QCoro::Task<void> checkAsync();
    QCoro::Task<void> retry();
    void install();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onReadinessChanged();
    void applyAnswer(bool ready);
    void render();

    JspmChecker m_checker;
    QPropertyNotifier m_readinessNotifier;
    bool m_ready = true;
    bool m_checking = true;
    QWidget *m_content;
};
