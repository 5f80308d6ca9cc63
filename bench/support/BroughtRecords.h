// What the window's benchmarks bring into a store, as the app's long jobs
// bring it: vehicles only another side knows (a companion's envelope, a
// backup archive) and a maintenance file to import; and the event loop run
// until a job is over.
#pragma once

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Services/Interchange/RecordSnapshots.h"
#include "Services/Sync/CompanionVehicleSnapshot.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <functional>
#include <type_traits>
#include <vector>

namespace dulvo::bench {

// Runs the event loop until `done` or `limitS` seconds passed; false on the limit.
inline bool runUntil(const std::function<bool()> &done, double limitS)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (double(t.elapsed()) / 1e3 > limitS)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Vehicles only the other side knows, each with `fillUps` fill-ups.
template <class Snapshot> std::vector<Snapshot> unknownVehicles(int vehicles, int fillUps)
{
    QTemporaryDir elsewhere;
    auto store = ModelContainer::open(elsewhere.filePath(QStringLiteral("elsewhere.sqlite")));
    std::vector<Snapshot> out;
    for (int i = 0; i < vehicles; ++i) {
        auto *v = store->mainContext().create<Vehicle>(
            QStringLiteral("Brought"), QStringLiteral("Model %1").arg(i), QString(), 2015, QString(), 1598,
            QString(), QStringLiteral("AB%1 CDE").arg(i % 100), Transmission::manual, QString(), FuelType::petrol,
            200000, MileageUnit::miles, Clock::now().addDays(-4000), 0, Decimal(12000), QStringLiteral("GBP"));
        Snapshot s;
        if constexpr (std::is_same_v<Snapshot, DulvoVehicleSnapshot>)
            s = DulvoVehicleSnapshot::from(*v);
        else
            s = Snapshot(*v);
        const QDateTime first = Clock::now().addYears(-2);
        s.fuelEntries.resize(std::size_t(fillUps));
        for (int k = 0; k < fillUps; ++k) {
            DulvoFuelEntrySnapshot &f = s.fuelEntries[std::size_t(k)];
            f.id = QUuid::createUuid();
            f.date = first.addSecs(qint64(k) * 3600);
            f.updatedDate = f.date;
            f.mileage = 10000 + k;
            f.liters = 40;
            f.cost = Decimal(60);
            f.currency = QStringLiteral("GBP");
            f.station = QStringLiteral("Companion %1").arg(k % 50);
        }
        out.push_back(std::move(s));
    }
    return out;
}

// A maintenance CSV file of `rows` records.
inline QByteArray importCsv(int rows)
{
    QByteArray out = "date,mileage,category,status,jobs,description,cost,currency,performedBy,workshopName,"
                     "laborHours,notes\n";
    out.reserve(qsizetype(rows) * 120);
    for (int i = 0; i < rows; ++i) {
        out += QDate(2000, 1, 1).addDays(i % 9000).toString(Qt::ISODate).toLatin1();
        out += ',' + QByteArray::number(1000 + i * 7) + (i % 2 ? ",engine,completed," : ",brakes,completed,");
        out += i % 2 ? "Oil change" : "Front brake pads replacement";
        out += ",Imported service " + QByteArray::number(i) + ',' + QByteArray::number(i % 500) + ".25,GBP,";
        out += i % 3 == 0 ? "garage,Kwik Fit,1.50," : "diy,,0.00,";
        out += "note " + QByteArray::number(i) + '\n';
    }
    return out;
}

} // namespace dulvo::bench
