#pragma once

// The store engine: one SQLite file holding the ten record tables, and the one
// context through which the whole process reads and writes records.
//
// The context keeps one object per stored row (identity map) and both ends of
// every link in step. Opening reads the vehicles only; a vehicle's records are
// read when something first asks for them (one of its collections, or a fetch
// or count of their type), byte blobs and large texts on first access. A save
// writes every pending change in one transaction; when it fails, the
// transaction is rolled back and the context returns to its last saved state.
//
// ModelContainer::open may run on a worker thread: the context it returns owns
// no timer or thread-bound object, so it can be moved to the thread that uses
// it (QObject::moveToThread) before first use. One thread at a time uses it.

#include "Models/RecordTypes.h"
#include "Models/UserError.h"

#include <QObject>
#include <QString>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace dulvo {

class StoreError : public UserError {
public:
    using UserError::UserError;
};

class ModelContainer;
struct StoreBusyWait;
namespace storesql {
struct Interner;
}

// What another connection to the same store file wrote in one transaction
// (a long write, LongWrite): the rows it added, by their keys, the stored
// rows it rewrote (their owners unchanged), and the stored rows it removed
// together with everything they own.
struct StoreChanges {
    // Keys of the rows added to each type: after[t] < key <= upTo[t].
    std::array<qint64, kRecordTypeCount> after{};
    std::array<qint64, kRecordTypeCount> upTo{};
    std::vector<std::pair<RecordType, qint64>> rewritten;
    std::vector<std::pair<RecordType, qint64>> removed;
};

class ModelContext : public QObject {
    Q_OBJECT
public:
    ~ModelContext() override;

    // Takes ownership; the record becomes pending until the next save.
    template <class T> T *insert(std::unique_ptr<T> record)
    {
        T *raw = record.get();
        insertRecord(std::unique_ptr<Record>(record.release()));
        return raw;
    }
    template <class T, class... Args> T *create(Args &&...args)
    {
        return insert(std::make_unique<T>(std::forward<Args>(args)...));
    }
    void insertRecord(std::unique_ptr<Record> record);

    // Marks the record deleted and cascades to what it owns. Deleting a
    // record already deleted does nothing.
    void deleteRecord(Record *record);

    // The same, record by record and what a record owns before the record:
    // the records of each of its collections in schema order, each with
    // what it owns in turn. Does not save.
    void deleteCascading(Record *record);
    // The same for several records. Records at the end of the lists they
    // leave are taken off the end: deleting a long list from its end, a batch
    // at a time, costs what each batch holds.
    void deleteCascading(const std::vector<Record *> &records);
    // Whether `owner` owns more than `count` records directly, counted
    // without reading them. Throws StoreError.
    bool ownsMoreThan(const Record *owner, qint64 count);
    // Whether another writer's provisional rows (an import under way) link
    // to `owner`: deleting it would fail. Outside a transaction, an import
    // given up is undone first (LongWrite::finishUndoing). Throws StoreError.
    bool isImportedInto(Record *owner);

    // Writes all pending changes in one transaction. Throws StoreError; on
    // failure the context is back at its last saved state.
    void save();
    // Drops every pending change.
    void rollback();

