#include "pages/pin/pin_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

PinPage::PinPage(ServiceContainer &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_title(new QLabel(this))
    , m_entry(new QLineEdit(this))
    , m_error(new QLabel(this))
{
    setObjectName(QStringLiteral("pinPage"));
    m_title->setObjectName(QStringLiteral("pinTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_entry->setObjectName(QStringLiteral("pinEntry"));
    // The entry is a secret: it is never shown in clear.
    m_entry->setEchoMode(QLineEdit::Password);
    m_entry->setAlignment(Qt::AlignCenter);
    m_entry->setMaximumWidth(320);
    m_error->setObjectName(QStringLiteral("pinError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(m_title);
    layout->addWidget(m_entry, 0, Qt::AlignHCenter);
    layout->addWidget(m_error);
    layout->addStretch(1);

    connect(m_entry, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_onPinChanged) {
            m_onPinChanged(text);
        }
    });
    setPairing(false);
}

void PinPage::setPairing(bool pairing)
{
    m_title->setText(
        pairing ? tr("Enter the pairing code from the back office") : tr("Enter your PIN"));
}

void PinPage::setPin(const QString &pin)
{
    if (m_entry->text() != pin) {
        m_entry->setText(pin);
    }
}

void PinPage::setError(const QString &error)
{
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}

void PinPage::setOnPinChanged(std::function<void(const QString &)> onPinChanged)
{
    m_onPinChanged = std::move(onPinChanged);
}
