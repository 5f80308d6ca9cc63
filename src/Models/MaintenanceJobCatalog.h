#pragma once

// The built-in catalog of maintenance job names: 247 names grouped by
// MaintenanceCategory, the health tags of the jobs that renew periodic work,
// and the keyword rules that infer a category and jobs from an inventory part.
// Every table is built once, on first use (thread-safe static initialisation),
// and only read afterwards; every function is free of side effects.

#include "Models/Enums.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace dulvo {

// A set of HealthJobTag held as a bitmask: one bit per case, so it is a plain
// value of one byte, copied and compared for free, with no allocation. Its
// members are constexpr and it has no order beyond the case order of the bits.
class HealthJobTags
{
public:
    constexpr HealthJobTags() = default;
    constexpr HealthJobTags(std::initializer_list<HealthJobTag> tags)
    {
        for (HealthJobTag t : tags)
            insert(t);
    }

    constexpr bool contains(HealthJobTag tag) const { return (m_bits & bit(tag)) != 0; }
    constexpr void insert(HealthJobTag tag)
    {
        m_bits = static_cast<std::uint8_t>(m_bits | bit(tag));
    }
    constexpr bool isEmpty() const { return m_bits == 0; }
    constexpr int size() const
    {
        int n = 0;
        for (std::uint8_t b = m_bits; b != 0; b = static_cast<std::uint8_t>(b & (b - 1)))
            ++n;
        return n;
    }
    constexpr std::uint8_t bits() const { return m_bits; }

    constexpr HealthJobTags &operator|=(HealthJobTags other)
    {
        m_bits = static_cast<std::uint8_t>(m_bits | other.m_bits);
        return *this;
    }
    friend constexpr HealthJobTags operator|(HealthJobTags a, HealthJobTags b) { return a |= b; }
    friend constexpr bool operator==(HealthJobTags, HealthJobTags) = default;

private:
    static constexpr std::uint8_t bit(HealthJobTag tag)
    {
        return static_cast<std::uint8_t>(1u << static_cast<unsigned>(tag));
    }
    std::uint8_t m_bits = 0;
};

// What using an inventory part stands for: a maintenance category, always set,
// and the catalog jobs of the matching keyword rule (possibly none).
struct MaintenanceInference
{
    MaintenanceCategory category = MaintenanceCategory::other;
    QStringList jobs;

    friend bool operator==(const MaintenanceInference &, const MaintenanceInference &) = default;
};

namespace MaintenanceJobCatalog {

// The job names of one category, in catalog order (the order the job picker shows).
const QStringList &jobs(MaintenanceCategory category);

// All 247 names: the category lists joined in case order of MaintenanceCategory.
const QStringList &all();

// Lower-cased job name -> its category. Look names up by their lower-cased form.
const QHash<QString, MaintenanceCategory> &jobToCategory();

// The category of a job name typed in any letter case (no trimming); nothing for
// a name the catalog does not know.
std::optional<MaintenanceCategory> categoryOf(const QString &job);

// Job name, spelled exactly as in the catalog -> its health tags (25 entries).
const QHash<QString, HealthJobTags> &jobTags();

// The health tags of a job name typed in any letter case, so that every name that
// parseKnownJobs() recognises counts. Surrounding spaces are not ignored. Empty for
// a name without tags. This is the lookup behind MaintenanceEvent::healthTags.
HealthJobTags tagsForJob(const QString &job);

// The catalog names found in a free text, as typed: the text is split at line feeds,
// carriage returns (alone or followed by a line feed) and ';', each piece is trimmed
// of spaces and tabs (any Unicode space separator), and a piece is kept when it is a
// catalog name in any letter case. Exact repeats are dropped; pieces that differ only
// in case are all kept. Order as in the text. A comma separates nothing.
QStringList parseKnownJobs(const QString &text);

// The distinct categories of the known names in `jobs`, in order of first
// appearance. Names are matched ignoring letter case but not trimmed; unknown names
// are skipped.
std::vector<MaintenanceCategory> categories(const QStringList &jobs);

// The category and jobs that using an inventory part stands for, from its name,
// part number and inventory category: the first keyword rule that matches, or a
// fallback on the words of the name and then on the inventory category.
MaintenanceInference inferMaintenance(const QString &name, const QString &partNumber,
                                      InventoryCategory itemCategory);

// The union of the health tags of the jobs that inferMaintenance() gives for a part.
HealthJobTags tagsForItem(const QString &name, const QString &partNumber,
                          InventoryCategory category);

} // namespace MaintenanceJobCatalog

} // namespace dulvo
