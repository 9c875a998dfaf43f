#pragma once

#include "root/my_app_state.h"

#include <QPointer>
#include <QWidget>

class PosAppBanner;
class ServiceContainer;
class StoreDisabledGate;
class WindowsTouchKeyboardInsets;

// The root of all screens. It shows the home screen its state chooses (pairing, waiting for
// settings, sign-in, settings, order hub, order taking) and lays fixed layers above it: the
// display-size warning, the banner and input block while settings are applied, the caller-ID
// layer and, topmost, the store-disabled gate.
struct HeaderPanelServices;

class MyApp : public QWidget
{
    Q_OBJECT

public:
    // Below this window width (logical pixels) the display-size warning shows.
    static constexpr int kNarrowWidth = 1024;

    explicit MyApp(ServiceContainer &services, QWidget *parent = nullptr);
    MyApp(ServiceContainer &services, MyAppState::Options options, QWidget *parent = nullptr);
    ~MyApp() override;

    MyAppState &state() { return *m_state; }
    // The screen now shown under the fixed layers.
    QWidget *homeScreen() const { return m_page; }
    // The widget the screens live in; dialogs and toasts raised outside any screen use it.
    QWidget *navigator() const { return m_navigator; }
    bool isNarrow() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class InputBlocker;

    void render();
    void installPrintingToast();
    QWidget *buildHome(MyAppState::Home home);
    HeaderPanelServices headerServices();
    void updatePage();
    void updateApplying();
    void updateNarrow();
    void buildStoreGate();
    bool dialogShowing() const;

    ServiceContainer &m_services;
    MyAppState *m_state;
    QWidget *m_screenLayer;
    PosAppBanner *m_narrowBanner;
    PosAppBanner *m_applyingBanner;
    QWidget *m_navigator;
    InputBlocker *m_blocker;
    QWidget *m_callerIdLayer;
    WindowsTouchKeyboardInsets *m_insets = nullptr;
    QPointer<StoreDisabledGate> m_storeGate;
    QPointer<QWidget> m_page;
    std::optional<MyAppState::Home> m_shownHome;
};
