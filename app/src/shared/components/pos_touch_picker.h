/*
 * Lets the user pick one value of any type from tiles in a bottom sheet. The template entry point
 * strips the typed items down to plain options, so that the widgets need not know the type. The
 * sheet reports a tap as a tab and an index, and the entry point looks the value up again in its
 * own copy of the items. That lookup works only if options keep the order of their items.
 */
#pragma once

#include "shared/components/design/pos_sheet.h"
#include "shared/components/pos_dialog.h"

#include <QCoroTask>
#include <QPoint>

#include <algorithm>
#include <functional>
#include <optional>

enum class PosPickerTone { neutral, danger, primary };

template<typename T> struct PosTouchPickerItem
{
    T value;
    QString label;
    QString caption;
    bool dashed = false;
    bool disabled = false;
    PosPickerTone tone = PosPickerTone::neutral;
};

template<typename T> struct PosTouchPickerTab
{
    QString label;
    QList<PosTouchPickerItem<T>> items;
};

// The picker's copy of one item as a tile shows it.
struct PosPickerOption
{
    QString label;
    QString caption;
    bool dashed = false;
    bool disabled = false;
    PosPickerTone tone = PosPickerTone::neutral;
    // PosTouchPicker::show fills these fields by position, so a change of their order must be made
    // there too.
    bool selected = false;
};

// Colours and measures for painting one tile. posPickerTileLook also fills it by position, and the
// text weight and size are numbers that could be swapped unnoticed.
struct PosPickerTileLook
{
    QColor fill;
    QColor outline;
    qreal outlineWidth;
    QColor text;
    int weight;
    qreal textSize;
    bool dashedOutline;
};
PosPickerTileLook posPickerTileLook(const PosPickerOption &option, bool large);

class PosPickerTile : public PosPressable
{
    Q_OBJECT
public:
    PosPickerTile(PosPickerOption option, qreal height, QWidget *parent);
    const PosPickerOption &option() const { return m_option; }
    // A tile that cannot be pressed is still shown, in its disabled look.
    bool canPress() const override { return !m_option.disabled && isEnabled(); }
    void posAccessibleState(QAccessible::State &state) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PosPickerOption m_option;
    qreal m_height;
};

struct PosTouchPickerViewInputs
{
    QString title;
    QString subtitle;
    QList<PosPickerOption> options;
    int columns = 2;
    qreal tileHeight = 64;
    // Counted within the tab on show, not across all tabs.
    std::function<void(int)> onSelect; // the index of the option
    std::function<void()> onClose;
    QStringList tabs;
    int selectedTab = 0;
    std::function<void(int)> onTab;
    QString footerHint;
};

// The picker's body in a regular sheet frame: a grid of tiles.
class PosTouchPickerView : public PosSheetFrame
{
    Q_OBJECT
public:
    explicit PosTouchPickerView(PosTouchPickerViewInputs inputs, QWidget *parent = nullptr);
    PosPickerTile *tile(int index) const;
};

// The sheet on screen: keeps the selected tab and rebuilds the view when it changes. It closes
// its route with QPoint(tab, option index).
class PosTouchPickerSheet : public QWidget
{
    Q_OBJECT
public:
    using OptionsForTab = std::function<QList<PosPickerOption>(int tab)>;
    PosTouchPickerSheet(PosDialogRoute *route, PosTouchPickerViewInputs base, OptionsForTab options,
        int initialTab);
    int selectedTab() const { return m_tab; }
    PosTouchPickerView *view() const { return m_view; }
    void selectTab(int tab);

private:
    void rebuild();

    // Not owned; the view's callbacks close it, so it must outlive them.
    PosDialogRoute *m_route;
    PosTouchPickerViewInputs m_base;
    OptionsForTab m_options;
    int m_tab;
    // Replaced at every rebuild, so a pointer taken from view() goes stale after a tab change.
    PosTouchPickerView *m_view = nullptr;
};

// When tabs is not empty, its items are shown and the items passed to show() are ignored.
template<typename T> struct PosTouchPickerOptions
{
    QString subtitle;
    QString footerHint;
    QList<PosTouchPickerTab<T>> tabs;
    int initialTab = 0;
};

struct PosTouchPicker
{
    static constexpr qreal kMaxWidth = 560;
    static constexpr qreal kMaxHeightShare = 0.6;

    // The tab shown first: initialTab clamped to the tabs, 0 without tabs.
    static int initialTabFor(int initialTab, qsizetype tabCount)
    {
        // With 3 tabs, 5 becomes 2 and -1 becomes 0. The test for no tabs comes first because
        // std::clamp needs an upper bound not below the lower one.
        return tabCount <= 0 ? 0 : std::clamp<int>(initialTab, 0, static_cast<int>(tabCount) - 1);
    }

    // Shows the picker as a modal bottom sheet; the chosen value, or nothing when closed.
    template<typename T>
    static QCoro::Task<std::optional<T>> show(QWidget *context, QString title,
        QList<PosTouchPickerItem<T>> items, std::optional<T> selected, int columns,
        qreal tileHeight, PosTouchPickerOptions<T> options = {})
    {
        // Holds copies, since it is used again after the await. Without tabs the tab number plays
        // no part; with tabs it must be a valid index.
        const auto itemsOf = [items, tabs = options.tabs](
                                 int tab) { return tabs.isEmpty() ? items : tabs.at(tab).items; };
        PosTouchPickerViewInputs base;
        base.title = title;
        base.subtitle = options.subtitle;
        base.columns = columns;
        base.tileHeight = tileHeight;
        base.footerHint = options.footerHint;
        for (const auto &tab : options.tabs) {
            base.tabs << tab.label;
        }
        // Matching is by value, so T needs operator==, and two equal items would both show as
        // selected.
        const auto optionsOf = [itemsOf, selected](int tab) {
            QList<PosPickerOption> out;
            for (const auto &item : itemsOf(tab)) {
                out.push_back({ item.label, item.caption, item.dashed, item.disabled, item.tone,
                    selected.has_value() && item.value == *selected });
            }
            return out;
        };
        const int first = initialTabFor(options.initialTab, options.tabs.size());
        // The builder is named before the await: a lambda written inside a co_await operand is
        // destroyed twice by g++ 12.
        const std::function<QWidget *(PosDialogRoute *)> build = [&](PosDialogRoute *route) {
            route->setBottomSheet(kMaxWidth, kMaxHeightShare);
            return new PosTouchPickerSheet(route, base, optionsOf, first);
        };
        // The builder refers to locals of this coroutine; they stay alive in its frame while it is
        // suspended here.
        auto shown = pos_dialog::show(context, build, true);
        const std::optional<QVariant> result = co_await std::move(shown);
        // Covers a sheet closed without a choice as well as a value of another kind.
        if (!result || !result->canConvert<QPoint>()) {
            co_return std::nullopt;
        }
        const QPoint chosen = result->toPoint();
        const auto list = itemsOf(chosen.x());
        // Checked before at(), which requires an index inside the list.
        if (chosen.y() < 0 || chosen.y() >= list.size()) {
            co_return std::nullopt;
        }
        co_return list.at(chosen.y()).value;
    }
};
