/*
 * Keeps a set of vehicle identifiers as an array of texts in the preferences. Both record and
 * forget read the whole stored set through ids, change that copy and hand it to write, which
 * replaces the array; the set drops duplicates. Two overlapping calls could start from the same
 * stored set and the later write would win, so calls must not overlap.
 */
#include "Services/Vehicles/VehicleDeletionStore.h"

#include "Platform/DefaultsStore.h"

#include <QJsonArray>
#include <QStringList>

#include <algorithm>

namespace dulvo::VehicleDeletionStore {

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(QStringView text)
{
    // QUuid::fromString also accepts other forms, such as the 38 characters with braces, so the
    // length and each place are checked first. The hyphens of 8-4-4-4-12 fall at 8, 8+1+4 = 13, 18
    // and 23.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPlace) {
            if (c != u'-')
                return std::nullopt;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')
                     || (c >= u'A' && c <= u'F'))) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

QSet<QUuid> ids(const DefaultsStore &defaults)
{
    QSet<QUuid> out;
    const auto stored = defaults.array(QString(key));
    if (!stored)
        return out;
    // Like a list of texts: one element of another kind spoils the whole value.
    for (const QJsonValue &v : *stored)
        if (!v.isString())
            return out;
    for (const QJsonValue &v : *stored)
        if (auto id = parseUuid(v.toString()))
            out.insert(*id);
    return out;
}

QSet<QUuid> ids() { return ids(DefaultsStore::standard()); }

namespace {

bool write(const QSet<QUuid> &all, DefaultsStore &defaults)
{

    QStringList texts;
    texts.reserve(all.size());
    for (const QUuid &id : all)
        texts.append(uuidText(id));
    texts.sort(); // a stable file; the order means nothing
    QJsonArray array;
    for (const QString &t : texts)
        array.append(t);
    return defaults.setArray(QString(key), array);
}

} // namespace

bool record(const QList<QUuid> &deleted, DefaultsStore &defaults)
{
    QSet<QUuid> all = ids(defaults);
    for (const QUuid &id : deleted)
        all.insert(id);
    return write(all, defaults);
}

bool record(const QList<QUuid> &deleted) { return record(deleted, DefaultsStore::standard()); }

bool forget(const QList<QUuid> &restored, DefaultsStore &defaults)
{
    QSet<QUuid> all = ids(defaults);
    bool changed = false;
    // An identifier given twice counts at its first removal; the second returns false and changed
    // stays true.
    for (const QUuid &id : restored)
        changed |= all.remove(id);
    return !changed || write(all, defaults);
}

} // namespace dulvo::VehicleDeletionStore
