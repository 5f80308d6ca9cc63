/*
 * Applies edits to lists of garages and of service names. The garage functions work on a copy and
 * return it, so the caller's list changes only when the caller keeps the result; the two that add
 * or remove a service alter the caller's list directly. Service names are matched ignoring case.
 */
#include "Services/Garages/GarageBook.h"

#include "Services/Common/TextRules.h"

#include <algorithm>

namespace dulvo::garagebook {

namespace {
bool sameIgnoringCase(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
bool containsIgnoringCase(const QStringList &list, const QString &text)
{
    return std::any_of(list.begin(), list.end(), [&](const QString &s) { return sameIgnoringCase(s, text); });
}
} // namespace

QList<Garage> appended(QList<Garage> garages, const Garage &garage)
{
    garages.append(garage);
    return garages;
}

QList<Garage> replaced(QList<Garage> garages, const Garage &garage)
{
    for (Garage &g : garages) {
        if (g.id == garage.id) {
            g = garage;
            break;
        }
    }
    return garages;
}

QList<Garage> removed(QList<Garage> garages, const QUuid &id)
{
    garages.removeIf([&](const Garage &g) { return g.id == id; });
    return garages;
}

QString servicesSummary(const QStringList &services)
{
    const QString separator = QStringLiteral(" \u00B7 ");
    // Six services give the first four and then "+2"; four or fewer get no suffix.
    QString text = services.mid(0, 4).join(separator);
    if (services.size() > 4)
        text += separator + u'+' + QString::number(services.size() - 4);
    return text;
}

QStringList remainingSuggestions(const QStringList &services)
{
    QStringList out;
    for (const QString &s : Garage::suggestedServices())
        if (!containsIgnoringCase(services, s))
            out.append(s);
    return out;
}

bool addCustomService(QStringList &services, const QString &typed)
{
    const QString service = trimmedHorizontally(typed, LineBreaks::trim);
    if (service.isEmpty())
        return false;
    // A duplicate is not added but still returns true: typing "mot" beside "MOT" leaves the list
    // alone and lets the field be cleared.
    if (!containsIgnoringCase(services, service))
        services.append(service);
    return true;
}

void removeService(QStringList &services, const QString &service)
{
    services.removeIf([&](const QString &s) { return sameIgnoringCase(s, service); });
}


} // namespace dulvo::garagebook
