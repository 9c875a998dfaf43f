#pragma once

// A cart kept by the fake back office: adds, line and order notes and patches change it, and
// every answer is the whole cart as it then stands.

#include "fake_back_office.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class CompletionSignal;

namespace repeat_test {

struct FakeCartLine
{
    QString id;
    QString itemId; // "p_7", "pa_3"
    qint64 quantity = 1;
    QString orderProductId;
    std::optional<QString> note;
};

class FakeCart : public QObject
{
    Q_OBJECT

public:
    FakeCart(testing_support::FakeBackOffice &server, QString id);

    QString id;
    // The id the answers carry; another one plays a cart replaced on another till.
    QString answerId;
    QList<FakeCartLine> lines;
    std::optional<QString> notes;
    // An add of an item already on the cart raises that line's quantity instead of a new line.
    bool mergeAdds = false;

    // The next request to that method and path (below "/api/v3/") fails with the status.
    void failNext(const QByteArray &method, const QString &path, int status = 422);
    // The next answer to that method and path waits until the signal is finished.
    std::shared_ptr<CompletionSignal> holdNext(const QByteArray &method, const QString &path);

    QByteArray document() const;

private:
    void handle(const testing_support::RecordedRequest &request);
    testing_support::FakeResponse answer();
    static QString key(const QByteArray &method, const QString &path);

    testing_support::FakeBackOffice &m_server;
    QHash<QString, int> m_failures;
    QHash<QString, std::shared_ptr<CompletionSignal>> m_holds;
    int m_serial = 0;
};

// A list of sides as the product options read answers it: each group holds values by name, the
// value ids being 1000 + their position over all groups; `defaults` are on by default.
QByteArray sidesDocument(const QList<QStringList> &groups, const QStringList &defaults = {});

} // namespace repeat_test
