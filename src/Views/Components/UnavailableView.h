#pragma once

// The empty state of a list: a large muted symbol above a title, centred in
// the space the list would take ("No matches", "No history yet").

#include <QString>
#include <QWidget>

class QLabel;

namespace dulvo {

class UnavailableView : public QWidget {
    Q_OBJECT
public:
    UnavailableView(const QString &title, const QString &symbol, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString symbol() const { return m_symbol; }
    void setContent(const QString &title, const QString &symbol);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    QString m_title;
    QString m_symbol;
    QLabel *m_icon;
    QLabel *m_text;
};

} // namespace dulvo
