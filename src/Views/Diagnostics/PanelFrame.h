#pragma once

// The diagnostics panels' card: a rounded frame around a layout, and the
// parts the cards of the diagnostics lists share (a header with a symbol,
// a borderless list, the "See more" toggle).

#include <QWidget>

class QLabel;
class QListView;
class QPushButton;

namespace dulvo {

// A panel card: the diagnostics panels' rounded frame around a layout.
class PanelFrame : public QWidget {
    Q_OBJECT
public:
    explicit PanelFrame(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

namespace panelparts {

// A row of `symbol` and `text` in the headline font; `textOut` receives the text label.
QWidget *headerLabel(const QString &symbol, const QString &text, QWidget *parent, QLabel **textOut = nullptr);
// A list of cards: no frame, no selection, a transparent background.
QListView *cardList(QWidget *parent);
// The toggle under a list, hidden until a list has more rows than it shows.
QPushButton *makeToggle(QWidget *parent);
// "Show latest 10" when `expanded`, otherwise `more`, with its chevron.
void setToggle(QPushButton *b, bool expanded, const QString &more);

} // namespace panelparts

} // namespace dulvo
