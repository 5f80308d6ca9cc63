#pragma once

// The typing the date and time fields share: a read-only line of fixed-width
// numeric segments joined by a separator ("dd/MM/yyyy", "HH:mm"), typed by
// the one rule of Services/Common/SegmentTyping.h: the field holds the value
// spelled whole ("14/9/2026", "10:30", "1030") by the longest tail of the
// keys typed in one run, from any segment; when no tail spells one, the keys
// edit the segments they were typed into (a digit goes into the selected
// segment, and the next segment is selected once it is complete). The field
// only hands it the keys, clicks and time stamps (the key events' own), and
// shows what it holds: the segments as typed, the selected one (or the whole
// text) selected. Ctrl+A selects the whole field, Left and Right a segment,
// Up and Down step the selected one, Backspace starts it afresh. A value
// pasted (Ctrl+V, Shift+Insert) is read as if typed whole in a run of its
// own, white space and line breaks at its ends aside; text that spells no
// whole value is refused with notAValue(), the segments left as they were.
// Every other key is left to the parent widgets (Return to a dialog's
// default button, and so on).

#include "Services/Common/SegmentTyping.h"
#include "Views/Components/Fields/CheckedLineEdit.h"

#include <QString>

#include <vector>

namespace dulvo {

class SegmentedEdit : public CheckedLineEdit {
    Q_OBJECT
public:
    // A longer gap between two key presses is a pause.
    static constexpr qint64 pauseMSecs = SegmentTyping::pauseMSecs;

    int currentSection() const { return m_typing.section(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // `separator` joins the segments of `format`, which start at `values`.
    SegmentedEdit(const SegmentFormat &format, std::vector<int> values, QChar separator, QWidget *parent);

    // The segments as they stand (as typed, refused or not).
    int segmentValue(int section) const { return m_typing.values()[std::size_t(section)]; }
    const std::vector<int> &segmentValues() const { return m_typing.values(); }
    // Replaces the segments' values (the program's value, a step): the
    // selected segment shows its value and a new run begins. Shows them.
    void setSegmentValues(std::vector<int> values);
    void selectSection(int section);

    // The segments changed by typing: judge them and take them.
    virtual void segmentsTyped() = 0;
    // Focus left the field.
    virtual void leftField() {}
    // Up (+1) or Down (-1) on the selected segment: the values it steps to.
    virtual std::vector<int> stepped(int section, int delta) const = 0;
    // Why pasted text that spells no whole value is refused.
    virtual QString notAValue() const = 0;

    // Shows the segments and selects the current one (or all of them).
    void showText();

    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The clipboard's text, read as if typed whole.
    void readPaste();
    int start(int section) const;
    int segmentWidth(int section) const;

    const SegmentFormat &m_format;
    SegmentTyping m_typing;
    QChar m_separator;
};

} // namespace dulvo
