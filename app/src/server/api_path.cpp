#include "server/api_path.h"

#include <QUrl>

#include <stdexcept>

QString ApiPath::encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString ApiPath::segment(const QString &variable) const
{
    if (variable.trimmed().isEmpty()) {
        const QString before = m_hasSegment ? m_text + QLatin1Char('/') : QString();
        throw std::invalid_argument(
            QStringLiteral("An id in the address \"%1…\" is empty; the request was not sent")
                .arg(before)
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
