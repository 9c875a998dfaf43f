#pragma once

#include "pages/order_hub/model/order_list_model.h"
#include "theme/pos_layout.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class PosLazyList;
class QHBoxLayout;
class QVBoxLayout;

// The callbacks of the tracking list view.
struct PosTrackListActions
{
    std::function<void(QString)> onTab; // the tab's key
    std::function<void()> onFilters;
    std::function<void()> onDrivers; // none: the Drivers tool is left out
    std::function<void()> onClearFilters;
    std::function<void(QString)> onRowTap;
    std::function<void(QString)> onRowHold;
    std::function<void(QString)> onTrailingTap;
    std::function<void()> onLoadMore;
    std::function<void()> onRetry;
    std::function<void()> onCompleteAll; // none: "Complete all paid" is left out
    std::function<void()> onClearSelection;
    std::function<void()> onBulkAction; // none: the group-or-assign button is left out
    // The list reached its end (within 160 px) or all rows fit.
    std::function<void(bool allFit)> onNearEnd;
};

// The order hub's list panel: tabs with the Filters and Drivers tools, active filter chips,
// column headings, the rows (built lazily), a footer with the live status and paging, and the
// bulk bar. Stateless: everything comes from the model, every tap goes to a callback.
class PosTrackListView : public QWidget
{
    Q_OBJECT

public:
    explicit PosTrackListView(QWidget *parent = nullptr);

    static QString rowKey(const QString &orderId)
    {
        return QStringLiteral("pos-track-row-") + orderId;
    }

    void setContent(PosTrackListModel model, PosTrackListActions actions, PosLayout layout);
    const PosTrackListModel &model() const { return m_model; }
    PosLazyList *list() const { return m_list; }
    // The Filters tool (its accessible name begins with "Filters,").
    QWidget *filtersTool() const { return m_filtersTool; }

    // Column widths and gap of the width class: due, status, kitchen (0 when hidden), trailing.
    struct Columns
    {
        int due, status, kitchen, trailing, gap;
    };
    static Columns columnsFor(const PosLayout &layout);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildTop();
    void rebuildRows();
    void rebuildFooter();
    void checkNearEnd();
    // Calls the current action `member` (a copy: the call may replace the view's actions).
    template<class Action> void act(Action PosTrackListActions::*member) const;

    // What the top and the footer with the bulk bar were built from: while it stays the same,
    // their widgets stay (their taps read the current actions).
    struct TopShape
    {
        QList<PosTrackTab> tabs;
        bool tabsEnabled = true;
        bool tabLoading = false;
        int activeFilterCount = 0;
        QStringList chips;
        bool canClear = false;
        bool drivers = false;
        PosLayout layout { QSizeF(1280, 800) };
        bool operator==(const TopShape &) const = default;
    };
    struct FooterShape
    {
        std::optional<QString> errorText;
        QString status;
        std::optional<QString> loadMoreLabel;
        bool canLoadMore = false;
        bool loadingMore = false;
        int selectedCount = 0;
        bool completeAll = false;
        bool completingAll = false;
        std::optional<QString> bulkLabel;
        PosLayout layout { QSizeF(1280, 800) };
        bool operator==(const FooterShape &) const = default;
    };

    PosTrackListModel m_model;
    PosTrackListActions m_actions;
    PosLayout m_layout { QSizeF(1280, 800) };
    // The layout the built rows were made for.
    PosLayout m_rowsLayout { QSizeF(1280, 800) };
    QWidget *m_top = nullptr;
    QWidget *m_filtersTool = nullptr;
    PosLazyList *m_list = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_footer = nullptr;
    QWidget *m_bulkBar = nullptr;
    QVBoxLayout *m_layoutBox = nullptr;
    std::optional<TopShape> m_topShape;
    std::optional<FooterShape> m_footerShape;
};