    // Inside a transaction of the connection's owner (a long write's piece)
    // each save is a savepoint of it, undone alone when it fails, so it can
    // be retried. An owner that gives up at the first failed save instead may
    // have the saves write straight into its transaction, which costs far
    // less over many saves; a failed save then leaves that transaction half
    // written, which transactionSpoiled() tells, and the owner rolls it back.
    void setSavesJoinTransaction(bool join) { m_savesJoinTransaction = join; }
    bool transactionSpoiled() const { return m_transactionSpoiled; }
    // The owner's transaction was committed or rolled back: the next one is whole.
    void ownerTransactionEnded() { m_transactionSpoiled = false; }
    // Rows another connection has committed as provisional (markProvisional)
    // are left out of every list this context reads, and rows an open long
    // write changed are read as they were, so a list, a backup or a sync sees
    // a long write whole or not at all; a long write's own context reads its
    // own (setLongWriter). With `reads`, every row is read as it is stored,
    // provisional or not: for looking at a store as it lies on disk.
    void setReadsProvisionalRows(bool reads) { m_readsProvisionalRows = reads; }
    // The context of a long write (LongWrite): its lists read its own
    // provisional rows (and none of another writer's), and its saves keep the
    // row as it was of every stored record they change, under the writer's
    // number, so that others read those rows as before until the write is
    // kept, and an unfinished write can be undone. 0: an ordinary context,
    // whose saves of a row a long write changed change its before-image too,
    // so that an undone long write leaves them in place.
    void setLongWriter(qint64 writer) { m_longWriter = m_ownWriter = writer; }
    // A long write's last piece is whole by itself: its save keeps no before-images.
    void stopKeepingBeforeImages() { m_longWriter = 0; }
    bool hasChanges() const;
    // How many records are inserted, changed or deleted and not saved yet.
    std::size_t pendingCount() const { return m_new.size() + m_touched.size() + m_deleted.size(); }
    // About how many bytes the next save writes, counted in a long write's
    // context (setLongWriter; 0 in any other) as its records change, so a
    // long write can cut its pieces by size: a record inserted counts what it
    // holds (a text at two bytes a character, an attachment its bytes); a
    // stored record changed or deleted counts its row as stored (an
    // attachment not read is measured in the store) once for each time the
    // save writes it: anew, cleared where it was (the store clears what it
    // deletes), and kept as it was when the write keeps before-images; each
    // field written after that counts its new value again. Errs high, never
    // low: a piece cut by it is at most its size.
    std::size_t pendingBytes() const { return m_pendingBytes; }
    // Whether a save would change or delete a stored row.
    bool changesStoredRows() const;
    // Whether the record's row is in the store (a save elsewhere may have
    // removed it since it was read). Throws StoreError.
    bool isStored(const Record *r);

    // Takes in what another connection saved (a restore merged on a worker):
    // removed rows held here leave with what they own that was read here,
    // without reading the rest, as a saved deletion leaves them;
    // rewritten rows held here are read again in place, added rows are never
    // read here (a collection or a type read in full that may lack them is
    // read again when next asked for, as one never read), and the counts are
    // read again.
    // Every record held stays the same object; fieldWritten and
    // collectionChanged tell what changed, then changed(). Throws StoreError
    // when this context has pending changes (they would be mixed in).
    void takeIn(const StoreChanges &changes);

    // Lets go of the saved records of `type` that hold no children here, so
    // a long unit of work (an import saved a chunk at a time inside one
    // transaction) keeps no more than a chunk of them. They and the
    // collections that held them are read again from the store when next
    // asked for. They are handed back to be destroyed where it suits (an
    // import frees them on the thread that made them). Throws StoreError
    // while changes are pending.
    //
    // Handing them to another thread is safe, and stays so only while both
    // of these hold:
    // - A released record keeps its m_context (and its links to owners that
    //   stay here), and is out of every collection and map of this context.
    //   ~Record reads m_context only to skip unlinkAll(): it never follows
    //   it, nor the links. Clearing m_context here, a natural tidy-up, would
    //   make ~Record unlink from owners this context's thread is writing to
    //   at the same time: a race.
    // - Its texts are blocks counted atomically (Record's text slots), so a
    //   block shared with a record this thread still holds may be let go of
    //   on either thread.
    // From the return on, the records are the receiver's alone: this thread
    // touches none of them again.
    std::vector<std::unique_ptr<Record>> releaseSaved(RecordType type);

    // All live records of one type, optionally sorted. Never filtered here.
    // Both read from the store what it was not asked for yet.
    std::vector<Record *> fetchAll(RecordType type);
    template <class T>
    std::vector<T *> fetch(std::function<bool(const T *, const T *)> less = {})
    {
        auto out = castRecords<T>(fetchAll(T::kType));
        if (less)
            std::stable_sort(out.begin(), out.end(), less);
        return out;
    }
    // The record of the store key `key` (Record::storeKey): the one held
    // here, else its row read from the store alone. Null when no such row is
    // kept, or the record is deleted here. Throws StoreError.
    Record *recordOfKey(RecordType type, qint64 key);
    template <class T> T *recordOfKey(qint64 key) { return static_cast<T *>(recordOfKey(T::kType, key)); }
    // The records fetchAll() would give, counted: what is kept in the store
    // (not the rows another connection's unfinished long write added; those
    // it changed or deleted as they were), with this context's inserts and
    // deletes.
    int fetchCount(RecordType type);
    template <class T> int fetchCount() { return fetchCount(T::kType); }

