/*
 * Holds one replaceable content widget at the top of a column.
 */
#include "pages/settings/settings_section.h"
#include "shared/components/view_utils.h"

#include <QVBoxLayout>

SettingsSection::SettingsSection(const QString &objectName, QWidget *parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    setObjectName(objectName);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    m_column->addStretch(1);
}

void SettingsSection::replaceContent(QWidget *content)
{
    if (m_content) {
        view_rebuild::retire(m_content);
    }
    content->setParent(this);
    // Index 0 keeps the content above the constructor's stretch and above views a subclass
    // appended.
    m_column->insertWidget(0, content);
    m_content = content;
}
