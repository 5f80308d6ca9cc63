#include "Services/Common/ValueBounds.h"

#include <algorithm>

namespace dulvo::bounds {

void Check::note(const QString &label, const QString &problem)
{
    if (m_problem.isEmpty() && !problem.isEmpty())
        m_problem = label + QStringLiteral(": ") + problem;
}

Check &Check::text(const char *label, const QString &v, qsizetype limit)
{
    if (m_problem.isEmpty() && v.size() > limit)
        note(QLatin1String(label), lengthProblem(v, limit));
    return *this;
}

// The label is made into text only for a value named: a check runs for
// every row an import reads.
Check &Check::texts(const char *label, const QStringList &v, qsizetype limit)
{
    if (m_problem.isEmpty() && std::any_of(v.begin(), v.end(), [limit](const QString &t) { return t.size() > limit; }))
        note(QLatin1String(label), lengthProblem(v, limit));
    return *this;
}

Check &Check::number(const char *label, double v, const Range &range)
{
    if (m_problem.isEmpty() && !range.contains(v))
        note(QLatin1String(label), rangeProblem(v, range));
    return *this;
}

namespace {

// An amount of whole digits and fraction digits that lies from zero to a
// range's whole high end, which takes in zero: within the range without
// making the ends as amounts (rangeProblem). Most amounts are.
bool plainlyWithin(const Decimal &v, const Range &range)
{
    long long coefficient = 0;
    int exponent = 0;
    return range.low <= 0 && v.toParts(coefficient, exponent) && exponent <= 0 && coefficient >= 0
           && coefficient <= (1LL << 53) && double(coefficient) <= range.high;
}

} // namespace

Check &Check::number(const char *label, const Decimal &v, const Range &range)
{
    if (m_problem.isEmpty() && !plainlyWithin(v, range))
        note(QLatin1String(label), rangeProblem(v, range));
    return *this;
}

Check &Check::number(const QString &label, double v, const Range &range)
{
    if (m_problem.isEmpty())
        note(label, rangeProblem(v, range));
    return *this;
}

} // namespace dulvo::bounds
