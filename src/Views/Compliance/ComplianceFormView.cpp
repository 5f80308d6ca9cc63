/*
 * Builds the compliance sheet's controls and keeps them in step with the draft. A change in a
 * control is written into m_draft, directly or through one of the set and step methods, and
 * refresh() then derives titles, prompts, visible rows and the footer's state from the draft
 * again. The set methods also bring their control up to date, so a call from outside ends in the
 * same state as the user's own change. save() passes the draft to ComplianceRecordService in one
 * attempt and closes the sheet only if that succeeds.
 */
#include "Views/Compliance/ComplianceFormView.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/IconProvider.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Common/TextRules.h"
#include "Services/Compliance/ComplianceRecordService.h"
#include "Views/Components/Sheets/FormFooter.h"
#include "Views/Components/Sheets/FormSheet.h"
#include "Views/Components/Fields/NumberFields.h"
#include "Views/Components/Fields/AttachmentPicker.h"
#include "Views/Components/Fields/AutoAdvanceDateField.h"
#include "Views/Components/Fields/TextField.h"
#include "Views/Style/Style.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace dulvo {

using namespace viewstyle;

namespace {

constexpr auto kSaveAction = "save compliance record";

// Appends a heading and a framed box to the column and returns the empty form inside the box, so
// the order of calls is the order on screen. The column must already be installed on a widget:
// parentWidget() is null before that, and it is used here without a check.
QFormLayout *addSection(QVBoxLayout *column, const QString &title)
{
    QWidget *page = column->parentWidget();
    QLabel *heading = plainLabel(title, page);
    heading->setFont(viewstyle::font(TextStyle::caption, QFont::DemiBold, page->font()));
    setTextColor(heading, secondary(page->palette()));
    heading->setContentsMargins(4, 14, 0, 4);
    column->addWidget(heading);
    auto *box = new QFrame(page);
    box->setFrameShape(QFrame::StyledPanel);
    // Without its own fill the frame would show the page's background, and the Base role would
    // have no effect.
    box->setAutoFillBackground(true);
    box->setBackgroundRole(QPalette::Base);
    auto *form = new QFormLayout(box);
    form->setContentsMargins(12, 8, 12, 8);
    // Fields take the full width left by the labels, so right-aligned values end at the same edge
    // in every row, whatever the platform's own form style does.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(box);
    return form;
}

TextField *trailingField(const QString &accessibleName, QWidget *parent)
{
    auto *field = new TextField(parent);
    field->setFrame(false);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setAccessibleName(accessibleName);
    return field;
}

} // namespace

// The stepper keeps no number. A click sends a direction, -1 or 1; the owner works out the new
// value and hands the text back through setText(). The range and step size that count are those
// the form gives to ComplianceRecordDraft::stepped().
ComplianceStepper::ComplianceStepper(qint64, qint64, qint64, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_text = plainLabel(QString(), this);
    m_down = new QToolButton(this);
    m_down->setText(QStringLiteral("\u2212"));
    // Gives assistive tools a word, where the button's text is only a sign.
    m_down->setAccessibleName(QStringLiteral("Decrement"));
    m_up = new QToolButton(this);
    m_up->setText(QStringLiteral("+"));
    m_up->setAccessibleName(QStringLiteral("Increment"));
    // The stretch takes the spare width, which pushes value and buttons to the trailing edge like
    // the other fields.
    row->addStretch(1);
    row->addWidget(m_text);
    row->addSpacing(8);
    row->addWidget(m_down);
    row->addWidget(m_up);
    connect(m_down, &QToolButton::clicked, this, [this] { emit stepped(-1); });
    connect(m_up, &QToolButton::clicked, this, [this] { emit stepped(1); });
}

void ComplianceStepper::setText(const QString &text) { m_text->setText(text); }
QString ComplianceStepper::text() const { return m_text->text(); }

