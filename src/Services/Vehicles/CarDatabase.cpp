/*
 * Builds the car catalogue in one pass and answers lookups from memory. The constructor runs load,
 * which parses the JSON into local lists, sorts them, and moves them into the members just before
 * it returns true, so a failure at an earlier step leaves no partial catalogue. The lookups then
 * walk the sorted makes without changing them.
 */
#include "Services/Vehicles/CarDatabase.h"

#include "Platform/Clock.h"
#include "Services/Common/TextRules.h"

#include <QCollator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace dulvo {

namespace {

// An empty array gives an empty list, while nullopt means the value is no array or holds an
// element that is not a string; a missing key arrives here as an undefined value and gives nullopt
// too.
std::optional<QStringList> stringList(const QJsonValue &v)
{
    if (!v.isArray())
        return std::nullopt;
    QStringList out;
    const QJsonArray array = v.toArray();
    out.reserve(array.size());
    for (const QJsonValue &e : array) {
        if (!e.isString())
            return std::nullopt;
        out.append(e.toString());
    }
    return out;
}

} // namespace

CarDatabase::CarDatabase(const QString &path)
{
    if (!load(path)) {
        m_makes.clear();
        m_colours.clear();
        std::fputs("CarDatabase: failed to load car_database.json\n", stderr);
        std::fflush(stderr);
    }
}

CarDatabase &CarDatabase::shared()
{
    // Initialised once, even when several threads ask at the same moment. A failed load is not
    // retried, so the resource must be registered before the first call.
    static CarDatabase instance;
    return instance;
}

bool CarDatabase::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // readAll has no way to report a failed read, so the file's error state tells a cut-off read
    // from a complete one.
    if (file.error() != QFileDevice::NoError)
        return false;

    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject root = doc.object();

    const QJsonValue makesValue = root.value(QLatin1String("makes"));
    if (!makesValue.isArray())
        return false;
    auto colours = stringList(root.value(QLatin1String("colours")));
    if (!colours)
        return false;

    QList<CarMake> makes;
    for (const QJsonValue &m : makesValue.toArray()) {
        if (!m.isObject())
            return false;
        const QJsonObject object = m.toObject();
        const QJsonValue name = object.value(QLatin1String("name"));
        auto models = stringList(object.value(QLatin1String("models")));
        if (!name.isString() || !models)
            return false;
        makes.append(CarMake{name.toString(), *models});
    }
    // The order of the user's language: "Škoda" among the S, "alpha" beside
    // "Alpha". Equal names keep their file order.
    QCollator collator(Clock::locale());
    const auto before = [&collator](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    };
    std::stable_sort(makes.begin(), makes.end(),
                     [&](const CarMake &a, const CarMake &b) { return before(a.name, b.name); });
    for (CarMake &make : makes)
        std::stable_sort(make.models.begin(), make.models.end(), before);
    std::stable_sort(colours->begin(), colours->end(), before);

    m_makes = std::move(makes);
    m_colours = std::move(*colours);
    return true;
}

QStringList CarDatabase::makeNames() const
{
    QStringList out;
    out.reserve(m_makes.size());
    for (const CarMake &m : m_makes)
        out.append(m.name);
    return out;
}

QStringList CarDatabase::models(const QString &make) const
{
    // Both sides are composed to NFC, so a typed S followed by a combining caron finds "Škoda"
    // spelled with the single letter.
    const QString wanted =
        trimmedHorizontally(make).normalized(QString::NormalizationForm_C);
    if (wanted.isEmpty())
        return {};
    for (const CarMake &m : m_makes)
        if (m.name.normalized(QString::NormalizationForm_C)
                .compare(wanted, Qt::CaseInsensitive) == 0)
            return m.models;
    return {};
}

} // namespace dulvo
