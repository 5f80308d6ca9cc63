#pragma once

// What the backup archive fuzz target does with one input, shared by the
// libFuzzer entry (fuzz/backup_archive_fuzz.cpp) and the corpus replay
// (tests/test_fuzz_backup_archive.cpp). Returns false when an invariant broke;
// refusing an input is fine.
//
// Whatever the reader accepts can be written again, and writing what was read
// from the written text gives the same text.

#include "Models/UserError.h"
#include "Services/Backup/BackupArchive.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace dulvo::fuzz {

inline bool backupArchive(const uint8_t *data, size_t size)
{
    DulvoBackupEnvelope first;
    try {
        first = BackupArchive::read(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const UserError &) {
        return true;
    }
    try {
        const QByteArray once = BackupArchive::toBytes(first);
        const DulvoBackupEnvelope second = BackupArchive::read(once);
        return BackupArchive::toBytes(second) == once && second.vehicles.size() == first.vehicles.size();
    } catch (const UserError &) {
        return false;
    }
}

} // namespace dulvo::fuzz