    // Reads what `records` still leave in the store (attachments, large texts,
    // details) of the fields `fields` names, for all of them in a few queries
    // (a few dozen records to each), so that a loop over many records makes
    // no query per record. Records not of this context, not saved yet or
    // holding those fields already are passed over. Throws StoreError.
    void readPending(const std::vector<Record *> &records, FieldMask fields = ~FieldMask(0));
    template <class T> void readPending(const std::vector<T *> &records, FieldMask fields = ~FieldMask(0))
    {
        // Reading what is kept for later changes no value: const records too.
        std::vector<Record *> all;
        all.reserve(records.size());
        for (T *r : records)
            all.push_back(const_cast<std::remove_const_t<T> *>(r));
        readPending(all, fields);
    }
    // The fields of `type` that are read on first access: its details.
    static FieldMask detailFieldsOf(RecordType type);

    ModelContainer *container() const { return m_container; }

signals:
    // Every write to a stored field, also when the value is unchanged.
    void fieldWritten(dulvo::Record *record, int field);
    // A to-many collection of `owner` gained or lost a record.
    void collectionChanged(dulvo::Record *owner, int collection);
    // Coalesced: once per event-loop turn after changes, and after each save.
    void changed();
    void saved();
    // After takeIn(): what another connection wrote is in. Bit t of `types`
    // is set when rows of RecordType t were added, rewritten or taken out.
    void takenIn(quint32 types);

private:
    friend class ModelContainer;
    friend class Record;
    friend class BackgroundCollectionRead;
    friend class HeldCollections;
    explicit ModelContext(ModelContainer *container);

    // Lets go of what `owner`'s collection holds here (HeldCollections): its
    // records (saved and unchanged: nothing while changes are pending) that
    // hold no record here in turn, out of every list and map of this
    // context, as releaseSaved() lets go of them and under its rules for
    // another thread. The collection is then as one never read, and is read
    // again from the store when next asked for; the records that hold others
    // stay in it. Emits nothing: the rows are as stored. Costs a walk of the
    // type's lists, with no look at a record and no memory to fault in: what
    // is let go of, the records and the lists' room, is destroyed with the
    // LetGo, where it suits.
    struct LetGo {
        std::vector<Record *> records; // its own
        std::vector<Record *> listRoom;
        std::vector<std::unique_ptr<Record>> recordsRoom;
        std::vector<std::pair<qint64, Record *>> byKeyRoom;
        LetGo() = default;
        LetGo(LetGo &&) = default;
        LetGo(const LetGo &) = delete;
        LetGo &operator=(const LetGo &) = delete;
        ~LetGo();
    };
    LetGo letGoCollection(Record *owner, int collection);
    // Whether any collection of `r` holds a record here.
    static bool holdsRecords(const Record *r);

