#include "server/api_path.h"

#include <QUrl>

#include <stdexcept>

QString ApiPath::encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString ApiPath::segment(const QString &variable) const
{
    const QString before = m_hasSegment ? m_text + QLatin1Char('/') : QString();
    const QString trimmed = variable.trimmed();
    if (trimmed.isEmpty()) {
        throw std::invalid_argument(
            QStringLiteral("An id in the address \"%1…\" is empty; the request was not sent")
                .arg(before)
                .toStdString());
    }
    // Percent-encoding leaves dots as they are, and a dot segment is resolved away by every URL
    // library on the way: "orders/." asks for the whole list, "orders/.." for the API's root.
    if (trimmed == QLatin1String(".") || trimmed == QLatin1String("..")) {
        throw std::invalid_argument(
            QStringLiteral("An id in the address \"%1…\" is \"%2\", not an id; the request was "
                           "not sent")
                .arg(before, trimmed)
                .toStdString());
    }
    return encoded(variable);
}

ApiPath &ApiPath::withWireQuery(const QString &query) &
{
    appendQuery(query);
    return *this;
}

ApiPath ApiPath::withWireQuery(const QString &query) &&
{
    appendQuery(query);
    return std::move(*this);
}

void ApiPath::appendSegment(const QString &segment)
{
    if (m_hasSegment) {
        m_text += QLatin1Char('/');
    }
    m_text += segment;
    m_hasSegment = true;
}

void ApiPath::appendQuery(const QString &item)
{
    m_text += m_hasQuery ? QLatin1Char('&') : QLatin1Char('?');
    m_text += item;
    m_hasQuery = true;
}
