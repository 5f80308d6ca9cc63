#pragma once

// One trusted workshop of the owner's garages book. Garages are preferences,
// not store records: the list lives in AppSettings under "settings.garages"
// as a JSON array of the objects that toJson() writes. A maintenance record
// refers to its garage only by `id`.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace dulvo {

struct Garage {
    // A new garage: fresh random identifier, empty texts, no services.
    Garage() : id(QUuid::createUuid()) {}

    QUuid id;
    QString name;
    QString street;
    QString borough;
    QString city;
    QString postCode;
    QString phone;
    QString email;
    QString website;
    QStringList services;

    // `name` trimmed, or "Untitled garage" when nothing is left.
    QString displayName() const;
    // Street, borough, city and post code, each trimmed, blanks dropped,
    // joined with ", ".
    QString addressLine() const;

    // Offered as one-tap suggestions by the garage editor, in this order.
    static const QStringList &suggestedServices();

    // Why the garage cannot be kept as it is ("garage “Kwik Fit”: Street:
    // longer than 1,000 characters"), as the backup archive's reader judges
    // a garage, id included: an identifier other than the nil one, each
    // text, and each service, at most bounds::kShortText characters. Empty
    // when it keeps it.
    QString problem() const;
    // Each value that breaks its bound, named as problem() names the first.
    QStringList problems() const;
    // How the value under a JSON key ("postCode") is named in messages: the
    // editor's label ("Post code").
    static QString label(const QString &key);

    // All ten keys, always; "id" in upper-case hyphenated form.
    QJsonObject toJson() const;
    // Needs a valid "id", other than the nil one (which names no garage, as
    // in a backup archive); an absent or null text is empty, an absent or
    // null "services" the empty list; a value of the wrong type fails.
    static std::optional<Garage> fromJson(const QJsonValue &value);

    friend bool operator==(const Garage &, const Garage &) = default;
};

size_t qHash(const Garage &garage, size_t seed = 0) noexcept;

// The stored form of a list: one compact JSON array.
QByteArray encodeGarages(const QList<Garage> &garages);

struct GarageListDecoding {
    QList<Garage> garages;     // the readable elements, in stored order
    bool isArray = false;      // the bytes hold a JSON array at all
    int unreadableCount = 0;   // elements that could not be read

    // Everything in the bytes made it into `garages`.
    bool complete() const { return isArray && unreadableCount == 0; }
};

// Reads each element on its own, so one bad element costs only itself.
GarageListDecoding decodeGarages(const QByteArray &bytes);

} // namespace dulvo
