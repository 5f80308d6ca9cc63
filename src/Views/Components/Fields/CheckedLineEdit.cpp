#include "Views/Components/Fields/CheckedLineEdit.h"

#include "Views/Style/Style.h"

#include <limits>

namespace dulvo {

CheckedLineEdit::CheckedLineEdit(QWidget *parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("checkedField"));
    // QLineEdit cuts a text at 32,767 characters by default; a checked
    // field takes all of it and refuses what is too long with its reason.
    setMaxLength(std::numeric_limits<int>::max());
}

QColor CheckedLineEdit::problemColor() { return viewstyle::problemRed(); }

void CheckedLineEdit::setProblem(const QString &problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    showRefusal();
    emit problemChanged(problem);
}

void CheckedLineEdit::setRuleProblem(const QString &problem)
{
    if (problem == m_ruleProblem)
        return;
    m_ruleProblem = problem;
    showRefusal();
}

void CheckedLineEdit::showRefusal()
{
    const QString shown = m_problem.isEmpty() ? m_ruleProblem : m_problem;
    if (shown == m_shown)
        return;
    if (m_shown.isEmpty())
        m_toolTip = toolTip();
    m_shown = shown;
    if (shown.isEmpty()) {
        setStyleSheet(QString());
        setToolTip(m_toolTip);
    } else {
        setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid %1; border-radius: 4px; padding: 1px 3px; }")
                          .arg(problemColor().name()));
        setToolTip(shown);
    }
    setAccessibleDescription(shown);
}

} // namespace dulvo
