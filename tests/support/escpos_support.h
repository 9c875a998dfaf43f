#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Golden byte files live in tests/fixtures/escpos. POS_UPDATE_GOLDEN=1 rewrites them from what
// the code produces now (review the difference before committing it).
inline ::testing::AssertionResult matchesGolden(const QByteArray &actual, const QString &name)
{
    const QString path
        = QStringLiteral(POS_TEST_FIXTURES_DIR "/escpos/") + name + QStringLiteral(".bin");
    if (qEnvironmentVariableIntValue("POS_UPDATE_GOLDEN") == 1) {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(actual) != actual.size()) {
            return ::testing::AssertionFailure() << "cannot write " << path.toStdString();
        }
        return ::testing::AssertionSuccess();
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        return ::testing::AssertionFailure() << "missing golden file " << path.toStdString();
    }
    const QByteArray expected = in.readAll();
    if (expected == actual) {
        return ::testing::AssertionSuccess();
    }
    qsizetype at = 0;
    while (at < expected.size() && at < actual.size() && expected.at(at) == actual.at(at)) {
        ++at;
    }
    const QString saved = QStringLiteral(POS_BINARY_DIR "/") + name + QStringLiteral(".actual.bin");
    QFile dump(saved);
    if (dump.open(QIODevice::WriteOnly)) {
        dump.write(actual);
    }
    return ::testing::AssertionFailure()
        << name.toStdString() << ": differs at byte " << at << " (expected " << expected.size()
        << " bytes, got " << actual.size() << "); expected near there: "
        << expected.mid(std::max<qsizetype>(0, at - 8), 24).toHex(' ').toStdString()
        << "; got: " << actual.mid(std::max<qsizetype>(0, at - 8), 24).toHex(' ').toStdString()
        << "; written to " << saved.toStdString();
}

// The printed text of every text line in ESC/POS bytes: what follows each "FS . ESC t n" up to
// the line feed, as Latin-1.
inline QStringList printedLines(const QByteArray &bytes)
{
    static const QByteArray lead = QByteArray::fromHex("1c2e1b74");
    QStringList lines;
    qsizetype at = bytes.indexOf(lead);
    while (at >= 0) {
        const qsizetype start = at + lead.size() + 1;
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) {
            break;
        }
        lines.append(QString::fromLatin1(bytes.mid(start, end - start)));
        at = bytes.indexOf(lead, end);
    }
    return lines;
}
