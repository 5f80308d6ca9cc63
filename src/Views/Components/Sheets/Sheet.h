#pragma once

// The dialog every sheet is (editors, pickers, viewers). It opens at its
// preferred size where the screen has room and at the room there is
// otherwise, so its footer stays on screen while its sections scroll; it sets
// no minimum size of its own, so the window manager can make it as small as
// its layout allows. Unless the sheet chose a field itself, its first text
// field takes the focus. Escape, Cancel and closing the window close a sheet
// without changes at once; with changes they ask "Discard changes?" first
// (Discard, or Keep Editing, the default). Once it closes, the focus goes
// back to the widget that had it when the sheet opened (else the window
// the sheet opened over), and that window is made active again, even when
// the window manager hands the focus to nothing as the sheet goes.

#include <QDialog>
#include <QPointer>
#include <QSize>

#include <functional>

class QMessageBox;

namespace dulvo {

class Sheet : public QDialog {
    Q_OBJECT
public:
    explicit Sheet(QWidget *parent = nullptr);

    // The size the sheet opens at where the screen has room; without one,
    // its size hint.
    void setPreferredSize(const QSize &size) { m_preferred = size; }

    // What tells whether the sheet holds changes; without it there are none.
    // Text that a field of the sheet refuses counts as a change as well.
    void setChangeCheck(std::function<bool()> hasChanges) { m_hasChanges = std::move(hasChanges); }
    // Changes are what makes `draft` differ from its value now.
    template <class Draft> void watchDraft(const Draft &draft)
    {
        setChangeCheck([&draft, opened = draft] { return !(draft == opened); });
    }
    bool hasChanges() const;

    // Escape, Cancel and closing the window.
    void reject() override;
    void setVisible(bool visible) override;

    // The size a sheet over `over`'s window may take on that window's screen:
    // its available area less the frame the window manager draws.
    static QSize room(const QWidget *over);

private:
    void fitToScreen();
    void focusFirstField();
    void askToDiscard();
    void restoreFocus();

    QSize m_preferred;
    QPointer<QWidget> m_focusBefore;
    std::function<bool()> m_hasChanges;
    QPointer<QMessageBox> m_question;
    bool m_placed = false;
};

} // namespace dulvo
