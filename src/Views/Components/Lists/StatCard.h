#pragma once

// A figure card: a small upper-case caption above a large bold value, with an
// optional symbol before the caption. Cards placed side by side in a row
// share its width. The card draws no background of its own; callers place
// and space the row. Both texts are shown as given, as plain text.

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

namespace dulvo {

class StatCard : public QWidget {
    Q_OBJECT
public:
    // `symbol` is an icon provider name ("drop.fill"); empty for none. An
    // invalid `tint` keeps the symbol in the caption's colour.
    explicit StatCard(const QString &title, const QString &value = QString(),
                      const QString &symbol = QString(), const QColor &tint = QColor(),
                      QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString value() const { return m_value; }
    void setValue(const QString &value);
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    QColor tint() const { return m_tint; }
    void setTint(const QColor &tint);

    // The caption as shown: the title upper-cased.
    QString captionText() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshSymbol();
    void refreshColours();

    QString m_title;
    QString m_value;
    QString m_symbol;
    QColor m_tint;
    QLabel *m_icon;
    QLabel *m_caption;
    QLabel *m_valueLabel;
};

} // namespace dulvo
