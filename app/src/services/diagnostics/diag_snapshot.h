#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <optional>

// One health sample of the heartbeat, with its values in the order they are written.
struct DiagSnapshot
{
    qint64 seq = 0; // beacons built before this one
    qint64 uptimeS = 0; // whole seconds since the beacon started
    QString lifecycle = QStringLiteral("resumed");
    qint64 lifecycleS = 0; // whole seconds since the last lifecycle change
    qint64 frames = 0; // frames since the previous beacon
    qint64 framesTotal = 0;
    qint64 lastFrameMs = -1; // -1 when no frame time is known
    QString ws = QStringLiteral("unknown"); // the push channel's state is not sampled
    qint64 ordersTotal = 0;
    qint64 ordersLastS = -1; // -1 when unknown
    qint64 rssMb = 0;
    qint64 imgCount = 0;
    qint64 imgMb = 0;
    bool cdEnabled = false;
    qint64 memPressureN = 0;
    qint64 unfocusN = 0;
    qint64 unfocusMaxMs = 0;

    // Key and text value of every entry, in order: integers in decimal, booleans as "true" or
    // "false".
    QList<QPair<QString, QString>> toAttributes() const;
    // "seq=3 uptime_s=240 ...": the attributes as key=value, joined by single spaces.
    QString toLine() const;
};

// One recorded snapshot line and when it was recorded.
struct DiagHistoryEntry
{
    QString snapshot;
    std::optional<QDateTime> recordedAt;

    // {"snapshot": line, "recorded_at": ISO-8601 UTC}; "recorded_at" left out without a time.
    QByteArray toJsonText() const;
    QVariantMap toVariantMap() const;
    // None unless the text is a JSON object whose "snapshot" is a text. A "recorded_at" that is
    // not a text is read by its text form; one that is not a time gives no time.
    static std::optional<DiagHistoryEntry> fromJsonText(const QString &text);
};