// The draft is made in the initializer list because build() takes the controls' first values from
// it: from the record when one is given, otherwise a new one in the default currency. Vehicle,
// record and services are held by reference or bare pointer, so they must outlive the sheet.
ComplianceFormView::ComplianceFormView(ModelContext &ctx, NotificationCenter &center, ErrorReporter &errors,
                                       Vehicle &vehicle, ComplianceRecord *record,
                                       const QString &defaultCurrency, QWidget *parent)
    : Sheet(parent), m_ctx(ctx), m_center(center), m_errors(errors), m_vehicle(vehicle), m_editing(record),
      m_draft(record ? ComplianceRecordDraft::forRecord(*record) : ComplianceRecordDraft::forNewRecord(defaultCurrency))
{
    setUpEditorSheet(this, QString(), QSize(560, 560), m_draft, [this] { build(); });
}

// Works in a fixed order: create the controls and fill them from the draft, add the footer,
// connect the signals, then refresh once. Filling before connecting keeps the first values from
// being taken for edits. The steppers and the instalment preview have no text until that
// refresh().
void ComplianceFormView::build()
{
    SheetFrame frame(this, m_draft.title(isNewRecord()), QMargins(20, 6, 20, 20));
    m_headline = frame.headline();
    frame.scroll()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget *page = frame.page();
    QVBoxLayout *column = frame.column();

    // Type
    QFormLayout *typeForm = addSection(column, QStringLiteral("Type"));
    m_type = new QComboBox(page);
    // Each item carries its enum value as data. The lookups go through that value, so the order of
    // the list can change without touching them.
    for (ComplianceType t : allCases<ComplianceType>())
        m_type->addItem(IconProvider::icon(icon(t)), label(t), int(t));
    m_type->setAccessibleName(QStringLiteral("Type"));
    m_type->setCurrentIndex(m_type->findData(int(m_draft.type)));
    typeForm->addRow(QStringLiteral("Type"), m_type);

    // Provider
    QFormLayout *providerForm = addSection(column, QStringLiteral("Provider"));
    // The local keeps the TextField type for watch() below, since m_provider is declared as a
    // plain QLineEdit pointer. The reference field does the same.
    TextField *provider = trailingField(QStringLiteral("Provider"), page);
    m_provider = provider;
    m_provider->setText(m_draft.provider);
    providerForm->addRow(QStringLiteral("Provider"), m_provider);
    TextField *reference = trailingField(QStringLiteral("Reference"), page);
    m_reference = reference;
    m_reference->setText(m_draft.policyNumber);
    providerForm->addRow(QStringLiteral("Reference"), m_reference);

    // Validity
    QFormLayout *validity = addSection(column, QStringLiteral("Validity"));
    m_start = new AutoAdvanceDateField(m_draft.startDate, page);
    m_start->setAccessibleName(QStringLiteral("Start date"));
    validity->addRow(QStringLiteral("Start date"), m_start);
    m_expiry = new AutoAdvanceDateField(m_draft.expiryDate, page);
    m_expiry->setAccessibleName(QStringLiteral("Expiry date"));
    validity->addRow(QStringLiteral("Expiry date"), m_expiry);
    m_reminder = new ComplianceStepper(0, ComplianceRecordDraft::reminderDaysMax,
                                       ComplianceRecordDraft::reminderDaysStep, page);
    m_reminder->setAccessibleName(QStringLiteral("Reminder"));
    validity->addRow(QStringLiteral("Reminder"), m_reminder);

    // Cost
    m_costForm = addSection(column, QStringLiteral("Cost"));
    // Amount and currency share one form row, so the form knows this container and not m_cost.
    // Looking up the row's label therefore has to go through m_costRow.
    m_costRow = new QWidget(page);
    auto *costLayout = new QHBoxLayout(m_costRow);
    costLayout->setContentsMargins(0, 0, 0, 0);
    costLayout->setSpacing(6);
    m_cost = new AmountField(m_costRow);
    m_cost->setFrame(false);
    m_cost->setAccessibleName(QStringLiteral("Cost"));
    m_cost->setCurrency(m_draft.currency); // first: the value shows in its digits
    m_cost->setValue(m_draft.cost);
    // A code the list does not offer is shown and stays until the user picks another.
    m_currency = currencyCombo(m_draft.currency, m_costRow);
    costLayout->addWidget(m_cost, 1);
    costLayout->addWidget(m_currency);
    m_costForm->addRow(m_draft.costTitle(), m_costRow);
    m_schedule = new QComboBox(page);
    for (PaymentSchedule s : allCases<PaymentSchedule>())
        m_schedule->addItem(label(s), int(s));
    m_schedule->setAccessibleName(QStringLiteral("Payment schedule"));
    m_schedule->setCurrentIndex(m_schedule->findData(int(m_draft.paymentSchedule)));
    m_costForm->addRow(QStringLiteral("Payment schedule"), m_schedule);
    // This row and the two after it concern instalments. They are added once and stay in the form;
    // refresh() shows or hides them, which keeps their place and their values when the schedule
    // changes back and forth.
    m_installmentDay = new ComplianceStepper(ComplianceRecordDraft::installmentDayMin,
                                             ComplianceRecordDraft::installmentDayMax, 1, page);
    m_installmentDay->setAccessibleName(QStringLiteral("Charged on day"));
    m_costForm->addRow(QStringLiteral("Charged on day"), m_installmentDay);
    m_paymentReminder = new ComplianceStepper(0, ComplianceRecordDraft::paymentReminderDaysMax, 1, page);
    m_paymentReminder->setAccessibleName(QStringLiteral("Notify"));
    m_costForm->addRow(QStringLiteral("Notify"), m_paymentReminder);
    m_perInstalment = plainLabel(QString(), page);
    m_perInstalment->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_costForm->addRow(QStringLiteral("Per instalment"), m_perInstalment);

    // Notes
    QFormLayout *notesForm = addSection(column, QStringLiteral("Notes"));
    m_notes = new QPlainTextEdit(page);
    m_notes->setPlaceholderText(QStringLiteral("Notes"));
    m_notes->setPlainText(m_draft.notes);
    // Tab moves on to the next control, as in the other fields, instead of typing a tab into the
    // notes.
    m_notes->setTabChangesFocus(true);
    m_notes->setAccessibleName(QStringLiteral("Notes"));
    const int line = m_notes->fontMetrics().lineSpacing();
    // Room for three to six lines plus 12 pixels. With a line spacing of 16 that is 60 to 108
    // pixels; longer notes scroll inside the field.
    m_notes->setMinimumHeight(3 * line + 12);
    m_notes->setMaximumHeight(6 * line + 12);
    notesForm->addRow(m_notes);

    // Document
    QFormLayout *documentForm = addSection(column, QStringLiteral("Document"));
    m_document = new AttachmentPicker(QStringLiteral("Attach document"), true, 60, page);
    m_document->setData(m_draft.documentData);
    m_document->setErrorReporter(&m_errors);
    documentForm->addRow(m_document);

    // Must come before the first refresh(), which writes to the footer.
    m_footer = frame.finish(isNewRecord() ? QStringLiteral("Save") : QStringLiteral("Done"));
    m_cancel = m_footer->cancelButton();
    m_confirm = m_footer->confirmButton();
    m_footer->watch(provider, QStringLiteral("Provider"));
    m_footer->watch(reference, QStringLiteral("Reference"));
    m_footer->watch(m_start, QStringLiteral("Start date"));
    m_footer->watch(m_expiry, QStringLiteral("Expiry date"));
    // The cost is watched under the title it has now. That title can change with the draft, so
    // refresh() renames it.
    m_footer->watch(m_cost, m_draft.costTitle());

    connect(m_footer, &FormFooter::confirmed, this, [this] { save(); });
    // activated is sent only when the user picks an item, not by setCurrentIndex(). That is why
    // setType() can set the index without being called again; the same holds for currency and
    // schedule.
    connect(m_type, &QComboBox::activated, this,
            [this] { setType(static_cast<ComplianceType>(m_type->currentData().toInt())); });
    // Every change brings the footer up to date.
    connect(m_provider, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_draft.provider = t;
        refresh();
    });
    connect(m_reference, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_draft.policyNumber = t;
        refresh();
    });
    connect(m_start, &SegmentedDateEdit::dateChanged, this, [this](const QDateTime &d) { setStartDate(d); });
    connect(m_expiry, &SegmentedDateEdit::dateChanged, this, [this](const QDateTime &d) { setExpiryDate(d); });
    connect(m_reminder, &ComplianceStepper::stepped, this, &ComplianceFormView::stepReminderDays);
    // Whether the cost text is acceptable decides what the preview shows, so a change in that
    // needs a refresh of its own, apart from a new value.
    connect(m_cost, &CheckedLineEdit::problemChanged, this, [this] { refresh(); });
    connect(m_cost, &AmountField::valueEdited, this, [this](const Decimal &v) {
        m_draft.cost = v;
        refresh();
    });
    // The code is read from the item's data, not from the text the list displays.
    connect(m_currency, &QComboBox::activated, this,
            [this](int index) { setCurrency(m_currency->itemData(index).toString()); });
    connect(m_schedule, &QComboBox::activated, this,
            [this] { setPaymentSchedule(static_cast<PaymentSchedule>(m_schedule->currentData().toInt())); });
    connect(m_installmentDay, &ComplianceStepper::stepped, this, &ComplianceFormView::stepInstallmentDay);
    connect(m_paymentReminder, &ComplianceStepper::stepped, this, &ComplianceFormView::stepPaymentReminderDays);
    // textChanged is also sent for changes made by code, so this connection has to come after
    // setPlainText() above. The signal carries no text, hence the read from the editor.
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        m_draft.notes = m_notes->toPlainText();
        refresh();
    });
    connect(m_document, &AttachmentPicker::dataChanged, this, [this] {
        m_draft.documentData = m_document->data();
        refresh();
    });

    refresh();
}

