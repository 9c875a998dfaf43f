#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>
#include <stdexcept>

// Writes tar archives member by member, names taken as given, so that tests can build the
// packages a careful packer never would ("../x", absolute paths, outward links).
class TarPackage
{
public:
    void file(const QByteArray &name, const QByteArray &data, int mode = 0644)
    {
        add(name, '0', data, {}, mode);
    }
    void folder(const QByteArray &name) { add(name, '5', {}, {}, 0755); }
    void link(const QByteArray &name, const QByteArray &target)
    {
        add(name, '2', {}, target, 0777);
    }
    void device(const QByteArray &name) { add(name, '3', {}, {}, 0600); }

    // A release tree: a program that runs `script` and the application library.
    void release(const QByteArray &script)
    {
        file("pos", "#!/bin/sh\n" + script, 0755);
        folder("data");
        file("data/libapp.so", "library");
    }

    void save(const QString &path) const
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw std::runtime_error("cannot write " + path.toStdString());
        }
        out.write(m_bytes + QByteArray(1024, '\0'));
    }

private:
    void add(const QByteArray &name, char type, const QByteArray &data, const QByteArray &target,
        int mode)
    {
        if (name.size() > 99) {
            // A GNU long name member carries the whole name.
            add("././@LongLink", 'L', name + '\0', {}, 0644);
        }
        QByteArray header(512, '\0');
        std::memcpy(header.data(), name.constData(), size_t(qMin<qsizetype>(name.size(), 99)));
        octal(header, 100, 8, mode);
        octal(header, 108, 8, 0);
        octal(header, 116, 8, 0);
        octal(header, 124, 12, data.size());
        octal(header, 136, 12, 0);
        header[156] = type;
        std::memcpy(
            header.data() + 157, target.constData(), size_t(qMin<qsizetype>(target.size(), 99)));
        std::memcpy(header.data() + 257,
            "ustar\0"
            "00",
            8);
        std::memset(header.data() + 148, ' ', 8);
        unsigned sum = 0;
        for (char c : header) {
            sum += static_cast<unsigned char>(c);
        }
        octal(header, 148, 7, sum);
        m_bytes += header + data + QByteArray((512 - data.size() % 512) % 512, '\0');
    }

    static void octal(QByteArray &header, int at, int width, qint64 value)
    {
        const QByteArray text = QByteArray::number(value, 8).rightJustified(width - 1, '0');
        std::memcpy(header.data() + at, text.constData(), size_t(width - 1));
    }

    QByteArray m_bytes;
};
