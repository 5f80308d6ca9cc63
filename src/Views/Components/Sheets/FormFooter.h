#pragma once

// The foot of an editor sheet. On the right, the dialog's buttons in the
// platform's order (QDialogButtonBox): Cancel rejects the dialog (as Escape
// does) and the confirm button is the default one (Return presses it). On
// the left, one line saying why the sheet cannot be confirmed: the first
// watched field that refuses its text ("Cost: Not a number …"), else the
// sheet's own reason. The confirm button is enabled only when no watched
// field refuses its text and the sheet says its draft can be saved. A field
// the sheet hides (a switched-off row) or disables takes no part; the
// sheet's next setDraftState after showing, hiding, enabling or disabling
// rows brings the line up to date. Each field is named by the label the
// user reads beside it; a reason too long for the line wraps.

#include "Services/Common/DraftProblem.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QDialog;
class QDialogButtonBox;
class QLabel;
class QPushButton;

namespace dulvo {

class CheckedLineEdit;

class FormFooter : public QWidget {
    Q_OBJECT
public:
    // Cancel and `confirmText` ("Save", "Done", "Log"...), placed in `dialog`'s
    // button order; Cancel is connected to QDialog::reject.
    FormFooter(const QString &confirmText, QDialog *dialog);

    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    QDialogButtonBox *buttonBox() const { return m_buttons; }
    QLabel *problemLabel() const { return m_problem; }

    // A field whose refusal blocks the confirm button; `name` leads its
    // reason in the line.
    void watch(CheckedLineEdit *field, const QString &name);
    // A watched field's row was relabelled: its reason is led by `name` now.
    void rename(CheckedLineEdit *field, const QString &name);
    // The sheet's own verdict on its draft and, when it cannot be saved, the
    // reason to show once no field refuses its text. A reason led by a
    // watched field's name ("Quantity used: Enter a quantity above zero")
    // frames that field until the verdict changes.
    void setDraftState(bool canSave, const QString &reason = QString());
    // The same from the draft's first broken rule (none: it can be saved).
    void setDraftState(const std::optional<DraftProblem> &problem)
    {
        setDraftState(!problem, problem ? problem->message : QString());
    }

    // No watched field that takes part refuses its text.
    bool fieldsAcceptable() const;
    // The confirm button may be pressed.
    bool canConfirm() const;
    // What the line says; empty when nothing blocks.
    QString problem() const;

signals:
    // The confirm button was pressed (or Return, while it is enabled).
    void confirmed();

private:
    void update();
    // Shown in the sheet (not in a hidden row or section).
    bool takesPart(const CheckedLineEdit *field) const;

    struct Watched {
        CheckedLineEdit *field;
        QString name;
    };
    std::vector<Watched> m_watched;
    QDialogButtonBox *m_buttons;
    QPushButton *m_confirm;
    QPushButton *m_cancel;
    QLabel *m_problem;
    bool m_draftCanSave = true;
    QString m_draftReason;
};

} // namespace dulvo