void ComplianceFormView::setType(ComplianceType type)
{
    m_draft.type = type;
    // After a user's pick the index is already right; for a call from code this moves the combo
    // box along.
    m_type->setCurrentIndex(m_type->findData(int(type)));
    refresh();
}

void ComplianceFormView::setPaymentSchedule(PaymentSchedule schedule)
{
    m_draft.paymentSchedule = schedule;
    m_schedule->setCurrentIndex(m_schedule->findData(int(schedule)));
    refresh();
}

void ComplianceFormView::setCost(const Decimal &cost)
{
    m_draft.cost = cost;
    // The field is written as well as the draft. Typing does not pass through here: it updates the
    // draft straight from valueEdited, so the text is not rewritten under the cursor.
    m_cost->setValue(cost);
    refresh();
}

void ComplianceFormView::setCurrency(const QString &code)
{
    // Three places hold the code: the amount field, which shows its value in the currency's
    // digits, the draft, which is saved, and the combo box. They must change together.
    m_cost->setCurrency(code);
    m_draft.currency = code;
    showCurrency(m_currency, code);
    refresh();
}

void ComplianceFormView::setStartDate(const QDateTime &date)
{
    m_draft.startDate = date;
    // A change that began in the field comes back with the date it already holds and is not set on
    // it again. QDateTime compares moments, so the same moment given in another zone also counts
    // as equal.
    if (m_start->date() != date)
        m_start->setDate(date);
    refresh();
}

