#include "Services/Common/ValueBounds.h"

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

Check &Check::texts(const char *label, const QStringList &v, qsizetype limit)
{
    if (m_problem.isEmpty())
        note(QLatin1String(label), lengthProblem(v, limit));
    return *this;
}

Check &Check::number(const char *label, double v, const Range &range)
{
    if (m_problem.isEmpty())
        note(QLatin1String(label), rangeProblem(v, range));
    return *this;
}

Check &Check::number(const char *label, const Decimal &v, const Range &range)
{
    if (m_problem.isEmpty())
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
