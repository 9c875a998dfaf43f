#pragma once

#include "shared/components/menu/models/menu_view_models.h"
#include "theme/pos_layout.h"

#include <QHash>
#include <QWidget>

class PosLazyList;
class QHBoxLayout;
class QScrollArea;

// The options panel of a product being configured: the header with the required-steps pill, one
// tab per option group, the groups' sections with their value tiles, and the action bar with the
// quantity stepper and the add button. The caller sets the content again after every choice; the
// sections keep their scroll position across those rebuilds. A tab tap reports the group and
// then scrolls to its section when that section's header is built.
class PosOptionsView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kColumns = 4;

    explicit PosOptionsView(QWidget *parent = nullptr);

    void setContent(const PosLayout &layout, const PosOptionsModel &model);

    // Scrolls the group's section header into view when it is built; nothing otherwise.
    void jumpTo(const QString &groupId);
    // The list of sections; null when there are no groups.
    PosLazyList *sections() const { return m_sections; }
    // The list item of the group's section header; -1 for an unknown group.
    int headerIndex(const QString &groupId) const { return m_headerIndex.value(groupId, -1); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildTabs();
    QWidget *buildBar();
    void fillSections();

    PosLayout m_layout { QSizeF(1280, 800) };
    PosOptionsModel m_model;
    QWidget *m_top = nullptr; // header and tabs, rebuilt each time
    QWidget *m_bar = nullptr;
    QWidget *m_noGroups = nullptr;
    PosLazyList *m_sections = nullptr;
    QHash<QString, int> m_headerIndex;
};
