/*
 * Puts a logging layer between SQLite and the default VFS so a test can ask whether written data
 * has been synced. The constructor registers a changed copy of that VFS as the default; each file
 * opened through it gets a method table that notes writes and syncs and forwards to the real file.
 * The static callbacks reach the log through one shared pointer, so only one instance may live at
 * a time. Create it before opening the database and close those connections before it goes,
 * because they keep using its VFS.
 */
#pragma once

#include <QString>

#include <sqlite3.h>

#include <stdexcept>
#include <vector>

namespace print_ledger_test {

// Records what SQLite asks of the disk while it lives: every write and every sync, by file, in
// order. It stands in as the default file layer of the process's SQLite (the one the Qt driver
// uses too), passing every call on to the layer it replaced. While `full` is set, every write to
// a file opened through it is refused as on a full disk.
class DiskSyncs
{
public:
    DiskSyncs()
    {
        s_self = this;
        m_real = sqlite3_vfs_find(nullptr);
        // The copy keeps the real layer's other functions, such as delete and access; only the
        // name, the file size and xOpen change.
        m_vfs = *m_real;
        m_vfs.zName = "disk-syncs";
        // SQLite allocates this many bytes per open file, so the room must hold the shim and the
        // real file behind it.
        m_vfs.szOsFile = int(sizeof(File)) + m_real->szOsFile;
        m_vfs.xOpen = &DiskSyncs::open;
        // The 1 makes this the default VFS, which connections that name no VFS pick up.
        if (sqlite3_vfs_register(&m_vfs, 1) != SQLITE_OK) {
            throw std::runtime_error("cannot watch the disk");
        }
    }
    ~DiskSyncs()
    {
        sqlite3_vfs_unregister(&m_vfs);
        // The former default is named again explicitly, so that later connections go straight to
        // it.
        sqlite3_vfs_register(m_real, 1);
        s_self = nullptr;
    }
    DiskSyncs(const DiskSyncs &) = delete;
    DiskSyncs &operator=(const DiskSyncs &) = delete;

    // Every write so far to the files whose names end with `suffix` was followed by a sync of
    // that file: a power cut now loses none of it.
    bool onDisk(const QString &suffix) const
    {
        // The last event decides: write, sync gives true; write, sync, write gives false. With no
        // event for the suffix nothing is pending, so the answer is true.
        bool pending = false;
        for (const Event &e : m_events) {
            if (e.file.endsWith(suffix)) {
                pending = e.write;
            }
        }
        return !pending;
    }
    // Only xWrite looks at this flag; reads, truncates and syncs still go through.
    bool full = false;

    // Truncates count as writes here, while writes refused by `full` do not, as they are never
    // noted.
    int writes(const QString &suffix) const
    {
        int n = 0;
        for (const Event &e : m_events) {
            n += e.write && e.file.endsWith(suffix) ? 1 : 0;
        }
        return n;
    }

private:
    struct Event
    {
        QString file;
        bool write; // else a sync
    };
    // SQLite sees only the base, which must stay the first member so that of() can cast its
    // pointer back. Each file has its own method table, filled from the real file's.
    struct File
    {
        sqlite3_file base;
        sqlite3_io_methods methods;
        QString name;
        // The real file lies directly behind this object, in the extra room asked for through
        // szOsFile.
        sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
    };

    static File *of(sqlite3_file *f) { return reinterpret_cast<File *>(f); }
    static void note(sqlite3_file *f, bool write)
    {
        if (s_self) {
            s_self->m_events.push_back({ of(f)->name, write });
        }
    }

