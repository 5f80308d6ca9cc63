/*
 * Stacks a row of figure cards over a host widget holding the filter controls, with a divider
 * after each. Every control reaches the bar through the private addToBar(), which moves it into
 * the host widget and then into whichever layout the host has. That layout starts as a horizontal
 * row and can be swapped for a flowing one only while it is empty, so setFlowing() has to come
 * before the first control.
 */
#include "Views/Components/Lists/ListHeader.h"

#include "Views/Components/Sheets/FlowLayout.h"
#include "Views/Components/Lists/StatCard.h"
#include "Views/Style/Style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace dulvo {

ListHeader::ListHeader(QWidget *parent)
    : QWidget(parent), m_figures(new QHBoxLayout), m_barHost(new QWidget(this)), m_bar(new QHBoxLayout(m_barHost))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_figures->setContentsMargins(16, 14, 16, 14);
    m_figures->setSpacing(24);
    column->addLayout(m_figures);
    column->addWidget(viewstyle::divider(this));
    m_bar->setContentsMargins(16, 8, 16, 8);
    m_bar->setSpacing(12);
    column->addWidget(m_barHost);
    column->addWidget(viewstyle::divider(this));
}

void ListHeader::setFlowing()
{
    // With an item already in the bar the call does nothing: deleting the layout would leave that
    // item's widget without one.
    if (m_bar->count() > 0)
        return;
    // A widget holds one layout at a time, so the old row must go before the new layout is set on
    // the same host.
    delete m_bar;
    m_bar = new FlowLayout(12, 8, m_barHost);
    m_bar->setContentsMargins(16, 8, 16, 8);
}

void ListHeader::addToBar(QWidget *widget, int stretch)
{
    widget->setParent(m_barHost);
    // Only the row knows stretch factors; a flowing bar drops `stretch`, so the search field's 1
    // has no effect there.
    if (auto *row = qobject_cast<QHBoxLayout *>(m_bar))
        row->addWidget(widget, stretch);
    else
        m_bar->addWidget(widget);
}

StatCard *ListHeader::addFigure(const QString &title)
{
    auto *card = new StatCard(title, QString(), QString(), QColor(), this);
    m_figures->addWidget(card, 1);
    return card;
}

QComboBox *ListHeader::addPicker(const QString &caption)
{
    // Made without a parent: addToBar() gives it one.
    auto *pairHost = new QWidget;
    auto *combo = new QComboBox(pairHost);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    combo->setAccessibleName(caption);
    QLabel *label = viewstyle::plainLabel(caption, pairHost);
    viewstyle::setTextColor(label, viewstyle::secondary(palette()));
    label->setBuddy(combo);
    auto *pair = new QHBoxLayout(pairHost);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(6);
    pair->addWidget(label);
    pair->addWidget(combo);
    addToBar(pairHost, 0);
    return combo;
}

QLineEdit *ListHeader::addSearchField()
{
    auto *field = new QLineEdit(this);
    field->setPlaceholderText(tr("Search\u2026"));
    field->setClearButtonEnabled(true);
    field->setAccessibleName(tr("Search"));
    addToBar(field, 1);
    return field;
}

QCheckBox *ListHeader::addSwitch(const QString &text)
{
    auto *box = new QCheckBox(text);
    addToBar(box, 0);
    return box;
}

void ListHeader::addToBar(QWidget *widget) { addToBar(widget, 0); }

void ListHeader::addStretch()
{
    // Does nothing in a flowing bar.
    if (auto *row = qobject_cast<QHBoxLayout *>(m_bar))
        row->addStretch(1);
}

} // namespace dulvo
