/*
 * Builds the common skeleton of an editor sheet and the ready-made fields that go into it. A sheet
 * constructs a SheetFrame, adds its sections to column(), then calls finish() once, which puts the
 * scroll area, divider and footer in place. The pickers keep their value as item data beside the
 * shown text, so selection and reading go by data and not by wording. Widgets are handed to Qt
 * parents, which delete them.
 */
#include "Views/Components/Sheets/FormSheet.h"

#include "Models/EnumLabels.h"
#include "Platform/IconProvider.h"
#include "Services/Settings/AppSettings.h"
#include "Views/Components/Sheets/FormFooter.h"
#include "Views/Components/Fields/NumberFields.h"
#include "Views/Style/Style.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

namespace dulvo {

SheetFrame::SheetFrame(QDialog *sheet, const QString &heading, const QMargins &columnMargins)
    : m_sheet(sheet), m_outer(new QVBoxLayout(sheet))
{
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    if (!heading.isEmpty()) {
        m_headline = viewstyle::plainLabel(heading, sheet);
        m_headline->setFont(viewstyle::font(viewstyle::TextStyle::headline, QFont::DemiBold, sheet->font()));
        m_headline->setAlignment(Qt::AlignCenter);
        m_headline->setContentsMargins(0, 10, 0, 6);
        m_outer->addWidget(m_headline);
    }
    // The scroll area is only created here; it joins the outer layout in finish(), below the
    // headline, which therefore does not scroll away.
    m_scroll = new QScrollArea(sheet);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_page = new QWidget(m_scroll);
    m_column = new QVBoxLayout(m_page);
    m_column->setContentsMargins(columnMargins);
    m_column->setSpacing(0);
}

FormFooter *SheetFrame::finish(const QString &confirmText)
{
    // The stretch has to come last: it takes up spare height below the sections, keeping them at
    // the top of a tall sheet.
    m_column->addStretch(1);
    // Handed over once the column is filled; the scroll area takes ownership of the page and sizes
    // it from its layout.
    m_scroll->setWidget(m_page);
    // The stretch factor gives extra height to the scroll area, so the divider and footer keep
    // their own height at the bottom.
    m_outer->addWidget(m_scroll, 1);
    m_outer->addWidget(viewstyle::divider(m_sheet));
    auto *footer = new FormFooter(confirmText, m_sheet);
    footer->setContentsMargins(16, 10, 16, 12);
    m_outer->addWidget(footer);
    return footer;
}

QComboBox *currencyCombo(const QString &current, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    for (const QString &code : AppSettings::currencyCodes())
        combo->addItem(code, code);
    // Runs after the offered codes are in, so `current` is appended only when it is not among
    // them.
    showCurrency(combo, current);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setAccessibleName(QStringLiteral("Currency"));
    return combo;
}

void showCurrency(QComboBox *combo, const QString &code)
{
    if (combo->findData(code) < 0)
        combo->addItem(code, code);
    // Looked up again because the code may just have been added, which gives it an index the first
    // search could not find.
    combo->setCurrentIndex(combo->findData(code));
}

void followCurrency(NumberField *amount, QComboBox *currency)
{
    // Set once by hand, since the signal reports only later changes and the combo already has its
    // choice.
    amount->setCurrency(currency->currentData().toString());
    // With `amount` as context object, the connection ends when either widget is destroyed, so the
    // lambda never uses a dangling pointer.
    QObject::connect(currency, &QComboBox::currentIndexChanged, amount,
                     [amount, currency] { amount->setCurrency(currency->currentData().toString()); });
}

QWidget *fieldWithTrailing(QWidget *parent, QWidget *field, QWidget *trailing)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Adding both widgets to the layout makes them children of `row`, whatever parent they had
    // before.
    layout->addWidget(field, 1);
    layout->addWidget(trailing);
    return row;
}

QTextEdit *plainTextBox(int minLines, int maxLines, const QString &accessibleName, QWidget *parent)
{
    auto *edit = new QTextEdit(parent);
    edit->setAcceptRichText(false);
    edit->setTabChangesFocus(true);
    edit->setAccessibleName(accessibleName);
    // Heights follow the font the box has now, plus 12 pixels: at a line spacing of 16, three
    // lines give 60. A later font change does not adjust them.
    const int line = edit->fontMetrics().lineSpacing();
    edit->setMinimumHeight(minLines * line + 12);
    edit->setMaximumHeight(maxLines * line + 12);
    return edit;
}

QTextEdit *notesBox(int minLines, int maxLines, const QString &title, QWidget *parent)
{
    QTextEdit *edit = plainTextBox(minLines, maxLines, title, parent);
    edit->setFrameShape(QFrame::NoFrame);
    edit->setPlaceholderText(title);
    return edit;
}

namespace {

// E is deduced from `current`, which then selects the matching overload when a caller passes an
// overloaded name such as `label` or `icon`. Without `iconName` the entries carry text alone.
template <class E>
QComboBox *casePicker(E current, const QString &accessibleName, QWidget *parent, QString (*text)(E),
                      QString (*iconName)(E) = nullptr)
{
    auto *combo = new QComboBox(parent);
    for (E value : allCases<E>()) {
        if (iconName)
            combo->addItem(IconProvider::icon(iconName(value)), text(value), int(value));
        else
            combo->addItem(text(value), int(value));
    }
    // Searches for an int because the items store their case as int. A value outside allCases()
    // gives -1, which leaves nothing selected.
    combo->setCurrentIndex(combo->findData(int(current)));
    combo->setAccessibleName(accessibleName);
    return combo;
}

// Any value other than garage reads as "DIY", so a further case would need its own text here.
QString performerText(PerformedBy by)
{
    return by == PerformedBy::garage ? QStringLiteral("Garage") : QStringLiteral("DIY");
}

} // namespace

QComboBox *categoryCombo(MaintenanceCategory current, QWidget *parent)
{
    return casePicker(current, QStringLiteral("Category"), parent, label, icon);
}

QComboBox *categoryCombo(InventoryCategory current, QWidget *parent)
{
    return casePicker(current, QStringLiteral("Category"), parent, label, icon);
}

QComboBox *priorityCombo(ShoppingPriority current, QWidget *parent)
{
    return casePicker(current, QStringLiteral("Priority"), parent, label);
}

QString unitChoiceText(InventoryUnit unit)
{
    return label(unit) + QStringLiteral(" (") + shortLabel(unit) + QLatin1Char(')');
}

QComboBox *unitCombo(InventoryUnit current, QWidget *parent)
{
    return casePicker(current, QStringLiteral("Unit"), parent, unitChoiceText);
}

QComboBox *performerCombo(PerformedBy current, QWidget *parent)
{
    return casePicker(current, QStringLiteral("Performed by"), parent, performerText);
}

} // namespace dulvo