    // A collection read on a worker's context (BackgroundCollectionRead),
    // taken out of it and then into another (`into`, where its owner is
    // `intoOwner`): the records in key order (`keys`), already pointing at
    // that context and owner, which know nothing of them yet; links other
    // than the owner's cleared and kept as (record, field, key). `byKey` and
    // `list` are made there too, ready to be taken as they are by a context
    // that holds none of the type yet. For one that holds some (`held`, as
    // it was when the read began) and whose lists could not take the records
    // stored after every one it holds (an import) without moving, the room*
    // lists are made there as well, their pages touched, large enough for
    // both: it moves its lists into them rather than into new memory faulted
    // in page by page on its thread, and its former lists go back with the
    // rest, to be let go of on a worker.
    //
    // For a context that holds a few, the worker is also given that
    // context's map by key of the type and the owner's collection as they
    // were (addresses only: never followed there), and makes the lists as
    // they are once the records join (Joined). Taking them in then swaps
    // lists, when the context still holds just what it held then; else the
    // records join the lists it holds, as above.
    struct HeldSizes {
        std::size_t ofType = 0, typeRoom = 0; // records of the collection's type, and the room for them
        std::size_t inList = 0, listRoom = 0; // entries of the owner's collection, and the room for them
        qint64 lastKey = 0;                   // the highest key of the type held
        std::vector<std::pair<qint64, Record *>> byKey;
        std::vector<Record *> list;
        std::size_t records = 0; // objects of the type held (the context's TypeStore::records)
        bool copied = false;     // byKey and list are given (a context that holds few)
    };
    struct Joined {
        std::vector<std::pair<qint64, Record *>> heldByKey; // as the read began
        std::vector<Record *> heldList;
        std::size_t heldRecords = 0;
        std::vector<std::pair<const Record *, Record *>> replaced; // a copy, and the record held
        // `heldRecords` empty places (for the records held), then those that join.
        std::vector<std::unique_ptr<Record>> records;
        std::vector<std::pair<qint64, Record *>> byKey;
        std::vector<Record *> list;
        std::vector<std::tuple<Record *, int, qint64>> links; // of those that join
        std::vector<std::size_t> at; // where those that join were in DetachedRecords::records
    };
    struct DetachedRecords {
        std::vector<std::unique_ptr<Record>> records;
        std::vector<qint64> keys;
        std::vector<std::tuple<std::size_t, int, qint64>> links;
        std::vector<std::pair<qint64, Record *>> byKey;
        std::vector<Record *> list;
        std::vector<std::unique_ptr<Record>> roomRecords;
        std::vector<std::pair<qint64, Record *>> roomByKey;
        std::vector<Record *> roomList;
        // Room for what adoptCollection() lists as it walks: the rows that may
        // be held there (the copies replaced), and those that surely join.
        std::vector<std::pair<const Record *, Record *>> roomReplaced;
        std::vector<std::size_t> roomAddedAt;
        std::vector<Record *> roomAdded;
        std::vector<qint64> roomAddedKeys;
        std::optional<Joined> joined;
    };
    // Makes `out.joined` on the worker; nothing when a record of `held.list`
    // is not in `held.byKey` in key order (one not saved yet).
    static void joinHeld(DetachedRecords &out, HeldSizes &held);
    HeldSizes heldSizes(const Record &owner, int collection) const;
    DetachedRecords detachCollection(Record *owner, int collection, ModelContext *into, Record *intoOwner,
                                     HeldSizes held);
    // Those not held here join the collection; of the others, the detached
    // copy and the object held are added to `replaced`.
    void adoptCollection(Record *owner, int collection, DetachedRecords &rows,
                         std::vector<std::pair<const Record *, Record *>> &replaced);
    void linkAdopted(Record *r, const FieldSpec &f, int field, qint64 key); // one link kept by detachCollection
    static bool collectionRead(const Record &owner, int collection);
    static std::vector<Record *> heldCollection(const Record &owner, int collection);
    static const std::vector<Record *> &heldCollectionList(const Record &owner, int collection);

    // Every record of one type the context holds, and what it knows of the rest.
    struct TypeStore {
        std::vector<std::unique_ptr<Record>> records;    // owns every object of the type
        std::vector<std::pair<qint64, Record *>> byKey;  // stored rows read so far, by key
        bool allLoaded = false;                          // every stored row is read
        qint64 storedCount = -1;                         // rows in the file; -1 until counted
    };
    struct RowBatch;
    struct TextBinds;

    // A deletion marks its records first and takes them out of the lists
    // they leave at the end (leave), each list once.
    struct Leaving;
    void deleteOne(Record *r, Leaving &leaving);          // then what it owns
    void deleteChildrenFirst(Record *r, Leaving &leaving); // what it owns, then it
    void leave(Leaving &leaving);
    void willChange(Record *r);
    void didWrite(Record *r, int field);
    // What pendingBytes() counts for a stored row as it is now.
    std::size_t storedRowBytes(const Record *r);
    void didChangeCollection(Record *owner, int collection);
    void scheduleChanged();
    // A field kept for later is read in on first access, also through a
    // const record: what a record holds of its row is a cache of the store.
    void loadPendingField(const Record *r, int field);
    void fillPending(const Record *r, int field, sqlite3_value *value, storesql::Interner &interner, qint64 loadTime);
    // Reading a collection in full changes only what the owner knows of it.
    void loadCollection(const Record *owner, int collection);
    void readCollection(const Record *owner, int collection);
    void loadAll(RecordType type);
    void readCounts(); // the stored rows of every type, as the store keeps them
    void readCountsIfChangedElsewhere(); // again, when another connection committed since
    qint64 dataVersion(); // changes when another connection commits
    Record *find(RecordType type, qint64 key) const;
    Record *resolve(RecordType type, qint64 key); // reads the row when not read yet
    // Reads the records that the links of `batch` (rows of `s`) name and
    // that are not read yet, several to a query.
    void readLinkedRows(const TypeSpec &s, const RowBatch &batch);
    // Reads the rows of the statement `make` gives (bound but for a list's
    // range), made for reading through before-images (rewritesOpen()) or
    // not. With `keptOnly`, a list: the last two parameters of the statement
    // bound a range of keys (after, upTo], and it is run once for each of
    // keptKeyRanges(). One read snapshot around it all.
    using MakeStatement = std::function<sqlite3_stmt *(bool overlay)>;
    void readRows(RecordType type, const MakeStatement &make, const char *what, bool listed = false,
                  bool keptOnly = false);
    // Whether another connection's long write that changes stored rows is
    // open: rows it changed are then read from their before-images.
    bool rewritesOpen();
    bool longWriteOpen(); // any long write that changes stored rows is open

