/*
 * Builds a header of two rows, figures above and a bar of controls below, each closed by a
 * divider. The add methods append to a row in the order they are called, so that order is the
 * order on screen. The widgets become children of the header, which deletes them, and the caller
 * fills and connects the pointers it gets back.
 */
#include "Views/Components/ListHeader.h"

#include "Views/Components/StatCard.h"
#include "Views/Style/Style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace dulvo {

ListHeader::ListHeader(QWidget *parent) : QWidget(parent), m_figures(new QHBoxLayout), m_bar(new QHBoxLayout)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_figures->setContentsMargins(16, 14, 16, 14);
    m_figures->setSpacing(24);
    // Both rows were created without a parent; adding them here gives them to the column.
    column->addLayout(m_figures);
    column->addWidget(viewstyle::divider(this));
    m_bar->setContentsMargins(16, 8, 16, 8);
    m_bar->setSpacing(12);
    column->addLayout(m_bar);
    column->addWidget(viewstyle::divider(this));
}

StatCard *ListHeader::addFigure(const QString &title)
{
    auto *card = new StatCard(title, QString(), QString(), QColor(), this);
    // Equal stretch lets the figures share the row's width.
    m_figures->addWidget(card, 1);
    return card;
}

QComboBox *ListHeader::addPicker(const QString &caption)
{
    auto *combo = new QComboBox(this);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    combo->setAccessibleName(caption);
    QLabel *label = viewstyle::plainLabel(caption, this);
    viewstyle::setTextColor(label, viewstyle::secondary(palette()));
    label->setBuddy(combo);
    auto *pair = new QHBoxLayout;
    pair->setSpacing(6);
    pair->addWidget(label);
    pair->addWidget(combo);
    m_bar->addLayout(pair);
    return combo;
}

QLineEdit *ListHeader::addSearchField()
{
    auto *field = new QLineEdit(this);
    field->setPlaceholderText(tr("Search\u2026"));
    field->setClearButtonEnabled(true);
    field->setAccessibleName(tr("Search"));
    // The only control added with a stretch, so it takes the width the others leave.
    m_bar->addWidget(field, 1);
    return field;
}

QCheckBox *ListHeader::addSwitch(const QString &text)
{
    auto *box = new QCheckBox(text, this);
    m_bar->addWidget(box);
    return box;
}

void ListHeader::addToBar(QWidget *widget)
{
    // From here on the header owns the widget.
    widget->setParent(this);
    m_bar->addWidget(widget);
}

void ListHeader::addStretch() { m_bar->addStretch(1); }

} // namespace dulvo
