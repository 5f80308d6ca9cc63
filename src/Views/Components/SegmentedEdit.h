#pragma once

// The typing the date and time fields share: a read-only line of fixed-width
// numeric segments joined by a separator ("dd/MM/yyyy", "HH:mm"). A typed
// digit goes into the selected segment (a digit that cannot continue it
// starts it afresh); the right and left arrow keys select the next and the
// previous segment; a click selects the segment under the pointer; Tab
// enters at the first segment and Backtab at the last. Every other key is
// left to the parent widgets (Return to a dialog's default button, and so on).

#include "Views/Components/CheckedLineEdit.h"

#include <QString>

#include <vector>

namespace dulvo {

class SegmentedEdit : public CheckedLineEdit {
    Q_OBJECT
public:
    int currentSection() const { return m_section; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    struct Segment {
        int width; // digits shown
        int max;   // the largest value
    };
    SegmentedEdit(std::vector<Segment> segments, QChar separator, QWidget *parent);

    // A digit for the selected segment: take it with takeDigit() and apply it.
    virtual void enterDigit(int digit) = 0;
    // What segment `section` holds now.
    virtual int segmentValue(int section) const = 0;
    // Focus left the field, with no digits half typed any more.
    virtual void leftField() {}

    // The selected segment's digits with `digit` added; kept as typed.
    QString takeDigit(int digit);
    QString typed() const { return m_typed; }
    void selectSection(int section);
    // Shows the segments (the selected one as typed) and selects the current one.
    void showText();

    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int start(int section) const;
    int lastSection() const { return int(m_segments.size()) - 1; }

    std::vector<Segment> m_segments;
    QChar m_separator;
    int m_section = 0;
    QString m_typed; // digits typed into the selected segment since it was selected
};

} // namespace dulvo
