#pragma once

// The catalogue of car makes, their models and body colours that the vehicle
// form suggests while the user types. Read once from a JSON file shipped with
// the application:
//
//   { "makes": [ { "name": "Ford", "models": ["Fiesta", "Focus"] }, ... ],
//     "colours": ["Black", "Metallic Silver", ...] }
//
// All four keys are required; a missing key or a value of another type makes
// the whole file unreadable, and the catalogue is then empty. Other keys are
// ignored. Names are kept exactly as written.

#include <QList>
#include <QString>
#include <QStringList>

namespace dulvo {

struct CarMake {
    QString name;
    QStringList models; // in file order

    friend bool operator==(const CarMake &, const CarMake &) = default;
};

class CarDatabase {
public:
    // The copy shipped in the application's resources.
    static QString resourcePath() { return QStringLiteral(":/car_database.json"); }

    // Loads the file at once. When it cannot be read or decoded, writes the
    // one line "CarDatabase: failed to load car_database.json" to stderr and
    // stays empty.
    explicit CarDatabase(const QString &path = resourcePath());

    // The application's catalogue, loaded on first use from resourcePath().
    static CarDatabase &shared();

    // Makes, each make's models, and the colours are sorted by the collation
    // of the user's locale (Clock::locale()); equal names keep their file order.
    const QList<CarMake> &makes() const { return m_makes; }
    QStringList makeNames() const;
    const QStringList &colours() const { return m_colours; }

    // The models of the make whose name equals the typed text, ignoring case,
    // after the text is trimmed of spaces and tabs. The first such make in
    // sorted order answers; no match, or a blank text, gives an empty list.
    QStringList models(const QString &make) const;

private:
    bool load(const QString &path);

    QList<CarMake> m_makes;
    QStringList m_colours;
};

} // namespace dulvo
