/*
 * Builds sync messages from the inside out: readings go into a vehicle, vehicles and deleted ids
 * into an envelope, and the envelope into a message. Each step pastes its input in as finished
 * text without JSON escaping, so ids and other strings must contain no quotes or backslashes. The
 * functions keep no state, and equal arguments give equal bytes.
 */
#pragma once

// Hand-written companion documents for the sync tests: what a companion
// would send, built as text so the tests do not depend on our own encoder.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace dulvo::test {

inline QByteArray syncReadingJson(const QString &id, const QString &updated = QStringLiteral("2024-03-01T09:00:00Z"))
{
    return QStringLiteral(R"({"id":"%1","date":"2024-02-01T08:00:00Z","mileage":41000,)"
                          R"("kind":"tire_pressure","component":"tire_front_left","value":2.4,)"
                          R"("unit":"bar","condition":"unspecified","status":"ok","bulbType":"",)"
                          R"("notes":"","updatedDate":"%2"})")
        .arg(id, updated)
        .toUtf8();
}

// One vehicle with the required members and the given readings.
inline QByteArray syncVehicleJson(const QString &id, const QList<QByteArray> &readings = {},
                                  qint64 mileage = 41000, const QString &extra = QString())
{
    // The comma goes before each element but the first, so an empty list gives [] and no comma
    // trails.
    QByteArray r = "[";
    for (int i = 0; i < readings.size(); ++i) {
        if (i)
            r += ',';
        r += readings[i];
    }
    r += ']';
    // The four values go in through one arg() call, which replaces the markers in a single pass,
    // so a "%4" inside a reading's text stays as it is. The extra text follows the last member
    // directly, so it must start with a comma unless it is empty.
    return QStringLiteral(R"({"id":"%1","make":"Mazda","model":"MX-5","trim":"","year":2019,)"
                          R"("engineCode":"","engineDisplacementCC":1998,"vin":"","registrationPlate":"AB19 CDE",)"
                          R"("transmission":"manual","colour":"Red","fuelType":"petrol","mileage":%2,)"
                          R"("mileageUnit":"miles","purchaseDate":"2019-06-01T00:00:00Z","purchaseMileage":10,)"
                          R"("purchasePrice":18995.00,"purchaseCurrency":"GBP","readings":%3,"obdSessions":[]%4})")
        .arg(id, QString::number(mileage), QString::fromUtf8(r), extra)
        .toUtf8();
}

// A vehicle's "fuelEntries" member, to pass as syncVehicleJson's `extra`:
// one fill-up per mileage, a day apart.
inline QString syncFuelEntriesJson(const QList<qint64> &mileages)
{
    QStringList entries;
    // The index supplies both the id and the day: the first entry ends in 000000000001 and is
    // dated 2024-02-01. February 2024 has 29 days, so pass at most 29 mileages.
    for (int i = 0; i < mileages.size(); ++i)
        entries.append(QStringLiteral(R"({"id":"0F0E0A0D-0000-4000-8000-%1","date":"2024-02-%2T08:00:00Z",)"
                                      R"("mileage":%3,"liters":40,"cost":60,"currency":"GBP","fuelGrade":"",)"
                                      R"("station":"","isFullTank":true})")
                           .arg(i + 1, 12, 10, QLatin1Char('0'))
                           .arg(i + 1, 2, 10, QLatin1Char('0'))
                           .arg(mileages[i]));
    // Starts with the comma that syncVehicleJson expects of its extra text.
    return QStringLiteral(",\"fuelEntries\":[") + entries.join(u',') + u']';
}

// Vehicles are inserted as the JSON objects they already are, while the deleted ids are plain text
// and get their quotes here.
inline QByteArray syncEnvelopeJson(const QList<QByteArray> &vehicles, const QStringList &deleted = {})
{
    QByteArray v = "[";
    for (int i = 0; i < vehicles.size(); ++i) {
        if (i)
            v += ',';
        v += vehicles[i];
    }
    v += ']';
    QByteArray d = "[";
    for (int i = 0; i < deleted.size(); ++i) {
        if (i)
            d += ',';
        d += '"' + deleted[i].toUtf8() + '"';
    }
    d += ']';
    return "{\"exportedAt\":\"2024-03-01T09:00:00Z\",\"vehicles\":" + v +
           ",\"deletedVehicleIDs\":" + d + "}";
}

inline QByteArray syncEnvelopeMessageJson(const QByteArray &envelope)
{
    // The envelope is nested as an object, not as a quoted string.
    return "{\"kind\":\"envelope\",\"envelope\":" + envelope + "}";
}

inline const QString kVehicleA = QStringLiteral("6F1C2A0E-3B7D-4C59-9E21-8A4D5B6C7D01");
inline const QString kVehicleB = QStringLiteral("6F1C2A0E-3B7D-4C59-9E21-8A4D5B6C7D02");
inline QString readingID(int n)
{
    // Pads the number to twelve digits, so 12 gives an id ending in 000000000012. The first group
    // differs from that of the fuel entries, so reading 1 and fuel entry 1 have different ids.
    return QStringLiteral("0B0E0A0D-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

} // namespace dulvo::test
