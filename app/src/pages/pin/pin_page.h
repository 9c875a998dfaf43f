#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class ServiceContainer;

// The PIN screen: the pairing code of a new terminal (six characters) or a staff member's
// four-digit PIN. It shows the entry and error its owner gives it and reports every change of
// the entry, whole, to its owner, which decides what an entry does.
class PinPage : public QWidget
{
    Q_OBJECT

public:
    explicit PinPage(ServiceContainer &services, QWidget *parent = nullptr);

    void setPairing(bool pairing);
    void setPin(const QString &pin);
    void setError(const QString &error);
    void setOnPinChanged(std::function<void(const QString &)> onPinChanged);

private:
    ServiceContainer &m_services;
    QLabel *m_title;
    QLineEdit *m_entry;
    QLabel *m_error;
    std::function<void(const QString &)> m_onPinChanged;
};
