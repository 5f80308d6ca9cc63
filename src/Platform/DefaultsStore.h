#pragma once

// Typed key-value preferences: one JSON file, rewritten atomically on every
// change. Each value keeps its type, so a stored bool can be told from the
// text "NO" or from a number.
//
// Nothing is lost: a write that does not complete (full disk, quota, I/O
// error) is cancelled, the file stays as it was, the value in memory goes
// back to what the file holds, and writeFailed() says why. A file that cannot
// be read (not JSON, not UTF-8, not an object) is moved aside under a name
// that says so and is never overwritten; movedAsidePath() tells where.

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

namespace dulvo {

class DefaultsStore : public QObject {
    Q_OBJECT
public:
    enum class Type { Missing, Bool, Integer, Double, Text, Data, Array };

    explicit DefaultsStore(const QString &filePath, QObject *parent = nullptr);

    // The user's own store: defaults.json in the app config folder.
    static DefaultsStore &standard();
    // Points standard() at another file (tests); the next call re-reads it.
    static void setStandardPath(const QString &filePath);

    QString filePath() const { return m_path; }

    Type typeOf(const QString &key) const;
    bool contains(const QString &key) const { return typeOf(key) != Type::Missing; }

    // Each reader answers only for a value stored with its type.
    std::optional<bool> boolValue(const QString &key) const;
    std::optional<qint64> integer(const QString &key) const;
    std::optional<double> doubleValue(const QString &key) const;
    std::optional<QString> string(const QString &key) const;
    std::optional<QByteArray> data(const QString &key) const;
    std::optional<QJsonArray> array(const QString &key) const;

    // The stored value's JSON text, whatever its type; for an entry this
    // build cannot read (no known type), the entry as found. Empty when missing.
    QByteArray rawJson(const QString &key) const;

    // Every write goes to the file at once. False when the file could not be
    // written: the write is cancelled and the previous value stays.
    bool setBool(const QString &key, bool value);
    bool setInteger(const QString &key, qint64 value);
    bool setDouble(const QString &key, double value);
    bool setString(const QString &key, const QString &value);
    bool setData(const QString &key, const QByteArray &value);
    bool setArray(const QString &key, const QJsonArray &value);
    bool remove(const QString &key);

    // Where an unreadable file was moved at construction; empty when none was.
    QString movedAsidePath() const { return m_movedAside; }

    // Writes `bytes` to a new file beside the preferences file,
    // "<name>.unreadable-<date>-<time>.json" (with a counter when taken), for
    // a value that could not be read. Never overwrites a file. Returns its
    // path; empty when it could not be written (writeFailed() says why).
    QString keepAside(const QString &name, const QByteArray &bytes);

signals:
    void valueChanged(const QString &key);
    // A write was cancelled; `reason` is the system's description.
    void writeFailed(const QString &reason);

private:
    struct Entry {
        Type type = Type::Missing;
        QJsonValue value;
    };
    bool put(const QString &key, std::optional<Entry> entry);
    bool write(QString *error) const;
    void read();
    void moveAside();

    QString m_path;
    QHash<QString, Entry> m_values;
    QJsonObject m_foreign; // entries of a type this build does not know; written back as found
    QString m_movedAside;
};

} // namespace dulvo
