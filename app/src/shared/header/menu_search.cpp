/*
 * Turns product maps into display rows and runs the delayed search that finds them. A text change
 * restarts a single-shot timer; its timeout starts a coroutine with the text of that moment, which
 * awaits the search callback. Searches are not cancelled, so several may be under way at once, and
 * the comparison with the current text decides whose answer is kept. changed() tells views to read
 * the results and the searching flag again.
 */
#include "shared/header/menu_search.h"

#include "utils/money.h"

#include <QPointer>

namespace {

QString textOf(const QVariant &value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

} // namespace

std::optional<QColor> menuTileColour(const std::optional<QString> &text)
{
    if (!text) {
        return std::nullopt;
    }
    QString hex = *text;
    if (hex.startsWith(QLatin1Char('#'))) {
        hex.remove(0, 1);
    }
    hex = hex.trimmed();
    // Six digits carry no alpha, so full alpha is put in front: "#ff0000" becomes "FFff0000".
    // After this step any length but eight is refused.
    if (hex.size() == 6) {
        hex.prepend(QStringLiteral("FF"));
    }
    if (hex.size() != 8) {
        return std::nullopt;
    }
    bool ok = false;
    const uint argb = hex.toUInt(&ok, 16);
    // "ffffff" ends here as 0xFFFFFFFF and gives none, while a translucent white such as
    // "80ffffff" is kept.
    if (!ok || argb == 0xFFFFFFFFu) {
        return std::nullopt;
    }
    return QColor::fromRgba(argb);
}

MenuSearchRow menuSearchRow(const QVariantMap &result, const QString &currencySymbol)
{
    const QVariant attributesValue = result.value(QStringLiteral("attributes"));
    // Name, description, price, type and colour come from this inner map; the category and the ids
    // below are read from the outer result in either case.
    const QVariantMap fields
        = attributesValue.typeId() == QMetaType::QVariantMap ? attributesValue.toMap() : result;
    MenuSearchRow row;
    row.title = textOf(fields.value(QStringLiteral("name"))).trimmed();

    QString description = textOf(fields.value(QStringLiteral("description")));
    // A description of 80 characters stays whole; one of 81 becomes its first 80 and the ellipsis.
    if (description.size() > 80) {
        description = description.left(80) + QStringLiteral("…");
    }
    QStringList parts;
    const QString category = textOf(result.value(QStringLiteral("category")));
    if (!category.isEmpty()) {
        parts << category;
    }
    if (!description.isEmpty()) {
        parts << description;
    }
    if (!parts.isEmpty()) {
        row.subtitle = parts.join(QStringLiteral(" · "));
    }

    const std::optional<MinorUnits> price
        = money::parse(textOf(fields.value(QStringLiteral("price"))));
    if (price && *price != 0) {
        const bool hasOptions
            = textOf(fields.value(QStringLiteral("prod_type"))) == QLatin1String("product_w_attrs")
            || fields.value(QStringLiteral("option_values")) == QVariant(true);
        row.price = (hasOptions ? QStringLiteral("from ") : QString())
            + money::format(money::symbolOr(currencySymbol), *price);
    }
    const QVariant colour = fields.value(QStringLiteral("bg_btn_colour"));
    row.swatch = menuTileColour(colour.isValid() && !colour.isNull()
            ? std::optional<QString>(colour.toString())
            : std::nullopt);
    row.categoryId = textOf(result.value(QStringLiteral("categoryId")));
    // The presence of the key decides, not its value: an "id" that is null gives an empty
    // productId and does not fall back.
    row.productId = result.contains(QStringLiteral("id"))
        ? textOf(result.value(QStringLiteral("id")))
        : textOf(result.value(QStringLiteral("productId")));
    return row;
}

QString menuSearchHeadline(int count, const QString &query)
{
    const QString quoted = QLatin1Char('"') + query.trimmed() + QLatin1Char('"');
    if (count == 0) {
        return QStringLiteral("No results for ") + quoted;
    }
    // The query is joined on after both arg() calls, so a "%1" typed into the field stays as
    // typed.
    return QStringLiteral("%1 result%2 for ")
               .arg(count)
               .arg(count == 1 ? QString() : QStringLiteral("s"))
        + quoted;
}

MenuSearch::MenuSearch(Search search, std::chrono::milliseconds debounce, QObject *parent)
    : QObject(parent)
    , m_search(std::move(search))
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounce);
    connect(&m_debounce, &QTimer::timeout, this,
        [this] { QCoro::connect(perform(m_query), this, [] {}); });
}

void MenuSearch::setQuery(const QString &text)
{
    // The new text counts at once, before the timer ends, so an answer still on its way for
    // another text is already out of date.
    m_query = text;
    m_debounce.start();
}

QCoro::Task<void> MenuSearch::perform(QString text)
{
    const QString trimmed = text.trimmed();
    // An empty field clears the rows without calling the search, and the search count stays as it
    // was.
    if (trimmed.isEmpty()) {
        m_results.clear();
        m_searching = false;
        emit changed();
        co_return;
    }
    m_searching = true;
    ++m_searchCount;
    emit changed();
    QList<QVariantMap> found;
    // The object may be destroyed while the search is awaited, so this pointer must be tested
    // before any member is touched again.
    const QPointer<MenuSearch> self(this);
    if (m_search) {
        try {
            found = co_await m_search(trimmed);
        } catch (...) {
            found.clear();
        }
    }
    // An answer to a text the field no longer holds would show the wrong products.
    if (!self || m_query.trimmed() != trimmed) {
        // The searching flag is left set: the newer text has its own timer run or search, and that
        // one settles it.
        co_return;
    }
    m_results = std::move(found);
    m_searching = false;
    emit changed();
}
