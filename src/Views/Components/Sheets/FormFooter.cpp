#include "Views/Components/Sheets/FormFooter.h"

#include "Views/Components/Fields/CheckedLineEdit.h"
#include "Views/Style/Style.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace dulvo {

FormFooter::FormFooter(const QString &confirmText, QDialog *dialog)
    : QWidget(dialog)
    , m_buttons(new QDialogButtonBox(this))
    , m_problem(viewstyle::plainLabel(QString(), this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_problem->setForegroundRole(QPalette::WindowText);
    viewstyle::setTextColor(m_problem, viewstyle::problemText(palette()));
    // A long reason ("Date: The clocks skipped Saturday, 31 December 1994 in
    // Pacific/Kiritimati") wraps onto a second line rather than being cut.
    m_problem->setWordWrap(true);
    m_problem->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_problem, 1);

    m_cancel = m_buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    m_confirm = m_buttons->addButton(confirmText, QDialogButtonBox::AcceptRole);
    m_cancel->setAutoDefault(false);
    m_confirm->setDefault(true);
    viewstyle::makePrimary(m_confirm);
    row->addWidget(m_buttons, 0);

    connect(m_buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(m_buttons, &QDialogButtonBox::accepted, this, [this] {
        if (canConfirm())
            emit confirmed();
    });
    update();
}

void FormFooter::watch(CheckedLineEdit *field, const QString &name)
{
    m_watched.push_back({field, name});
    connect(field, &CheckedLineEdit::problemChanged, this, &FormFooter::update);
    connect(field, &QObject::destroyed, this, [this, field] {
        std::erase_if(m_watched, [field](const Watched &w) { return w.field == field; });
        update();
    });
    update();
}

void FormFooter::rename(CheckedLineEdit *field, const QString &name)
{
    for (Watched &w : m_watched)
        if (w.field == field)
            w.name = name;
    update();
}

void FormFooter::setDraftState(bool canSave, const QString &reason)
{
    m_draftCanSave = canSave;
    m_draftReason = canSave ? QString() : reason;
    // The field the reason names ("Quantity used: More than …") is framed.
    for (const Watched &w : m_watched) {
        const QString lead = w.name + QStringLiteral(": ");
        const bool named = !w.name.isEmpty() && m_draftReason.startsWith(lead);
        w.field->setRuleProblem(named ? m_draftReason.mid(lead.size()) : QString());
    }
    update();
}

bool FormFooter::takesPart(const CheckedLineEdit *field) const
{
    // Switched off: the user cannot change it, so it holds nothing back.
    if (!field->isEnabledTo(field->window()))
        return false;
    // Hidden by the sheet, itself or a row or section around it; a widget
    // just added and not yet shown by its layout still counts.
    for (const QWidget *w = field; w && !w->isWindow(); w = w->parentWidget())
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return false;
    return true;
}

bool FormFooter::fieldsAcceptable() const
{
    return std::all_of(m_watched.begin(), m_watched.end(),
                       [this](const Watched &w) { return w.field->isAcceptable() || !takesPart(w.field); });
}

bool FormFooter::canConfirm() const { return m_draftCanSave && fieldsAcceptable(); }

QString FormFooter::problem() const
{
    for (const Watched &w : m_watched)
        if (!w.field->isAcceptable() && takesPart(w.field))
            return w.name.isEmpty() ? w.field->problem() : tr("%1: %2").arg(w.name, w.field->problem());
    return m_draftCanSave ? QString() : m_draftReason;
}

void FormFooter::update()
{
    m_confirm->setEnabled(canConfirm());
    const QString text = problem();
    m_problem->setText(text);
    m_problem->setToolTip(text);
}

} // namespace dulvo
