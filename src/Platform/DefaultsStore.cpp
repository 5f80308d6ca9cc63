/*
 * Keeps typed preferences in memory and mirrors them to one JSON file. Loading sorts the file's
 * entries into two maps, those with a known type and those without, and the readers then answer
 * from memory alone. The setters and remove() all go through put(), which changes the map,
 * rewrites the whole file from both maps and undoes the change when that fails. standard() builds
 * one shared store on first use, so a path meant for it has to be set before then or it replaces
 * the store.
 */
#include "Platform/DefaultsStore.h"

#include "Platform/AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QStringDecoder>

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

// Searches the names typeName() gives, so both directions share one table. Missing is not in the
// list: an empty or unknown name ends there, and read() then files the entry as foreign.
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

// Destroys the current shared store, so a reference obtained from standard() earlier must not be
// used after this call.
void DefaultsStore::setStandardPath(const QString &filePath)
{
    g_standardPath = filePath;
    g_standard.reset();
}

void DefaultsStore::read()
{
    QFile f(m_path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.readAll();
    f.close();
    // The decoded text is thrown away; this pass runs only so that hasError() can report bytes
    // that are not UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(bytes));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    // An empty file fails here too, as it holds no object, and is moved aside like a damaged one.
    if (utf8.hasError() || parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        moveAside();
        return;
    }
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        // A value that is not an object becomes an empty one here, so it has no type name and
        // lands in m_foreign unchanged.
        const QJsonObject o = it.value().toObject();
        const Type t = typeFromName(o.value(QStringLiteral("type")).toString());
        if (t != Type::Missing)
            m_values.insert(it.key(), Entry{t, o.value(QStringLiteral("value"))});
        else
            m_foreign.insert(it.key(), it.value());
    }
}

namespace {

// "<base>.unreadable-20241214-093000.<suffix>" beside `path`, with a counter
// when that name is taken, so an earlier file put aside is never
// overwritten; empty when every name is taken.
QString asideName(const QString &path, const QString &base, const QString &suffix)
{
    const QDir dir = QFileInfo(path).dir();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The first try carries no counter. A second file put aside within the same second gets "-2",
    // as in "defaults.unreadable-20241214-093000-2.json", and so on up to "-999".
    for (int n = 1; n < 1000; ++n) {
        const QString name = base + QStringLiteral(".unreadable-") + stamp
            + (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + u'.' + suffix;
        if (!QFileInfo::exists(dir.filePath(name)))
            return dir.filePath(name);
    }
    return {};
}

} // namespace

void DefaultsStore::moveAside()
{
    const QFileInfo info(m_path);
    const QString target = asideName(m_path, info.completeBaseName(), info.suffix());
    // The path is recorded only once the rename has succeeded, so movedAsidePath() never names a
    // file that was not moved.
    if (!target.isEmpty() && QFile::rename(m_path, target))
        m_movedAside = target;
}

QString DefaultsStore::keepAside(const QString &name, const QByteArray &bytes)
{
    // The folder may not exist yet: loading does not create it, only writing does.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    const QString target = asideName(m_path, name, QStringLiteral("json"));
    if (target.isEmpty()) {
        emit writeFailed(QStringLiteral("Every name for a copy of %1 is taken.").arg(name));
        return {};
    }
    // Whole or not at all: a copy cut short is never left.
    QString reason;
    if (!AtomicFile::writeWhole(target, bytes, &reason)) {
        emit writeFailed(reason);
        return {};
    }
    return target;
}

bool DefaultsStore::write(QString *error) const
{
    // Foreign entries go in first, so a value set under the same key replaces the foreign one in
    // the file.
    QJsonObject root = m_foreign;
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        QJsonObject o;
        o.insert(QStringLiteral("type"), QString::fromLatin1(typeName(it->type)));
        o.insert(QStringLiteral("value"), it->value);
        root.insert(it.key(), o);
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    return AtomicFile::writeWhole(m_path, QJsonDocument(root).toJson(QJsonDocument::Indented), error);
}

DefaultsStore::Type DefaultsStore::typeOf(const QString &key) const
{
    auto it = m_values.find(key);
    return it == m_values.end() ? Type::Missing : it->type;
}

// The stored type name decides, not the kind of JSON beside it: an entry typed "text" holding true
// gives nothing here, while one typed "bool" holding the text "NO" passes the check and reads as
// false.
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

// No conversion between number types: 3 stored by setInteger() gives nothing here, though JSON
// itself would not tell it from a double.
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
    // Undoes the Base64 of setData(), which is needed because JSON has no type for raw bytes.
    return QByteArray::fromBase64(it->value.toString().toLatin1());
}

std::optional<QJsonArray> DefaultsStore::array(const QString &key) const
{
    auto it = m_values.find(key);
    if (it == m_values.end() || it->type != Type::Array)
        return std::nullopt;
    return it->value.toArray();
}

QByteArray DefaultsStore::rawJson(const QString &key) const
{
    QJsonValue value;
    if (auto it = m_values.find(key); it != m_values.end())
        value = it->value;
    else if (m_foreign.contains(key))
        value = m_foreign.value(key);
    else
        return {};
    // QJsonDocument takes only an array or object at the top, so the value is wrapped in an array
    // and the brackets are cut off again: "[true]" becomes "true]" and then "true".
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

// Stores `entry` under `key`, or removes the key when there is none. Either way the file is
// rewritten and valueChanged() emitted, even when the new value equals the old or the key was not
// there.
bool DefaultsStore::put(const QString &key, std::optional<Entry> entry)
{
    // Copied before the map changes, since write() reads m_values and so needs the new value in
    // place first. An empty `previous` means the key was absent, and undoing then removes it.
    std::optional<Entry> previous;
    if (auto it = m_values.find(key); it != m_values.end())
        previous = *it;
    if (entry)
        m_values.insert(key, *entry);
    else
        m_values.remove(key);
    QString error;
    if (!write(&error)) {
        if (previous)
            m_values.insert(key, *previous);
        else
            m_values.remove(key);
        // Emitted after the old value is back, so a slot that reads the store sees what it held
        // before the call.
        emit writeFailed(error);
        return false;
    }
    emit valueChanged(key);
    return true;
}

bool DefaultsStore::setBool(const QString &key, bool v) { return put(key, Entry{Type::Bool, v}); }
bool DefaultsStore::setInteger(const QString &key, qint64 v)
{
    return put(key, Entry{Type::Integer, v});
}
bool DefaultsStore::setDouble(const QString &key, double v)
{
    // JSON has no NaN or infinities: those are no value.
    if (!std::isfinite(v))
        return remove(key);
    return put(key, Entry{Type::Double, v});
}
bool DefaultsStore::setString(const QString &key, const QString &v)
{
    return put(key, Entry{Type::Text, v});
}
bool DefaultsStore::setData(const QString &key, const QByteArray &v)
{
    return put(key, Entry{Type::Data, QString::fromLatin1(v.toBase64())});
}
bool DefaultsStore::setArray(const QString &key, const QJsonArray &v)
{
    return put(key, Entry{Type::Array, v});
}

// An absent key counts as success, provided the file can be written.
bool DefaultsStore::remove(const QString &key) { return put(key, std::nullopt); }

} // namespace dulvo
