#pragma once

// A one-line field whose text can be refused. Nothing typed or pasted is cut
// at a length, and a refused text stays exactly as typed; the field shows a
// red frame and its reason as a tool tip, and problemChanged tells the form,
// whose footer names the reason and keeps its confirm button disabled
// (FormFooter).
//
// A form's own rule can refuse what the field holds too ("Enter a quantity
// above zero", "More than the 3 pz in stock"): the footer gives the reason
// (FormFooter::setDraftState) and the field shows the same frame, while its
// text stays accepted as a text.
//
// Every field whose text can be refused derives from it (the number, text,
// date and time fields; a ComboField through its TextField): FormFooter::watch
// takes these only, so that each refusal is named by its field's label.

#include <QLineEdit>
#include <QString>

namespace dulvo {

class CheckedLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CheckedLineEdit(QWidget *parent = nullptr);

    // Empty while the text is accepted; otherwise one line saying why not.
    QString problem() const { return m_problem; }
    bool isAcceptable() const { return m_problem.isEmpty(); }

    // The colour of the frame of a refused field.
    static QColor problemColor();

    // Why the form's own rules refuse what the field holds; empty when they
    // do not. Frames the field as a refused text does.
    void setRuleProblem(const QString &problem);

signals:
    void problemChanged(const QString &problem);

protected:
    void setProblem(const QString &problem);

private:
    // The frame and tool tip of the refusal shown, the text's first.
    void showRefusal();

    QString m_problem;
    QString m_ruleProblem;
    QString m_shown;   // the refusal framed
    QString m_toolTip; // the field's own tool tip, back once accepted
};

} // namespace dulvo
