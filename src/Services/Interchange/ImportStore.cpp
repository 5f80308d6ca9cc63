#include "Services/Interchange/ImportStore.h"

#include "Platform/Clock.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Interchange/ImportError.h"

namespace dulvo {

ImportStore::ImportStore(const QString &storePath, const QUuid &vehicleId, const QString &missing,
                         JobControl *control)
    : m_storePath(storePath), m_vehicleId(vehicleId), m_missing(missing), m_control(control)
{
}

ImportStore::~ImportStore()
{
    // A cancel takes effect at once: what was written, read by no one, is
    // taken out after the import's end. Otherwise its LongWrite undoes it
    // before that.
    if (m_write && m_control && m_control->isCancelled())
        m_write->undoLater();
}

MileageUnit ImportStore::mileageUnit()
{
    return guarded([this] { return m_vehicle->mileageUnit(); });
}

template <class Work> auto ImportStore::guarded(Work work) -> decltype(work())
{
    try {
        if (!m_write) {
            m_write = std::make_unique<LongWrite>(m_storePath);
            for (Vehicle *v : m_write->context().fetch<Vehicle>())
                if (v->id() == m_vehicleId)
                    m_vehicle = v;
            if (!m_vehicle)
                throw ImportError(ImportError::Kind::saveFailed, m_missing);
        }
        return work();
    } catch (const StoreError &e) {
        throw ImportError(ImportError::Kind::saveFailed, e.message());
    }
}

void ImportStore::checkVehicle()
{
    if (!m_write->context().isStored(m_vehicle))
        throw ImportError(ImportError::Kind::saveFailed, m_missing);
}

void ImportStore::writePiece(const std::function<void(ModelContext &, Vehicle &)> &add)
{
    guarded([&] {
        add(m_write->context(), *m_vehicle);
        m_write->writePiece([this] { checkVehicle(); });
    });
}

std::vector<std::unique_ptr<Record>> ImportStore::releaseSaved(RecordType type)
{
    return m_write ? m_write->releaseSaved(type) : std::vector<std::unique_ptr<Record>>();
}

StoreChanges ImportStore::commit(JobControl *control)
{
    if (!m_write || !m_write->written())
        return {};
    return guarded([&] {
        return m_write->commit({{RecordType::Vehicle, m_vehicle->storeKey()}},
                               [this] {
                                   checkVehicle();
                                   m_vehicle->setUpdatedDate(Clock::now());
                               },
                               [control] {
                                   if (control)
                                       control->checkpoint(); // the last moment to give up
                               });
    });
}

} // namespace dulvo
