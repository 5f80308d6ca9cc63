/*
 * Derives repeated identifiers by hashing the original with the list's place and a count, so equal
 * lists give equal results.
 */
#include "Models/RepeatedIds.h"

namespace dulvo {

QByteArray listPlace(RecordType listed, std::initializer_list<std::pair<RecordType, QUuid>> owners)
{
    QByteArray place;
    for (const auto &[type, id] : owners)
        place += QByteArray(typeSpec(type).table) + ':' + id.toByteArray(QUuid::WithoutBraces).toUpper() + '/';
    return place + typeSpec(listed).table;
}

QUuid ListIdentifiers::take(const QUuid &id)
{
    QUuid kept = id;
    // The place Vehicle gives Vehicle#2 first, then Vehicle#3 if that result is taken.
    for (int count = 2; m_taken.contains(kept); ++count)
        kept = QUuid::createUuidV5(id, m_place + '#' + QByteArray::number(count));
    m_taken.insert(kept);
    return kept;
}

} // namespace dulvo
