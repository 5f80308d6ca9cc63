#pragma once

// What the editor sheets share: the frame (an optional centred headline, a
// scrolling column for the grouped sections, then a divider and the sheet's
// FormFooter, which stays in view however small the sheet) and the fields
// several sheets offer alike. The sheet itself is a Sheet (Sheet.h).

#include "Models/Enums.h"
#include "Views/Components/Sheets/Sheet.h"

#include <QMargins>
#include <QString>

#include <type_traits>

class QComboBox;
class QDialog;
class QLabel;
class QScrollArea;
class QTextEdit;
class QVBoxLayout;
class QWidget;

namespace dulvo {

class FormFooter;
class NumberField;

// Whether an editor sheet offers a size grip; one that opens at its size and
// has none says so.
enum class SizeGrip { shown, none };

// How an editor sheet sets itself up: its window title (left as it is when
// `title` is empty), the size it opens at and its size grip; then `build`
// lays out its fields and shows its draft, and from there on what makes
// `draft` differ counts as a change (Sheet::watchDraft). A sheet that reads
// its draft from its fields passes, as `draft`, what reads it.
template <class Draft, class Build>
void setUpEditorSheet(Sheet *sheet, const QString &title, const QSize &preferred, const Draft &draft, Build build,
                      SizeGrip grip = SizeGrip::shown)
{
    if (!title.isEmpty())
        sheet->setWindowTitle(title);
    sheet->setPreferredSize(preferred);
    sheet->setSizeGripEnabled(grip == SizeGrip::shown);
    build();
    if constexpr (std::is_invocable_v<const Draft &>)
        sheet->setChangeCheck([draft, opened = draft()] { return !(draft() == opened); });
    else
        sheet->watchDraft(draft);
}

class SheetFrame {
public:
    // Lays the frame into `sheet`; an empty `heading` leaves the headline out.
    explicit SheetFrame(QDialog *sheet, const QString &heading = QString(),
                        const QMargins &columnMargins = QMargins(20, 8, 20, 20));

    // Where the sheet adds its sections.
    QVBoxLayout *column() const { return m_column; }
    // The headline; null without one.
    QLabel *headline() const { return m_headline; }
    QWidget *page() const { return m_page; }
    QScrollArea *scroll() const { return m_scroll; }

    // Closes the column and ends the sheet in a divider and a footer whose
    // confirm button reads `confirmText`.
    FormFooter *finish(const QString &confirmText);

private:
    QDialog *m_sheet;
    QVBoxLayout *m_outer;
    QLabel *m_headline = nullptr;
    QScrollArea *m_scroll;
    QWidget *m_page;
    QVBoxLayout *m_column;
};

// The offered currency codes (each code the item's data); a code of the
// record's own that is not offered stays in the list, shown, so editing never
// changes it silently and the picker is never blank.
QComboBox *currencyCombo(const QString &current, QWidget *parent);
// Chooses `code` in such a picker, added to it when it is not offered.
void showCurrency(QComboBox *combo, const QString &code);

// `amount` takes the symbol and code of the currency chosen in `currency`
// ("£1,234.50"), now and whenever the choice changes.
void followCurrency(NumberField *amount, QComboBox *currency);

// `field` stretched, then `trailing` (a unit, a currency) at its size.
QWidget *fieldWithTrailing(QWidget *parent, QWidget *field, QWidget *trailing);

// A plain-text box `minLines` to `maxLines` high; Tab moves on.
QTextEdit *plainTextBox(int minLines, int maxLines, const QString &accessibleName, QWidget *parent);
// The same without a frame, with `title` as its placeholder: the notes of a sheet.
QTextEdit *notesBox(int minLines, int maxLines, const QString &title, QWidget *parent);

// Pickers over every case of an enumeration, the case as item data, showing
// `current`, named for the field they fill ("Category", "Priority", "Unit",
// "Performed by").
QComboBox *categoryCombo(MaintenanceCategory current, QWidget *parent);
QComboBox *categoryCombo(InventoryCategory current, QWidget *parent);
QComboBox *priorityCombo(ShoppingPriority current, QWidget *parent);
QComboBox *unitCombo(InventoryUnit current, QWidget *parent);
QComboBox *performerCombo(PerformedBy current, QWidget *parent);

// How a unit is offered for choice: "Litre (L)".
QString unitChoiceText(InventoryUnit unit);

} // namespace dulvo
