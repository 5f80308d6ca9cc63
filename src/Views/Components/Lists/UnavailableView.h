#pragma once

// The empty state of a list or a pane: a large muted symbol above a title,
// centred in the space the content would take ("No matches", "No history
// yet"); optionally a line of explanation below and the buttons that fill
// the list ("Add Item", "Import…"). Every empty state is one of these.

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace dulvo {

class UnavailableView : public QWidget {
    Q_OBJECT
public:
    UnavailableView(const QString &title, const QString &symbol, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString symbol() const { return m_symbol; }
    void setContent(const QString &title, const QString &symbol);

    // The explanation under the title, muted and wrapped; empty for none.
    QString message() const;
    void setMessage(const QString &text);

    // Adds a button below the text, centred in one row with the others. The
    // prominent one has the look of a primary button (viewstyle::makePrimary).
    enum class Prominence { prominent, regular };
    QPushButton *addButton(const QString &text, Prominence prominence = Prominence::regular);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    // The symbol is drawn when the view is first shown: most empty states
    // are made and never seen.
    void drawSymbol();
    bool m_symbolStale = true;

    QString m_title;
    QString m_symbol;
    QLabel *m_icon;
    QLabel *m_text;
    QLabel *m_message;
    QHBoxLayout *m_buttons;
};

} // namespace dulvo
