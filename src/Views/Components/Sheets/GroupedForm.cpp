/*
 * Appends titled form sections to a vertical layout: an optional title, a framed box and an
 * optional footnote. The caller adds its rows through the form pointer in the returned
 * GroupedSection; the widgets belong to the column's parent widget.
 */
#include "Views/Components/Sheets/GroupedForm.h"

#include "Views/Style/Style.h"

#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace dulvo {

// Returned without a parent, so the caller must give it one or add it to a layout. The text is 85%
// of the default size: 10 pt becomes 8.5 pt.
QLabel *secondaryLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    label->setFont(f);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

GroupedSection addGroupedSection(QVBoxLayout *column, const QString &title, const QString &footer)
{
    QWidget *parent = column->parentWidget();
    if (!title.isEmpty()) {
        auto *header = new QLabel(title, parent);
        header->setTextFormat(Qt::PlainText);
        QFont f = header->font();
        f.setWeight(QFont::DemiBold);
        header->setFont(f);
        header->setForegroundRole(QPalette::PlaceholderText);
        // The first item in the column needs no gap above it; later titles get 12, the same as the
        // spacing before an untitled section.
        header->setContentsMargins(8, column->count() == 0 ? 0 : 12, 0, 2);
        column->addWidget(header);
    } else if (column->count() > 0) {
        column->addSpacing(12);
    }

    GroupedSection section;
    section.box = new QFrame(parent);
    viewstyle::makeGroupedSection(section.box);
    section.form = new QFormLayout(section.box);
    section.form->setContentsMargins(14, 10, 14, 10);
    section.form->setHorizontalSpacing(24);
    section.form->setVerticalSpacing(10);
    section.form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    section.form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    section.form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    column->addWidget(section.box);

    if (!footer.isEmpty()) {
        QLabel *note = secondaryLabel(footer);
        note->setParent(parent);
        note->setWordWrap(true);
        note->setContentsMargins(8, 4, 8, 0);
        column->addWidget(note);
    }
    return section;
}

} // namespace dulvo
