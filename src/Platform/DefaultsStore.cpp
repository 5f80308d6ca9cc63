#include "Platform/DefaultsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>
#include <memory>

namespace dulvo {

namespace {

const char *typeName(DefaultsStore::Type t)
{
    switch (t) {
    case DefaultsStore::Type::Bool: return "bool";
    case DefaultsStore::Type::Integer: return "integer";
    case DefaultsStore::Type::Double: return "double";
    case DefaultsStore::Type::Text: return "text";
    case DefaultsStore::Type::Data: return "data";
    case DefaultsStore::Type::Array: return "array";
    case DefaultsStore::Type::Missing: break;
    }
    return "";
}

DefaultsStore::Type typeFromName(const QString &name)
{
    using T = DefaultsStore::Type;
    for (T t : {T::Bool, T::Integer, T::Double, T::Text, T::Data, T::Array})
        if (name == QLatin1String(typeName(t)))
            return t;
    return T::Missing;
}

std::unique_ptr<DefaultsStore> g_standard;
QString g_standardPath;

} // namespace

DefaultsStore::DefaultsStore(const QString &filePath, QObject *parent)
    : QObject(parent), m_path(filePath)
{
    read();
}

DefaultsStore &DefaultsStore::standard()
{
    if (!g_standard) {
        QString path = g_standardPath;
        if (path.isEmpty()) {
            const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
            path = QDir(dir).filePath(QStringLiteral("defaults.json"));
        }
        g_standard = std::make_unique<DefaultsStore>(path);
    }
    return *g_standard;
}

void DefaultsStore::setStandardPath(const QString &filePath)
{
    g_standardPath = filePath;
    g_standard.reset();
}

void DefaultsStore::read()
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        const Type t = typeFromName(o.value(QStringLiteral("type")).toString());
        if (t != Type::Missing)
            m_values.insert(it.key(), Entry{t, o.value(QStringLiteral("value"))});
    }
}

bool DefaultsStore::write() const
{
    QJsonObject root;
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        QJsonObject o;
        o.insert(QStringLiteral("type"), QString::fromLatin1(typeName(it->type)));
        o.insert(QStringLiteral("value"), it->value);
        root.insert(it.key(), o);
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    return f.commit();
}

DefaultsStore::Type DefaultsStore::typeOf(const QString &key) const
{
    auto it = m_values.find(key);
    return it == m_values.end() ? Type::Missing : it->type;
}

std::optional<bool> DefaultsStore::boolValue(const QString &key) const
{
    auto it = m_values.find(key);
    if (it == m_values.end() || it->type != Type::Bool)
        return std::nullopt;
    return it->value.toBool();
}

std::optional<qint64> DefaultsStore::integer(const QString &key) const
{
    auto it = m_values.find(key);
    if (it == m_values.end() || it->type != Type::Integer)
        return std::nullopt;
    return it->value.toInteger();
}

std::optional<double> DefaultsStore::doubleValue(const QString &key) const
{
    auto it = m_values.find(key);
    if (it == m_values.end() || it->type != Type::Double)
        return std::nullopt;
    return it->value.toDouble();
}

std::optional<QString> DefaultsStore::string(const QString &key) const
{
    auto it = m_values.find(key);
    if (it == m_values.end() || it->type != Type::Text)
        return std::nullopt;
    return it->value.toString();
}

std::optional<QByteArray> DefaultsStore::data(const QString &key) const
{
    auto it = m_values.find(key);
    if (it == m_values.end() || it->type != Type::Data)
        return std::nullopt;
    return QByteArray::fromBase64(it->value.toString().toLatin1());
}

std::optional<QJsonArray> DefaultsStore::array(const QString &key) const
{
    auto it = m_values.find(key);
    if (it == m_values.end() || it->type != Type::Array)
        return std::nullopt;
    return it->value.toArray();
}

bool DefaultsStore::put(const QString &key, Type type, const QJsonValue &value)
{
    m_values.insert(key, Entry{type, value});
    const bool ok = write();
    emit valueChanged(key);
    return ok;
}

bool DefaultsStore::setBool(const QString &key, bool v) { return put(key, Type::Bool, v); }
bool DefaultsStore::setInteger(const QString &key, qint64 v) { return put(key, Type::Integer, v); }
bool DefaultsStore::setDouble(const QString &key, double v)
{
    // JSON has no NaN or infinities: those are no value.
    if (!std::isfinite(v))
        return remove(key);
    return put(key, Type::Double, v);
}
bool DefaultsStore::setString(const QString &key, const QString &v) { return put(key, Type::Text, v); }
bool DefaultsStore::setData(const QString &key, const QByteArray &v)
{
    return put(key, Type::Data, QString::fromLatin1(v.toBase64()));
}
bool DefaultsStore::setArray(const QString &key, const QJsonArray &v) { return put(key, Type::Array, v); }

bool DefaultsStore::remove(const QString &key)
{
    m_values.remove(key);
    const bool ok = write();
    emit valueChanged(key);
    return ok;
}

} // namespace dulvo
