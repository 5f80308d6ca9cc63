/*
 * Converts garages to and from JSON, words their display texts and checks their lengths. One table
 * ties each text member to its JSON key and its label; writing, reading, checking and labelling
 * all walk that table, while the identifier and the services are handled by hand beside it.
 * Reading is strict within one garage, where a value of the wrong type rejects the whole garage,
 * but tolerant across a list, where a rejected garage is only counted and the others are kept.
 */
#include "Services/Garages/Garage.h"

#include "Models/FieldBounds.h"
#include "Services/Common/TextRules.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace dulvo {

namespace {

// The eight text fields with their JSON keys and the editor's labels, in
// field order.
struct TextField {
    const char *key;
    // A pointer to member, so one loop can reach the same text in whichever garage it is applied
    // to.
    QString Garage::*member;
    const char *label;
};

// A text member needs a row here to be stored, read back, checked and labelled. The row order is
// also the order in which problems() reports. qHash() names its members separately and has to be
// kept in step.
constexpr TextField kTextFields[] = {
    {"name", &Garage::name, "Name"},             {"street", &Garage::street, "Street"},
    {"borough", &Garage::borough, "Borough"},    {"city", &Garage::city, "City"},
    {"postCode", &Garage::postCode, "Post code"}, {"phone", &Garage::phone, "Phone"},
    {"email", &Garage::email, "Email"},          {"website", &Garage::website, "Website"},
};

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Only the standard 36-character form, hexadecimal digits in either case.
std::optional<QUuid> parseUuid(const QString &text)
{
    // The shape is checked by hand because QUuid::fromString() also takes other spellings, such as
    // one in braces, and answers unreadable text with the nil identifier. The dashes sit at 8, 13,
    // 18 and 23, which leaves groups of 8, 4, 4, 4 and 12 digits.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != u'-' : !isHex(text[i]))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

} // namespace

QString Garage::displayName() const
{
    const QString trimmed = trimmedHorizontally(name, LineBreaks::trim);
    return trimmed.isEmpty() ? QStringLiteral("Untitled garage") : trimmed;
}

QString Garage::addressLine() const
{
    // Blank parts are skipped before joining, so no doubled comma appears: " 1 High St ", "",
    // "Leeds" and "LS1" give "1 High St, Leeds, LS1".
    QStringList parts;
    for (const QString *part : {&street, &borough, &city, &postCode}) {
        const QString trimmed = trimmedHorizontally(*part, LineBreaks::trim);
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    return parts.join(QStringLiteral(", "));
}

const QStringList &Garage::suggestedServices()
{
    static const QStringList list{
        QStringLiteral("Air conditioning"), QStringLiteral("Tyres"),
        QStringLiteral("Auto electrician"), QStringLiteral("MOT"),
        QStringLiteral("General service"),  QStringLiteral("Brakes"),
        QStringLiteral("Exhaust"),          QStringLiteral("Bodywork"),
        QStringLiteral("Diagnostics"),      QStringLiteral("Alignment"),
        QStringLiteral("Engine"),           QStringLiteral("Transmission"),
    };
    return list;
}

QJsonObject Garage::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper());
    for (const TextField &f : kTextFields)
        o.insert(QLatin1String(f.key), this->*f.member);
    o.insert(QStringLiteral("services"), QJsonArray::fromStringList(services));
    return o;
}

QString Garage::label(const QString &key)
{
    if (key == QLatin1String("id"))
        return QStringLiteral("Identifier");
    if (key == QLatin1String("services"))
        return QStringLiteral("Skills");
    for (const TextField &f : kTextFields)
        if (key == QLatin1String(f.key))
            return QLatin1String(f.label);
    // An unknown key comes back unchanged, so a message still names something.
    return key;
}

QStringList Garage::problems() const
{
    QStringList out;
    const auto add = [&](const char *key, const QString &why) {
        // Folding white space first keeps the message on one line. A name of more than 40
        // characters is then cut to 39 plus an ellipsis, 40 in all.
        QString shown = displayName().simplified();
        if (shown.size() > 40)
            shown = shown.left(39) + QChar(0x2026);
        // All three texts go into a single arg() call, which fills the places in one pass; with
        // chained calls a "%2" typed into a garage's name would itself be replaced.
        out.append(QStringLiteral("garage \u201C%1\u201D: %2: %3").arg(shown, label(QLatin1String(key)), why));
    };
    // Made by no editor: the nil identifier, which names no garage, comes
    // only from a file written elsewhere.
    if (id.isNull())
        add("id", QStringLiteral("the nil identifier names no garage"));
    for (const TextField &f : kTextFields)
        if (const QString why = bounds::lengthProblem(this->*f.member, bounds::kShortText); !why.isEmpty())
            add(f.key, why);
    if (const QString why = bounds::lengthProblem(services, bounds::kShortText); !why.isEmpty())
        add("services", why);
    return out;
}

QString Garage::problem() const
{
    // The order of problems() decides which one is named: the identifier, then the texts in table
    // order, then the services.
    const QStringList all = problems();
    return all.isEmpty() ? QString() : all.front();
}

std::optional<Garage> Garage::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();

    const QJsonValue id = o.value(QStringLiteral("id"));
    if (!id.isString())
        return std::nullopt;
    const std::optional<QUuid> uuid = parseUuid(id.toString());
    if (!uuid || uuid->isNull()) // the nil identifier names no garage, as in a backup
        return std::nullopt;

    // The constructor draws a random identifier, which the stored one must replace, or records
    // that refer to this garage would lose it.
    Garage g;
    g.id = *uuid;
    for (const TextField &f : kTextFields) {
        const QJsonValue v = o.value(QLatin1String(f.key));
        if (v.isUndefined() || v.isNull())
            continue;
        if (!v.isString())
            return std::nullopt;
        g.*f.member = v.toString();
    }

    const QJsonValue services = o.value(QStringLiteral("services"));
    if (!services.isUndefined() && !services.isNull()) {
        if (!services.isArray())
            return std::nullopt;
        for (const QJsonValue &s : services.toArray()) {
            if (!s.isString())
                return std::nullopt;
            g.services.append(s.toString());
        }
    }
    return g;
}

size_t qHash(const Garage &g, size_t seed) noexcept
{
    // Covers the same members that operator== compares, so equal garages hash alike. Each service
    // is mixed into the running seed, which makes the order of the services count, as it does for
    // equality.
    seed = qHashMulti(seed, g.id, g.name, g.street, g.borough, g.city, g.postCode, g.phone,
                      g.email, g.website, g.services.size());
    for (const QString &s : g.services)
        seed = qHashMulti(seed, s);
    return seed;
}

QByteArray encodeGarages(const QList<Garage> &garages)
{
    QJsonArray array;
    for (const Garage &g : garages)
        array.append(g.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

GarageListDecoding decodeGarages(const QByteArray &bytes)
{
    GarageListDecoding out;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Unreadable bytes and a document whose top level is an object both leave isArray false, which
    // tells them apart from a stored empty list.
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return out;
    out.isArray = true;
    for (const QJsonValue &element : doc.array()) {
        if (std::optional<Garage> g = Garage::fromJson(element))
            out.garages.append(std::move(*g));
        else
            ++out.unreadableCount;
    }
    return out;
}

} // namespace dulvo