void ComplianceFormView::setExpiryDate(const QDateTime &date)
{
    m_draft.expiryDate = date;
    // Same guard as for the start date.
    if (m_expiry->date() != date)
        m_expiry->setDate(date);
    refresh();
}

void ComplianceFormView::stepReminderDays(int direction)
{
    // The direction is -1 or 1 from the buttons; the size of a step and the limits, from 0 up to
    // reminderDaysMax, are supplied here. The stepper's text follows in refresh().
    m_draft.reminderDays = ComplianceRecordDraft::stepped(m_draft.reminderDays, direction,
                                                          ComplianceRecordDraft::reminderDaysStep, 0,
                                                          ComplianceRecordDraft::reminderDaysMax);
    refresh();
}

void ComplianceFormView::stepInstallmentDay(int direction)
{
    // Moves one day at a time. The lower limit is installmentDayMin and not 0 as for the
    // reminders, because this is a day of the month and not a lead time.
    m_draft.installmentDayOfMonth = ComplianceRecordDraft::stepped(
        m_draft.installmentDayOfMonth, direction, 1, ComplianceRecordDraft::installmentDayMin,
        ComplianceRecordDraft::installmentDayMax);
    refresh();
}

void ComplianceFormView::stepPaymentReminderDays(int direction)
{
    m_draft.paymentReminderDays = ComplianceRecordDraft::stepped(m_draft.paymentReminderDays, direction, 1, 0,
                                                                 ComplianceRecordDraft::paymentReminderDaysMax);
    refresh();
}