    void fillRow(Record &r, sqlite3_stmt *st, RowBatch &batch, qint64 loadTime);
    void fillField(Record &r, int field, sqlite3_value *value, RowBatch &batch, qint64 loadTime);
    void fillValue(const Record &r, int field, sqlite3_value *value, storesql::Interner &interner, qint64 loadTime);
    void loadDetails(const Record *r, FieldMask fields);
    void readPresence(const Record *r, int field); // whether an attachment not known yet is stored
    void rereadRow(Record *r);
    // The types of the records taken out, as takenIn() gives them.
    quint32 takeOutRemoved(const std::vector<std::pair<RecordType, qint64>> &removed);
    // The rows of a type one SELECT reads: all of them (a type with details
    // from its list index), the row of one key, or the rows whose field (a
    // link) holds one value; the key or the value is its parameter. All rows
    // and the rows of a value are read a range of keys at a time (readRows'
    // keptOnly).
    struct AllRows {};
    struct RowOfKey {};
    struct RowsWhere {
        int field;
    };
    using RowSelection = std::variant<AllRows, RowOfKey, RowsWhere>;
    sqlite3_stmt *selectStatement(RecordType type, RowSelection rows, bool overlay);
    void rebuildCollections();
    void writeInserts(const std::vector<Record *> &records, TextBinds &texts); // owners first
    // `mirror`: the row's before-image of an open long write takes the change too.
    void writeUpdate(Record *r, TextBinds &texts, bool mirror);
    void writeDelete(Record *r, bool mirror);
    // A long writer keeps the rows this save changes or deletes as they are (their before-images).
    void keepBeforeImages();
    // The kind of one of `records` (deleted) that rows another writer keeps
    // provisional (an import under way) link to; null when there is none.
    const char *kindImportedInto(const std::vector<Record *> &records);
    // Throws StoreError naming the first record and field of this save that break their bounds.
    void checkBounds(const std::vector<Record *> &inserted) const;
    // The steps of save(): the records inserted, owners first; their rows,
    // the deleted and changed rows and the kept counts written in one
    // transaction (or a savepoint of the owner's), rolled back whole with the
    // context on failure (throws StoreError); then the identity map and the
    // records' bookkeeping brought up to what was saved.
    const std::vector<Record *> &insertionOrder(std::vector<Record *> &sorted) const;
    void writeInTransaction(const std::vector<Record *> &inserted, TextBinds &texts);
    void writeChanges(const std::vector<Record *> &inserted, TextBinds &texts);
    void writeCounts(const std::vector<Record *> &inserted);
    void mapSavedKeys(const std::vector<Record *> &inserted);
    void settleSaved();
    sqlite3_stmt *statement(const QByteArray &sql);
    // The ranges of keys (after, upTo] of the table `s` that hold none of
    // another writer's provisional rows, in key order: the gaps between the
    // pieces (ModelContainer::markProvisional). One range of every key when
    // there are none, or when this context reads them.
    using KeyRanges = std::vector<std::pair<qint64, qint64>>;
    KeyRanges keptKeyRanges(const TypeSpec &s);
    // The rows of `type` other contexts read as kept (fetchCount() without
    // this context's changes): the count the store keeps, unless another
    // writer's long write is unfinished.
    qint64 keptRowCount(RecordType type);

    ModelContainer *m_container;
    sqlite3 *m_db = nullptr;
    TypeStore m_types[kRecordTypeCount];
    std::vector<Record *> m_new;       // inserted since the last save
    std::vector<Record *> m_touched;   // persistent records changed since the last save
    std::vector<Record *> m_deleted;   // persistent records deleted since the last save
    std::unordered_map<std::string, sqlite3_stmt *> m_statements; // owns them
    sqlite3_stmt *m_insertStatements[kRecordTypeCount] = {}; // rows of one type, as many as one statement takes
    // And the rest, in statements of 16, 8, 4, 2 and 1 rows (by the power of two).
    sqlite3_stmt *m_restInsertStatements[kRecordTypeCount][5] = {};
    std::map<std::pair<int, FieldMask>, sqlite3_stmt *> m_updateStatements; // by type and fields written
    std::size_t m_pendingBytes = 0; // pendingBytes(), counted while m_ownWriter is set
    bool m_changePending = false;
    bool m_savesJoinTransaction = false;
    bool m_readsProvisionalRows = false;
    qint64 m_longWriter = 0; // keeps before-images under this number
    qint64 m_ownWriter = 0;  // the long write whose provisional rows it reads
    std::map<std::pair<int, FieldMask>, sqlite3_stmt *> m_mirrorStatements; // before-image updates, by type and fields
    bool m_transactionSpoiled = false; // a save that joined the owner's transaction failed
    int m_loading = 0; // reads from the store in progress
    qint64 m_countsVersion = -1; // the store's data_version when the counts were read
};

