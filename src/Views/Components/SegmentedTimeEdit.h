#pragma once

// A time-of-day field of two selectable parts, hours and minutes, shown as
// "HH:mm", typed the way the date field is: a digit goes into the selected
// part, which moves on to the minutes once the hours are complete (two
// digits, or one that no second digit could follow, such as "7"); a
// separator (':', '.', ' ') after a shorter hour moves on as well, and is
// swallowed right after an automatic move. The arrow keys select a part, a
// click selects the part under the pointer, and every other key is left to
// the parent widgets (Return to the dialog's default button).

#include "Views/Components/CheckedLineEdit.h"

#include <QTime>

namespace dulvo {

class SegmentedTimeEdit : public CheckedLineEdit {
    Q_OBJECT
public:
    enum Section { HourSection = 0, MinuteSection = 1 };

    explicit SegmentedTimeEdit(QWidget *parent = nullptr);

    // Whole minutes.
    QTime time() const { return QTime(m_hour, m_minute); }
    // Shows `time`; does not emit timeChanged.
    void setTime(const QTime &time);

    int currentSection() const { return m_section; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user changed the time.
    void timeChanged(const QTime &time);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void enterDigit(int digit);
    void selectSection(int section);
    void showText();

    int m_hour = 0;
    int m_minute = 0;
    int m_section = HourSection;
    QString m_typed;            // digits typed into the selected part since it was selected
    bool m_justAdvanced = false; // the last digit completed the hours and moved on
};

} // namespace dulvo
