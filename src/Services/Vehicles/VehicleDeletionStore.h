#pragma once

// The identifiers of the vehicles deleted on this computer, kept across runs so
// that a companion snapshot that still holds one cannot bring it back, and so
// the companion learns what was deleted here.
//
// Nothing is kept in memory: every call reads the preference afresh. Only a
// restore from a backup removes identifiers: the vehicles it brings back.

#include <QLatin1StringView>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace dulvo {

class DefaultsStore;

namespace VehicleDeletionStore {

// An array of hyphenated upper-case UUID texts.
inline constexpr QLatin1StringView key{"dulvo.deletedVehicleIDs"};

// The recorded identifiers. A missing key, or a value that is not an array of
// texts, reads as empty; texts that are no UUID are skipped. Any letter case
// is read.
QSet<QUuid> ids(const DefaultsStore &defaults);
QSet<QUuid> ids(); // DefaultsStore::standard()

// Adds the identifiers and rewrites the whole array (valid texts only,
// upper case). Call it once the delete has been saved. False when the
// preference file could not be written.
bool record(const QList<QUuid> &deleted, DefaultsStore &defaults);
bool record(const QList<QUuid> &deleted); // DefaultsStore::standard()
inline bool record(const QUuid &deleted) { return record(QList<QUuid>{deleted}); }

// Removes the identifiers of vehicles brought back by a restore, so the next
// companion sync does not delete them again. Writes only when one was listed;
// false when the preference file could not be written.
bool forget(const QList<QUuid> &restored, DefaultsStore &defaults);

// The stored text of one identifier: 36 characters, upper case.
QString uuidText(const QUuid &id);
// Reads exactly the 8-4-4-4-12 hyphenated form, in any case; nothing else.
std::optional<QUuid> parseUuid(QStringView text);

} // namespace VehicleDeletionStore
} // namespace dulvo
