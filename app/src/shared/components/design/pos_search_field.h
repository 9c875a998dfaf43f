#pragma once

#include <QWidget>

#include <functional>

class PosIconButton;
class QLineEdit;

// The rounded search box: search icon, the text, and a clear mark while there is text. Every
// change of the text is reported, clearing included; Return is the keyboard's search action.
class PosSearchField : public QWidget
{
    Q_OBJECT
public:
    PosSearchField(const QString &hint, qreal width, qreal height, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    PosIconButton *clearMark() const { return m_clear; }
    QString text() const;
    void setText(const QString &text);
    void setInputEnabled(bool enabled);
    bool isInputEnabled() const { return m_enabled; }

    void setOnChanged(std::function<void(QString)> onChanged)
    {
        m_onChanged = std::move(onChanged);
    }
    void setOnSubmitted(std::function<void(QString)> onSubmitted)
    {
        m_onSubmitted = std::move(onSubmitted);
    }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    QLineEdit *m_edit;
    PosIconButton *m_clear;
    bool m_enabled = true;
    std::function<void(QString)> m_onChanged;
    std::function<void(QString)> m_onSubmitted;
};
