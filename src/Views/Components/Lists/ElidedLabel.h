#pragma once

// A one-line plain-text label that never asks for the width of its text: it
// shows as much as fits, cut with an ellipsis, and the whole text in its
// tooltip. For names that can be any length (a vehicle's make and model) in
// rows that must not widen the window. text() is always the whole text.

#include <QLabel>

namespace dulvo {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // Also sets the tooltip to the whole text.
    void setFullText(const QString &text);

    // The text as drawn at the current width.
    QString shownText() const;

    // Both read no more of the text than a line can show, so a text of any
    // length costs what a short one does.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace dulvo
