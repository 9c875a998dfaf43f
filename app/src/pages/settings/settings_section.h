#pragma once

#include <QWidget>

class QVBoxLayout;

// A settings section that draws its content anew from the terminal's settings and its own state:
// the content sits at the top of a column (a section may add lasting views below it) over a
// stretch.
class SettingsSection : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsSection(const QString &objectName, QWidget *parent = nullptr);

protected:
    QVBoxLayout *column() const { return m_column; }
    // Puts the content in place of the previous one.
    void replaceContent(QWidget *content);

private:
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
};
