#pragma once

#include "shared/header/menu_search.h"
#include "theme/pos_layout.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class PosIconButton;
class PosSearchField;
class SearchService;

// The menu search of the order-taking screen's header: the field (or, on a compact window
// until staff open it, a search button), the debounced search behind it and the results panel
// floating under the field. Typing opens the search; picking a result, or leaving the field for
// a moment, closes it again and clears the text.
class HeaderMenuSearch : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        std::chrono::milliseconds debounce { 300 };
        std::chrono::milliseconds focusDelay { 100 }; // after opening from the button
        std::chrono::milliseconds blurDelay { 200 }; // after the field lost the focus
    };
    using Picked = std::function<void(QString categoryId, QString productId)>;

    // Without a search the control is shown but cannot be used.
    HeaderMenuSearch(MenuSearch::Search search, QString currencySymbol, Options options,
        QWidget *parent = nullptr);
    ~HeaderMenuSearch() override;

    void setOnPicked(Picked onPicked) { m_onPicked = std::move(onPicked); }
    // The symbol prices are shown with from the next results on.
    void setCurrencySymbol(QString symbol) { m_currency = std::move(symbol); }
    // Chooses the field or the button for the window's metrics.
    void setPosLayout(const PosLayout &layout);

    bool isReady() const { return m_ready; }
    bool isExpanded() const { return m_expanded; }
    PosSearchField *field() const { return m_field; }
    PosIconButton *openButton() const { return m_open; }
    // The floating results, when shown.
    QWidget *resultsPanel() const { return m_panel; }
    const MenuSearch &search() const { return *m_search; }

    void expand();
    void collapse();

signals:
    // The control changed its size (button to field or back).
    void shapeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onTextChanged(const QString &text);
    void apply();
    void updatePanel();
    QWidget *buildPanel(QWidget *window);
    void pick(const MenuSearchRow &row);

    Options m_options;
    bool m_ready;
    QString m_currency;
    MenuSearch *m_search;
    PosSearchField *m_field;
    PosIconButton *m_open;
    PosLayout m_layout { QSizeF(1280, 800) };
    bool m_expanded = false;
    QPointer<QWidget> m_panel;
    Picked m_onPicked;
};

// The menu cache's product search in the form the results panel reads; none without a service.
MenuSearch::Search menuSearchOver(std::shared_ptr<SearchService> service);

// The order hub's search field: every change of its text goes to the handler at once.
PosSearchField *buildOrderSearchField(
    const PosLayout &layout, std::function<void(QString)> onChanged, QWidget *parent);
// Its size and hint for the window's metrics.
void fitOrderSearchField(PosSearchField *field, const PosLayout &layout);
