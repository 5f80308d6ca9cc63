#pragma once

// The one way a record import stores a file into one vehicle, whatever the
// records: the file is read and its records made off the calling thread
// (pipelined: on the maker's WorkerThread, which a reader may split further,
// as the CSV maintenance import does with its BatchDecider) while the
// calling thread saves them, a chunk at a time, each chunk a short piece of
// the import's long write (ImportStore) and let go of once saved, so the
// import holds no more than a few chunks of records. Once the file holds
// something the user is to be asked about (ImportResult::needsAnswer) under
// ImportFallbacks::ask, it is only read on, for the notes: nothing more is
// saved and nothing is committed. Kept only once the whole file was read
// (ImportStore::commit).
//
// Who owns a chunk's records: the maker's thread, which makes them, until
// the flush hands the full chunk to the pipe (ChunkPipe); the saving thread
// from pop(), which inserts them into the import's context; once saved, the
// context lets go of them (ModelContext::releaseSaved, which says why that
// is safe) and they go back through the pipe to the maker's thread, where
// they were allocated, at its next hand-over; it destroys them one at a time
// as it makes the next records (the flush is called after each), so that
// what one frees the next allocates again. Those saved after the maker's
// last hand-over (the last chunks, and the rest the reader leaves at the
// end of its file) are destroyed on the saving thread once the maker has
// ended. No record is touched by two threads at once: each hand-over goes
// through the pipe's lock, and the maker's end through its WorkerThread.

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Common/ChunkPipe.h"
#include "Services/Interchange/ImportError.h"
#include "Services/Interchange/ImportFile.h"
#include "Services/Interchange/ImportResult.h"
#include "Services/Interchange/ImportStore.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace dulvo {

namespace ImportPipeline {

// Records saved at once, each chunk a transaction of a few milliseconds:
// what a save in the window may wait for.
inline constexpr std::size_t kChunk = 500;

template <class R> using Chunk = std::vector<std::unique_ptr<R>>;

// What a reader leaves at the end of its file: the records not yet handed
// on, and what it read.
template <class R> struct Rest {
    Chunk<R> records;
    ImportResult result;
};

// Given to a reader, called after each record it makes: takes the records
// made so far (and the result so far, which says whether they may be saved)
// once they fill a chunk.
template <class R> using Flush = std::function<void(Chunk<R> &records, const ImportResult &result)>;

// What one import is: the file's reader and how its records join the vehicle.
template <class R> struct Steps {
    QString vehicleGone;  // the message when the vehicle is no longer stored
    RecordType type;      // of the records saved
    // Reads the whole file, making its records as `answer` says of the rows
    // it names (NamedRow; `ask` makes them as `store` does), calling the
    // flush as it goes.
    std::function<Rest<R>(ImportFile &file, ImportFallbacks answer, const Flush<R> &flush)> read;
    // Before the first chunk is saved, with the store open; may throw.
    std::function<void(ImportStore &store)> beforeFirstSave;
    // Adds one record to the vehicle.
    std::function<void(ModelContext &context, Vehicle &vehicle, std::unique_ptr<R> record)> attach;
};

// Reads the file at `path` and stores its records into the vehicle `vehicleId`
// of the store at `storePath` (ImportStore, opened at the first write). Throws
// `Error` (ImportError kinds) or JobCancelled; the store then reads as it was.
template <class Error, class R>
ImportStored store(const Steps<R> &steps, const QString &path, const QUuid &vehicleId, const QString &storePath,
                   JobControl *control, ImportFallbacks fallbacks)
{
    return asImportError<Error>([&] {
        checkpoint(control, 0.0);
        // The store is opened at the first write: a file refused before
        // then never touches it.
        ImportStore store(storePath, vehicleId, steps.vehicleGone, control);
        ImportFile file = ImportFile::open(path);
        const bool ask = fallbacks == ImportFallbacks::ask;
        int imported = 0;
        bool first = true;
        const auto save = [&](Chunk<R> records) {
            if (records.empty())
                return std::vector<std::unique_ptr<Record>>();
            if (first && steps.beforeFirstSave)
                steps.beforeFirstSave(store);
            first = false;
            store.write([&](ModelContext &context, Vehicle &vehicle) {
                for (std::unique_ptr<R> &record : records) {
                    steps.attach(context, vehicle, std::move(record));
                    ++imported;
                }
            });
            records.clear();
            return store.releaseSaved(steps.type);
        };
        using Saved = std::vector<std::unique_ptr<Record>>;
        Rest<R> rest = pipelined<Chunk<R>>(
            2,
            [&](const std::function<std::vector<Saved>(Chunk<R>)> &hand) {
                // The saved records handed back, one destroyed for each record made.
                std::vector<Saved> saved;
                std::size_t chunkAt = 0, recordAt = 0;
                return steps.read(file, fallbacks, [&](Chunk<R> &records, const ImportResult &result) {
                    for (; chunkAt < saved.size(); ++chunkAt, recordAt = 0) {
                        if (recordAt < saved[chunkAt].size()) {
                            saved[chunkAt][recordAt++].reset();
                            break;
                        }
                    }
                    if (records.size() < kChunk)
                        return;
                    Chunk<R> full = std::exchange(records, Chunk<R>());
                    records.reserve(kChunk);
                    if (!ask || !result.needsAnswer()) {
                        std::vector<Saved> more = hand(std::move(full));
                        saved.erase(saved.begin(), saved.begin() + std::ptrdiff_t(chunkAt));
                        chunkAt = 0;
                        for (Saved &chunk : more)
                            saved.push_back(std::move(chunk));
                    }
                });
            },
            save);
        ImportStored out;
        out.result = rest.result;
        if (ask && rest.result.needsAnswer())
            return out; // the store is let go of without a commit: nothing stored
        save(std::move(rest.records));
        out.result.imported = imported;
        out.changes = store.commit(control);
        out.stored = true;
        return out;
    });
}

} // namespace ImportPipeline

} // namespace dulvo
