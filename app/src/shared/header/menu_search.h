#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// The texts of one menu-search result row, read from a cached product as the menu cache's
// search gives it ("attributes" when that is a map, else the result itself).
struct MenuSearchRow
{
    QString title;
    std::optional<QString> subtitle; // category and description; none when both are empty
    std::optional<QString> price; // "£7.50", "from £7.50"; none when unreadable or zero
    std::optional<QColor> swatch; // none: the grey swatch
    QString categoryId;
    QString productId;
};
MenuSearchRow menuSearchRow(const QVariantMap &result, const QString &currencySymbol);

// A tile colour text: "#ff0000" or "ff0000" (opaque) or eight hex digits (alpha first). Opaque
// white and anything unreadable give none.
std::optional<QColor> menuTileColour(const std::optional<QString> &text);

// "1 result for \"pep\"", "2 results for \"pep\"", or "No results for \"pep\"" for none.
QString menuSearchHeadline(int count, const QString &query);

// The menu search behind the header's search field: each change of the text waits 300 ms for the
// next one, then searches the trimmed text. An answer is taken only while the text it answers is
// still the current one; a late answer for an older text is dropped. A failed search gives no
// results.
class MenuSearch : public QObject
{
    Q_OBJECT
public:
    using Search = std::function<QCoro::Task<QList<QVariantMap>>(QString)>;

    explicit MenuSearch(Search search,
        std::chrono::milliseconds debounce = std::chrono::milliseconds(300),
        QObject *parent = nullptr);

    void setQuery(const QString &text);
    const QString &query() const { return m_query; }
    const QList<QVariantMap> &results() const { return m_results; }
    bool searching() const { return m_searching; }
    // The searches started so far.
    int searchCount() const { return m_searchCount; }

signals:
    void changed();

private:
    QCoro::Task<void> perform(QString text);

    Search m_search;
    QTimer m_debounce;
    QString m_query;
    QList<QVariantMap> m_results;
    bool m_searching = false;
    int m_searchCount = 0;
};
