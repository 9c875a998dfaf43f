#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class PosKeypad;
class PosPinDots;
class QLabel;

// The manager PIN pad: padlock, title, message, PIN dots, a status line and the keypad. A pure
// view: the digits entered, the error and the checking flag live with the caller, which sets
// them again after every action.
class PosPinPadView : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kWidth = 380;

    explicit PosPinPadView(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setMessage(const QString &message);
    void setPinLength(int length);
    void setFilled(int filled);
    void setError(const std::optional<QString> &error);
    void setChecking(bool checking);
    void setOnDigit(std::function<void(QString)> onDigit) { m_onDigit = std::move(onDigit); }
    void setOnBackspace(std::function<void()> onBackspace)
    {
        m_onBackspace = std::move(onBackspace);
    }
    void setOnCancel(std::function<void()> onCancel) { m_onCancel = std::move(onCancel); }

    PosKeypad *keypad() const { return m_keypad; }
    PosPinDots *dots() const { return m_dots; }
    // The status line's text; empty when there is nothing to say.
    QString statusText() const;

    void fitTo(const QSize &window);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuildKeys();
    void refreshStatus();

    QLabel *m_title;
    QLabel *m_message;
    PosPinDots *m_dots;
    QLabel *m_status;
    PosKeypad *m_keypad;
    std::optional<QString> m_error;
    bool m_checking = false;
    std::function<void(QString)> m_onDigit;
    std::function<void()> m_onBackspace;
    std::function<void()> m_onCancel;
};
