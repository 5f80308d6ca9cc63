#pragma once

// The store side of a record import run on a worker.

#include "Models/Enums.h"
#include "Models/LongWrite.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <vector>

namespace dulvo {

class JobControl;

// The store side of an import run on a worker: a long write (LongWrite) to
// the store at `storePath` for one vehicle's records, the import's one
// connection to the store. It holds no lock between its pieces, so the
// window saves freely while a file is read. Each write() is one of its
// pieces; commit() keeps them all, and destroyed without it the store keeps
// nothing of the import; once `control` was cancelled it ends at once, and
// the rows it wrote, read by no one, are taken out after
// (LongWrite::undoLater). Row counts
// count the pieces meanwhile. A vehicle no longer stored fails with
// `missing`; a store error fails as ImportError saveFailed; either way
// nothing is stored.
class ImportStore {
public:
    ImportStore(const QString &storePath, const QUuid &vehicleId, const QString &missing,
                JobControl *control = nullptr);
    ~ImportStore();
    ImportStore(const ImportStore &) = delete;
    ImportStore &operator=(const ImportStore &) = delete;

    // The vehicle's unit of mileage, read without locking the store
    // through the import's connection (opened then).
    MileageUnit mileageUnit();

    // `add(context, vehicle)` inserts records, which are then saved in a
    // transaction of their own.
    template <class Add> void write(Add &&add)
    {
        writePiece([&](ModelContext &context, Vehicle &vehicle) { add(context, vehicle); });
    }
    // Records of `type` saved by write(), let go of by the connection.
    std::vector<std::unique_ptr<Record>> releaseSaved(RecordType type);

    // Stamps the vehicle's updatedDate and keeps what was written, unless
    // `control` was cancelled by then; with nothing written, nothing is
    // touched. Says what other contexts take in.
    StoreChanges commit(JobControl *control);

private:
    void writePiece(const std::function<void(ModelContext &, Vehicle &)> &add);
    // Runs `work` with the connection open (opened at first), a store's
    // failure as ImportError saveFailed.
    template <class Work> auto guarded(Work work) -> decltype(work());
    // Inside each piece: the window may have deleted the vehicle meanwhile.
    void checkVehicle();

    QString m_storePath;
    QUuid m_vehicleId;
    QString m_missing;
    JobControl *m_control;
    std::unique_ptr<LongWrite> m_write;
    Vehicle *m_vehicle = nullptr;
};

} // namespace dulvo
