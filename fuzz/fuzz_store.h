#pragma once

// Stores for the fuzz targets that write: each input gets a store of its own,
// made quickly. The store a target starts from is built once per process
// (schema, vehicles, records) and closed; a store for an input is a copy of
// that file, in a folder on a file system held in memory when there is one
// (/dev/shm), where the store's flushes cost nothing. A folder an input is
// done with is kept for the next one: its store is closed, every file in it
// removed, and the copy made again. The copy is opened when the target first
// reads it: most inputs are refused before they reach the store, and opening
// one (reading its schema) costs more than all the rest of such an input.
//
// The importers, the restore and the merge open their own connections to the
// store's path (LongWrite, StoreReadConnection), so the store is a real file
// that every connection shares, as in the app.

#include "Models/ModelContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace dulvo::fuzz {

// The folder the fuzz stores are made in.
inline QString fuzzStoreRoot()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    return shm.isDir() && shm.isWritable() ? shm.absoluteFilePath() : QDir::tempPath();
}

// A new folder for stores, removed when the process ends. Stores kept for
// the next input stay open to the end, and close at exit before the tables
// the records share are destroyed.
inline QDir newStoreFolder()
{
    static auto *folders = new std::vector<std::string>; // never freed: read at exit
    static const bool removedAtExit = std::atexit([] {
        for (const std::string &folder : *folders) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }) == 0;
    Q_UNUSED(removedAtExit);
    QTemporaryDir dir(fuzzStoreRoot() + QStringLiteral("/dulvo-fuzz-XXXXXX"));
    if (!dir.isValid())
        throw std::runtime_error("no folder for the fuzz stores");
    dir.setAutoRemove(false);
    folders->push_back(QFile::encodeName(dir.path()).toStdString());
    return QDir(dir.path());
}

// Fills a new store with what a target's inputs meet there (and saves it).
using StoreSeed = void (*)(ModelContext &);

// A store file, as `seed` left it, made once per process.
inline QString storeTemplate(StoreSeed seed)
{
    static auto *made = new std::map<StoreSeed, QString>; // never freed, as the stores
    if (const auto found = made->find(seed); found != made->end())
        return found->second;
    const QString path = newStoreFolder().filePath(QStringLiteral("template.sqlite"));
    {
        std::unique_ptr<ModelContainer> container = ModelContainer::open(path);
        seed(container->mainContext());
    } // the last connection closed: the write-ahead log is in the file, and gone
    made->emplace(seed, path);
    return path;
}

// The bytes of that file.
inline const std::string &templateBytes(StoreSeed seed)
{
    static auto *read = new std::map<StoreSeed, std::string>; // never freed, as the stores
    if (const auto found = read->find(seed); found != read->end())
        return found->second;
    std::ifstream in(std::filesystem::path(QFile::encodeName(storeTemplate(seed)).toStdString()), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail())
        throw std::runtime_error("the fuzz store's template could not be read");
    return read->emplace(seed, std::move(bytes)).first->second;
}

// A store of its own for one input, starting as `seed` leaves a new store.
class FuzzStore {
    struct Held {
        explicit Held(StoreSeed seed) : dir(newStoreFolder()), path(dir.filePath(QStringLiteral("dulvo.sqlite")))
        {
            fill(seed);
        }
        // A store given up before the end goes at once.
        ~Held()
        {
            container.reset();
            dir.removeRecursively();
        }
        // The folder holds a fresh copy of the template and nothing else.
        void fill(StoreSeed seed)
        {
            container.reset(); // the last connection to the store: nothing of it is left beside it
            const std::filesystem::path folder(QFile::encodeName(dir.path()).toStdString());
            for (const std::filesystem::directory_entry &file : std::filesystem::directory_iterator(folder))
                std::filesystem::remove_all(file.path());
            std::error_code failed;
            if (!std::filesystem::copy_file(QFile::encodeName(storeTemplate(seed)).toStdString(),
                                            QFile::encodeName(path).toStdString(), failed))
                throw std::runtime_error("the fuzz store could not be made");
        }
        QDir dir;
        QString path;
        std::unique_ptr<ModelContainer> container;
    };

