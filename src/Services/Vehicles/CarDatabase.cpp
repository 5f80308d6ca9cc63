#include "Services/Vehicles/CarDatabase.h"

#include "Services/Common/TextRules.h"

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
    static CarDatabase instance;
    return instance;
}

bool CarDatabase::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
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

    struct Keyed {
        std::u32string key;
        CarMake make;
    };
    std::vector<Keyed> makes;
    for (const QJsonValue &m : makesValue.toArray()) {
        if (!m.isObject())
            return false;
        const QJsonObject object = m.toObject();
        const QJsonValue name = object.value(QLatin1String("name"));
        auto models = stringList(object.value(QLatin1String("models")));
        if (!name.isString() || !models)
            return false;
        const QList<uint> scalars =
            name.toString().normalized(QString::NormalizationForm_C).toUcs4();
        makes.push_back({std::u32string(scalars.begin(), scalars.end()),
                         CarMake{name.toString(), *models}});
    }
    // Code-point order of the canonically composed names, so that names
    // outside the basic plane sort after every other one.
    std::stable_sort(makes.begin(), makes.end(),
                     [](const Keyed &a, const Keyed &b) { return a.key < b.key; });

    m_makes.clear();
    m_makes.reserve(qsizetype(makes.size()));
    for (auto &k : makes)
        m_makes.append(std::move(k.make));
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