class ModelContainer {
public:
    // The store format this build writes and the newest it reads. A store of
    // a newer format is refused and never altered. Format 2 holds each
    // identifier once in its list (RepeatedIds.h).
    static constexpr int kStoreFormat = 2;

    struct OpenOptions {
        // Called once when the store is locked by another program and opening
        // has waited for it for a moment; opening goes on waiting.
        std::function<void()> waiting;
        // How long to wait for a lock before giving up, in milliseconds.
        int maxLockWaitMs = 30000;
        // The app's own opening at start: rows a long write left provisional
        // (the app stopped in the middle of an import) are taken out.
        bool discardProvisional = false;
        // A reader's connection: everything read through it, what opening
        // reads included, is of one read transaction, begun before the first
        // read and held until the caller ends it (StoreReadConnection).
        bool oneReadTransaction = false;
    };

    // Opens (creating if needed) the store file and reads what the first
    // screen needs (its vehicles). Safe to call on a worker thread. Throws StoreError, with the file's path and the reason,
    // when the file cannot be opened: not a store, damaged, read-only, of a
    // newer format or locked for longer than the options allow. The file is
    // only written when its schema must change.
    static std::unique_ptr<ModelContainer> open(const QString &path,
                                                const OpenOptions &options);
    static std::unique_ptr<ModelContainer> open(const QString &path)
    {
        return open(path, OpenOptions{});
    }
    static QString defaultStorePath(); // dulvo.sqlite in the app data folder
    ~ModelContainer();

    ModelContext &mainContext() { return *m_context; }
    QString path() const { return m_path; }
    sqlite3 *nativeHandle() const { return m_db; }

    // A long write that commits a piece at a time (an import), all of whose
    // rows stay or none do, names each piece's rows as provisional in the
    // piece's own transaction: rows of `type` with after < key <= upTo,
    // written by `writer` (a number of its own). Once the last piece is
    // written, confirmProvisional() keeps them; until then, or should the
    // app stop before, they can be taken out again. Each call inside the
    // writer's transaction; they throw StoreError.
    void markProvisional(qint64 writer, RecordType type, qint64 after, qint64 upTo);
    void confirmProvisional(qint64 writer);
    // Undoes a piece of what the writer wrote: puts back rows it changed
    // (from their before-images), else takes out the rows of one of its
    // pieces; false once none is left, when its name is taken out too.
    bool discardProvisionalPiece(qint64 writer);
    // Takes out a piece of the before-images of a writer that kept its
    // changes; false once none is left.
    bool dropBeforeImagesPiece(qint64 writer);
    // (A piece of before-images is a few thousand rows, or the rows whose
    // texts and attachments reach LongWrite::kPieceBytes, whichever first.)
    // Copies what the write-ahead log holds back into the store file as far
    // as no reader still needs it, without taking the write lock: saves go
    // on meanwhile; while another connection copies it, waits up to `waitMs`
    // for that copy first. Outside any transaction of this connection; a
    // failure is left for the next one. Whether it copied the whole log, which
    // the next write then starts again from its beginning (unless a write
    // under way meanwhile adds to it).
    bool checkpointBesideWriters(int waitMs = 0) noexcept;
    // The last row key given out in each record table (sqlite_sequence).
    std::array<qint64, kRecordTypeCount> lastKeys() const;

private:
    ModelContainer() = default;
    void createSchema();
    bool schemaIsCurrent() const;
    void discardAllProvisional(); // in a transaction of its own

    QString m_path;
    std::unique_ptr<StoreBusyWait> m_busy; // what the busy handler is given
    sqlite3 *m_db = nullptr;
    std::unique_ptr<ModelContext> m_context;
};

} // namespace dulvo