    // The folders kept for the next input, by seed.
    static std::map<StoreSeed, std::vector<std::unique_ptr<Held>>> &idleStores()
    {
        static auto *stores = new std::map<StoreSeed, std::vector<std::unique_ptr<Held>>>; // never freed
        return *stores;
    }
    static std::vector<std::unique_ptr<Held>> &idle(StoreSeed seed) { return idleStores()[seed]; }

public:
    explicit FuzzStore(StoreSeed seed)
        : m_seed(seed), m_held(take(seed)), dir(m_held->dir), path(m_held->path)
    {
    }

    // The folder is kept for the next input, which fills it afresh.
    ~FuzzStore()
    {
        m_held->container.reset();
        idle(m_seed).push_back(std::move(m_held));
    }

    // The store's container, opened when first asked for.
    ModelContainer &container()
    {
        if (!m_held->container)
            m_held->container = ModelContainer::open(path);
        return *m_held->container;
    }
    ModelContext &context() { return container().mainContext(); }

    // Whether the store is the template as copied: no connection opened it
    // for writing since (every connection closed leaves no log beside it,
    // and writes what it wrote into the file).
    bool untouched() const
    {
        if (m_held->container || QFileInfo::exists(path + QLatin1String("-wal")))
            return false;
        const std::string &original = templateBytes(m_seed);
        // Read into a buffer kept for the next input: a new one each time
        // would cost more than the comparison.
        static auto *copy = new std::string; // never freed, as the stores
        copy->resize(original.size() + 1);
        std::ifstream in(std::filesystem::path(QFile::encodeName(path).toStdString()), std::ios::binary);
        in.read(copy->data(), std::streamsize(copy->size()));
        return std::size_t(in.gcount()) == original.size()
            && std::memcmp(copy->data(), original.data(), original.size()) == 0;
    }

    FuzzStore(const FuzzStore &) = delete;
    FuzzStore &operator=(const FuzzStore &) = delete;

    // Every row of every table of the store as last committed: equal dumps,
    // equal stores. The row keys given out (sqlite_sequence) are left out:
    // a write undone may have used some. Read through the store's own
    // connection, which holds nothing unsaved between the steps of a target.
    QByteArray dump()
    {
        sqlite3 *db = container().nativeHandle();
        QByteArray out;
        std::vector<QByteArray> tables;
        forEachRow(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' "
                       "ORDER BY name",
                   [&](sqlite3_stmt *st) {
                       tables.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
                   });
        for (const QByteArray &table : tables) {
            // Rows in an order of their own: some tables have no row id.
            std::vector<QByteArray> rows;
            forEachRow(db, "SELECT * FROM \"" + table + "\"", [&](sqlite3_stmt *st) {
                QByteArray row;
                for (int i = 0; i < sqlite3_column_count(st); ++i) {
                    const int type = sqlite3_column_type(st, i); // before the value is read as bytes
                    const char *bytes = static_cast<const char *>(sqlite3_column_blob(st, i));
                    row += QByteArray::number(type) + ':' + QByteArray(bytes, sqlite3_column_bytes(st, i)).toHex()
                         + ',';
                }
                rows.push_back(row);
            });
            std::sort(rows.begin(), rows.end());
            out += "\n[" + table + "]";
            for (const QByteArray &row : rows)
                out += '\n' + row;
        }
        return out;
    }

private:
    static std::unique_ptr<Held> take(StoreSeed seed)
    {
        std::vector<std::unique_ptr<Held>> &stores = idle(seed);
        if (stores.empty()) {
            auto held = std::make_unique<Held>(seed);
            // Registered once a store has been opened, so that it runs before
            // what the stores' records share is destroyed, and the leak check
            // at exit finds every kept store closed.
            static const bool closedAtExit = std::atexit([] { idleStores().clear(); }) == 0;
            Q_UNUSED(closedAtExit);
            return held;
        }
        std::unique_ptr<Held> held = std::move(stores.back());
        stores.pop_back();
        held->fill(seed);
        return held;
    }

    StoreSeed m_seed;
    std::unique_ptr<Held> m_held;

public:
    const QDir &dir;
    const QString &path;

private:
    template <class Row>
    static void forEachRow(sqlite3 *db, const QByteArray &sql, Row row)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            throw std::runtime_error("the fuzz store could not be read");
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            row(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw std::runtime_error("the fuzz store could not be read");
    }
};

} // namespace dulvo::fuzz
