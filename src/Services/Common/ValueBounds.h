#pragma once

// The editors' side of the bounds every stored field keeps
// (Models/FieldBounds.h: the table itself, which the store applies to every
// save and the archive and envelope readers to what they read). The drafts
// refuse a value outside them, naming the field as the form names it (Save
// stays off and says why); a few refuse more narrowly than the store (a
// vehicle's year up to two years from now, a reading by its kind and unit).
// A field takes text of any length and refuses it with its reason, never
// cutting it.

#include "Models/FieldBounds.h"

#include <QString>
#include <QStringList>

namespace dulvo::bounds {

// The first value of a draft beyond its bounds, for the editors: each call
// checks one field, named as the form names it; problem() is empty while
// all fit, else "Make: longer than 1,000 characters".
class Check {
public:
    Check &text(const char *label, const QString &v, qsizetype limit = kShortText);
    Check &texts(const char *label, const QStringList &v, qsizetype limit = kShortText);
    Check &number(const char *label, double v, const Range &range);
    Check &number(const char *label, const Decimal &v, const Range &range);
    // A field whose label follows the form's choices ("Pieces per pack").
    Check &number(const QString &label, double v, const Range &range);
    Check &mileage(const char *label, qint64 v) { return number(label, double(v), kMileage); }
    const QString &problem() const { return m_problem; }
    bool ok() const { return m_problem.isEmpty(); }

private:
    void note(const QString &label, const QString &problem);
    QString m_problem;
};

} // namespace dulvo::bounds