    static int open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *out)
    {
        // The memory belongs to SQLite, so the object is built in place and later destroyed by
        // hand, never deleted.
        auto *shim = new (file) File {};
        // SQLite passes a null name for temporary files; they are logged under an empty one.
        shim->name = QString::fromUtf8(name ? name : "");
        const int rc = s_self->m_real->xOpen(s_self->m_real, name, shim->real(), flags, out);
        if (rc != SQLITE_OK || !shim->real()->pMethods) {
            // Null methods tell SQLite that there is nothing to close, so xClose will not run and
            // the name has to be destroyed here.
            shim->base.pMethods = nullptr;
            shim->~File();
            return rc;
        }
        const sqlite3_io_methods &real = *shim->real()->pMethods;
        // Copied whole to keep the version number. The copied functions expect the real file, so
        // even those that log nothing are replaced below by ones that pass real() instead of the
        // shim.
        shim->methods = real;
        shim->methods.xClose = [](sqlite3_file *f) {
            const int rc = of(f)->real()->pMethods->xClose(of(f)->real());
            // Destroyed only after the real close, which still needs the shim to find its file.
            of(f)->~File();
            return rc;
        };
        shim->methods.xRead = [](sqlite3_file *f, void *b, int n, sqlite3_int64 at) {
            return of(f)->real()->pMethods->xRead(of(f)->real(), b, n, at);
        };
        shim->methods.xWrite = [](sqlite3_file *f, const void *b, int n, sqlite3_int64 at) {
            // Refused before it is noted, so a failed write never counts as pending.
            if (s_self && s_self->full) {
                return SQLITE_FULL;
            }
            note(f, true);
            return of(f)->real()->pMethods->xWrite(of(f)->real(), b, n, at);
        };
        shim->methods.xTruncate = [](sqlite3_file *f, sqlite3_int64 size) {
            // A truncate changes the file too, so it needs a sync after it just as a write does.
            note(f, true);
            return of(f)->real()->pMethods->xTruncate(of(f)->real(), size);
        };
        shim->methods.xSync = [](sqlite3_file *f, int flags) {
            note(f, false);
            return of(f)->real()->pMethods->xSync(of(f)->real(), flags);
        };
        shim->methods.xFileSize = [](sqlite3_file *f, sqlite3_int64 *size) {
            return of(f)->real()->pMethods->xFileSize(of(f)->real(), size);
        };
        shim->methods.xLock = [](sqlite3_file *f, int l) {
            return of(f)->real()->pMethods->xLock(of(f)->real(), l);
        };
        shim->methods.xUnlock = [](sqlite3_file *f, int l) {
            return of(f)->real()->pMethods->xUnlock(of(f)->real(), l);
        };
        shim->methods.xCheckReservedLock = [](sqlite3_file *f, int *out) {
            return of(f)->real()->pMethods->xCheckReservedLock(of(f)->real(), out);
        };
        shim->methods.xFileControl = [](sqlite3_file *f, int op, void *arg) {
            return of(f)->real()->pMethods->xFileControl(of(f)->real(), op, arg);
        };
        shim->methods.xSectorSize
            = [](sqlite3_file *f) { return of(f)->real()->pMethods->xSectorSize(of(f)->real()); };
        shim->methods.xDeviceCharacteristics = [](sqlite3_file *f) {
            return of(f)->real()->pMethods->xDeviceCharacteristics(of(f)->real());
        };
        // The shared-memory functions, which write-ahead logging uses, exist from version 2 on and
        // the memory-mapping ones from version 3; in an older table they must not be read.
        if (real.iVersion >= 2) {
            shim->methods.xShmMap = [](sqlite3_file *f, int page, int size, int extend,
                                        void volatile **out) {
                return of(f)->real()->pMethods->xShmMap(of(f)->real(), page, size, extend, out);
            };
            shim->methods.xShmLock = [](sqlite3_file *f, int at, int n, int flags) {
                return of(f)->real()->pMethods->xShmLock(of(f)->real(), at, n, flags);
            };
            shim->methods.xShmBarrier
                = [](sqlite3_file *f) { of(f)->real()->pMethods->xShmBarrier(of(f)->real()); };
            shim->methods.xShmUnmap = [](sqlite3_file *f, int del) {
                return of(f)->real()->pMethods->xShmUnmap(of(f)->real(), del);
            };
        }
        if (real.iVersion >= 3) {
            shim->methods.xFetch = [](sqlite3_file *f, sqlite3_int64 at, int n, void **out) {
                return of(f)->real()->pMethods->xFetch(of(f)->real(), at, n, out);
            };
            shim->methods.xUnfetch = [](sqlite3_file *f, sqlite3_int64 at, void *p) {
                return of(f)->real()->pMethods->xUnfetch(of(f)->real(), at, p);
            };
        }
        shim->base.pMethods = &shim->methods;
        return SQLITE_OK;
    }

    // SQLite's callbacks are plain function pointers and cannot capture an object, so they find
    // the instance here.
    static inline DiskSyncs *s_self = nullptr;
    sqlite3_vfs *m_real = nullptr;
    // SQLite keeps a pointer to this structure, not a copy, so it must stay in place while
    // registered.
    sqlite3_vfs m_vfs {};
    std::vector<Event> m_events;
};

} // namespace print_ledger_test
