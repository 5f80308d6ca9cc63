#include "Views/Components/Fields/TextField.h"

#include "Services/Common/ValueBounds.h"

namespace dulvo {

TextField::TextField(QWidget *parent) : TextField(QString(), parent) {}

TextField::TextField(const QString &text, QWidget *parent)
    : CheckedLineEdit(parent), m_limit(bounds::kShortText)
{
    // Typing, pasting, undo and the program's own setText all count.
    connect(this, &QLineEdit::textChanged, this, &TextField::check);
    setText(text);
    check();
}

void TextField::setLimit(qsizetype limit)
{
    m_limit = limit;
    check();
}

void TextField::check() { setProblem(bounds::lengthProblem(text(), m_limit)); }

} // namespace dulvo
