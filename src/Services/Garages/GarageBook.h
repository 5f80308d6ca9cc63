#pragma once

// The rules of the garages book and of the garage editor's services, as
// plain functions over garage values. The book window and the editor call
// these; AppSettings stores the resulting list.

#include "Services/Garages/Garage.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace dulvo::garagebook {

// A new garage goes to the end.
QList<Garage> appended(QList<Garage> garages, const Garage &garage);
// The first garage with the same identifier is replaced in its place; without
// one nothing changes.
QList<Garage> replaced(QList<Garage> garages, const Garage &garage);
// Every garage with the identifier goes; the rest keep their order.
QList<Garage> removed(QList<Garage> garages, const QUuid &id);

// The first four services joined with " · ", then " · +N" for the rest.
QString servicesSummary(const QStringList &services);

// The built-in suggestions the garage does not offer yet (compared ignoring
// case), in suggestion order.
QStringList remainingSuggestions(const QStringList &services);
// A typed service, trimmed, appended unless already present in any case.
// Returns whether the field should be cleared (anything was typed).
bool addCustomService(QStringList &services, const QString &typed);
// Removes every entry equal to `service` ignoring case.
void removeService(QStringList &services, const QString &service);

} // namespace dulvo::garagebook
