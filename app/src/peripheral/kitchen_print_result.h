/*
 * Carries the outcome of a print run from the code that prints to the code that tells staff about
 * it. Two values decide everything: the count of finished stations and the list of doubtful ones.
 * The queries and the message are worked out from them on each call.
 */
#pragma once

#include "server/dto/kitchen_printer.h"

#include <QList>
#include <QString>
#include <QStringList>

// What a kitchen print run achieved: the stations whose every copy reached the printer, and the
// routed stations staff must check because some copy did not.
class KitchenPrintResult
{
public:
    KitchenPrintResult() = default;
    KitchenPrintResult(int dispatchedCount, QList<KitchenPrinter> unconfirmedPrinters)
        : m_dispatchedCount(dispatchedCount)
        , m_unconfirmed(std::move(unconfirmedPrinters))
    { }

    int dispatchedCount() const { return m_dispatchedCount; }
    const QList<KitchenPrinter> &unconfirmedPrinters() const { return m_unconfirmed; }

    // A doubtful station still counts as a destination, so a run where every station failed
    // differs from one with nowhere to print.
    bool hasDestinations() const { return m_dispatchedCount > 0 || !m_unconfirmed.isEmpty(); }
    // An empty run (0 and no names) is not a success.
    bool allDispatched() const { return hasDestinations() && m_unconfirmed.isEmpty(); }

    QString operatorMessage() const
    {
        if (allDispatched()) {
            return QStringLiteral("Kitchen receipt sent to all routed printers.");
        }
        if (m_dispatchedCount < 1 && m_unconfirmed.isEmpty()) {
            return QStringLiteral("No kitchen printers are enabled or routed for this order.");
        }
        // Reached only with at least one doubtful station, so the list of names is not empty.
        QStringList names;
        for (const KitchenPrinter &printer : m_unconfirmed) {
            names.append(printer.name);
        }
        return QStringLiteral("Kitchen printing was not confirmed for: ") + names.join(", ")
            + QStringLiteral(". Check the kitchen before reprinting; some tickets may already "
                             "have printed.");
    }

private:
    int m_dispatchedCount = 0;
    QList<KitchenPrinter> m_unconfirmed;
};