// Nothing is written unless the draft is valid, the footer accepts its fields, and neither the
// vehicle nor the record being edited is deleted. m_editing is tested for null first, because a
// new record has none. False means the sheet is still open: a refusal by these checks returns
// without a report, while a failing save goes through attempt().
bool ComplianceFormView::save()
{
    // A record or vehicle deleted while the sheet was open is not written again.
    if (!m_draft.isValid() || !m_footer->fieldsAcceptable() || m_vehicle.isDeleted() || (m_editing && m_editing->isDeleted()))
        return false;
    // After a failure the store is back as it was; the form keeps what was typed.
    if (!m_errors.attempt(QString::fromLatin1(kSaveAction),
                          [&] { ComplianceRecordService::save(m_ctx, m_center, m_vehicle, m_editing, m_draft); }))
        return false;
    // Reached only after the save has gone through, so a sheet that closes this way has stored its
    // draft.
    accept();
    return true;
}

QString ComplianceFormView::costRowTitle() const
{
    // addRow() with a string makes the label itself, so it has to be looked up through the field
    // beside it.
    auto *label = qobject_cast<QLabel *>(m_costForm->labelForField(m_costRow));
    return label ? label->text() : QString();
}

bool ComplianceFormView::isRowShown(QWidget *field) const
{
    int row = -1;
    QFormLayout::ItemRole role;
    m_costForm->getWidgetPosition(field, &row, &role);
    // The row stays -1 for a widget that is not directly in the cost form, and such a widget
    // counts as shown, because refresh() hides rows in this form alone. That includes m_cost,
    // which sits inside m_costRow.
    return row < 0 || m_costForm->isRowVisible(row);
}

// Brings everything derived from the draft up to date and writes nothing back to the draft, so it
// can run after each change, however small. A new control whose look depends on the draft belongs
// here, not in a single setter.
void ComplianceFormView::refresh()
{
    setWindowTitle(m_draft.title(isNewRecord()));
    m_headline->setText(windowTitle());
    m_provider->setPlaceholderText(m_draft.providerPrompt());
    m_reference->setPlaceholderText(m_draft.referencePrompt());
    m_reminder->setText(ComplianceRecordDraft::daysBeforeText(m_draft.reminderDays));
    if (auto *label = qobject_cast<QLabel *>(m_costForm->labelForField(m_costRow)))
        label->setText(m_draft.costTitle());
    // The cost title appears in three places: the row's label, the accessible name and the footer.
    // Changing one alone would make them disagree.
    m_cost->setAccessibleName(m_draft.costTitle());
    m_footer->rename(m_cost, m_draft.costTitle());
    // Hidden rows still get their texts below, so they are right as soon as a schedule with
    // instalments is picked.
    const bool instalments = m_draft.showsInstalments();
    m_costForm->setRowVisible(m_installmentDay, instalments);
    m_costForm->setRowVisible(m_paymentReminder, instalments);
    m_costForm->setRowVisible(m_perInstalment, instalments);
    m_installmentDay->setText(ComplianceRecordDraft::chargedOnText(m_draft.installmentDayOfMonth));
    m_paymentReminder->setText(ComplianceRecordDraft::daysBeforeText(m_draft.paymentReminderDays));
    // Worked out from the cost: none while the cost refuses its text.
    m_perInstalment->setText(m_cost->isAcceptable() ? m_draft.paymentPreviewLabel() : QStringLiteral("\u2014"));
    // Passes on the draft's own problem, while the fields are watched by the footer separately.
    // save() checks both again.
    m_footer->setDraftState(m_draft.problem());
}

} // namespace dulvo
