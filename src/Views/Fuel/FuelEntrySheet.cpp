/*
 * Binds a form for one fill-up to a draft. Each widget is filled from the draft once, in build();
 * after that its change signal writes the new value back and calls refresh(), which brings the
 * price label and the footer up to date. The suggestions for grade and station come later from a
 * worker and reach only those two combo fields. save() hands the draft to FuelEntryService under
 * the error reporter, and the sheet closes only when that succeeds.
 */
#include "Views/Fuel/FuelEntrySheet.h"

#include "Services/Common/ValueBounds.h"
#include "Models/BackgroundStoreRead.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Models/UserError.h"
#include "Platform/Clock.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Common/TextRules.h"
#include "Services/Fuel/FuelEntryService.h"
#include "Services/Settings/AppSettings.h"
#include "Views/Components/Fields/AttachmentPicker.h"
#include "Views/Components/Fields/AutoAdvanceDateField.h"
#include "Views/Components/Fields/ComboField.h"
#include "Views/Components/Sheets/FormFooter.h"
#include "Views/Components/Sheets/FormSheet.h"
#include "Views/Components/Fields/MeasureFields.h"
#include "Views/Components/Fields/NumberFields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace dulvo {

namespace {

constexpr auto kSaveAction = "save fuel entry";

// The box is a child of the widget the column is laid out on, and the form belongs to the box, so
// Qt's object tree frees both. The caller keeps the returned form only to add rows, and the column
// must already sit on a widget.
QFormLayout *addSection(QVBoxLayout *column, const QString &title)
{
    auto *box = new QGroupBox(title, column->parentWidget());
    auto *form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(box);
    return form;
}

} // namespace

// A vehicle passed in wins; without one, an edited entry supplies its own. Members are initialised
// in the order they are declared, so m_vehicle must stay declared before m_draft, which reads it.
// With neither a vehicle nor an entry the draft is a default one and isValid() stays false.
FuelEntrySheet::FuelEntrySheet(ModelContext &ctx, AppSettings &settings, ErrorReporter &errors, Vehicle *vehicle,
                               FuelEntry *entry, QWidget *parent)
    : Sheet(parent), m_ctx(ctx), m_errors(errors),
      m_vehicle(vehicle ? vehicle : (entry ? entry->vehicle() : nullptr)), m_editing(entry),
      m_draft(entry ? FuelEntryDraft::forEntry(*entry)
                    : (m_vehicle ? FuelEntryDraft::forNewEntry(*m_vehicle, settings.defaultCurrency())
                                 : FuelEntryDraft()))
{
    setUpEditorSheet(this, titleText(), QSize(560, 560), m_draft, [this] { build(); });
    readSuggestions();
}

void FuelEntrySheet::readSuggestions()
{
    // Every fill-up of the store is read for them: on a worker, from the
    // store as saved (the window saves each change as it is made).
    m_suggestionsRead = new BackgroundStoreRead(m_ctx, this);
    // The callback uses m_fuelGrade and m_station, which are null until build() has run, so the
    // fields must exist before a result can arrive.
    m_suggestionsRead->start<FuelSuggestions>(&fuelSuggestionsOf, [this](std::optional<FuelSuggestions> made) {
        if (!made)
            return; // the store could not be read here: the fields offer nothing
        m_fuelGrade->setSuggestions(made->grades);
        m_station->setSuggestions(made->stations);
    });
}

void FuelEntrySheet::build()
{
    SheetFrame frame(this, titleText(), QMargins(20, 8, 20, 20));
    frame.scroll()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget *page = frame.page();
    QVBoxLayout *column = frame.column();
    column->setSpacing(12);

    // When
    QFormLayout *when = addSection(column, QStringLiteral("When"));
    m_date = new AutoAdvanceDateField(m_draft.date, page);
    m_date->setAccessibleName(QStringLiteral("Date"));
    when->addRow(QStringLiteral("Date"), m_date);
    m_mileage = new IntegerField(page);
    m_mileage->setMaximum(double(bounds::kMaxMileage));
    m_mileage->setRequired(true);
    m_mileage->setAccessibleName(QStringLiteral("Mileage"));
    m_mileage->setValue(m_draft.mileage);
    when->addRow(QStringLiteral("Mileage"), m_mileage);

    // Fuel
    QFormLayout *fuel = addSection(column, QStringLiteral("Fuel"));
    m_liters = new DecimalField(2, 2, page);
    m_liters->setMaximum(bounds::kMaxLitres);
    m_liters->setRequired(true);
    m_liters->setFrame(true);
    m_liters->setAccessibleName(QStringLiteral("Litres (L)"));
    m_liters->setValue(Decimal::fromDouble(m_draft.liters).value_or(Decimal()));
    fuel->addRow(QStringLiteral("Litres (L)"), m_liters);
    auto *costRow = new QWidget(page);
    auto *costLayout = new QHBoxLayout(costRow);
    costLayout->setContentsMargins(0, 0, 0, 0);
    costLayout->setSpacing(6);
    m_cost = new AmountField(costRow);
    m_cost->setRequired(true);
    m_cost->setAccessibleName(QStringLiteral("Cost"));
    m_cost->setCurrency(m_draft.currency); // first: the value shows in its digits
    m_cost->setValue(m_draft.cost);
    m_currency = new QComboBox(costRow);
    m_currency->addItems(AppSettings::currencyCodes());
    // A code from a restored or received entry stays what it is until the
    // user picks an offered one.
    if (m_currency->findText(m_draft.currency) < 0)
        m_currency->addItem(m_draft.currency);
    // The index is found by now, since a code the list lacks has just been added to it.
    m_currency->setCurrentIndex(m_currency->findText(m_draft.currency));
    m_currency->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_currency->setAccessibleName(QStringLiteral("Currency"));
    costLayout->addWidget(m_cost, 1);
    costLayout->addWidget(m_currency);
    fuel->addRow(QStringLiteral("Cost"), costRow);
    m_pricePerLiter = new QLabel(page);
    m_pricePerLiter->setTextFormat(Qt::PlainText);
    m_pricePerLiter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fuel->addRow(QStringLiteral("Price / L"), m_pricePerLiter);
    // Opens without suggestions, as the station field does; readSuggestions() hands them over when
    // the worker is done.
    m_fuelGrade = new ComboField(m_draft.fuelGrade, {}, QStringLiteral("E10, Diesel\u2026"), page);
    m_fuelGrade->setAccessibleName(QStringLiteral("Fuel grade"));
    fuel->addRow(QStringLiteral("Fuel grade"), m_fuelGrade);
    m_fullTank = new QCheckBox(QStringLiteral("Full tank"), page);
    m_fullTank->setChecked(m_draft.isFullTank);
    fuel->addRow(m_fullTank);

    // Where
    QFormLayout *where = addSection(column, QStringLiteral("Where"));
    m_station = new ComboField(m_draft.station, {}, QStringLiteral("Shell, Esso\u2026"), page);
    m_station->setAccessibleName(QStringLiteral("Station"));
    where->addRow(QStringLiteral("Station"), m_station);

    // Receipt
    QFormLayout *receipt = addSection(column, QStringLiteral("Receipt"));
    m_receipt = new AttachmentPicker(QStringLiteral("Attach receipt"), true, 60, page);
    m_receipt->setData(m_draft.receiptData);
    m_receipt->setErrorReporter(&m_errors);
    receipt->addRow(m_receipt);

    // The footer comes out of finish(), so its buttons, the watched fields and its signal can be
    // wired only after this call.
    m_footer = frame.finish(isNewEntry() ? QStringLiteral("Save") : QStringLiteral("Done"));
    m_cancel = m_footer->cancelButton();
    m_confirm = m_footer->confirmButton();
    m_footer->watch(m_date, QStringLiteral("Date"));
    m_footer->watch(m_mileage, QStringLiteral("Mileage"));
    m_footer->watch(m_liters, QStringLiteral("Litres (L)"));
    m_footer->watch(m_cost, QStringLiteral("Cost"));
    // For the two combo fields it is the inner line edit that is watched, since that holds the
    // typed text.
    m_footer->watch(m_fuelGrade->lineEdit(), QStringLiteral("Fuel grade"));
    m_footer->watch(m_station->lineEdit(), QStringLiteral("Station"));

    // The result of save() is not needed here: a failure leaves the sheet open as it is.
    connect(m_footer, &FormFooter::confirmed, this, [this] { save(); });
    // Every change brings the footer up to date.
    connect(m_date, &SegmentedDateEdit::dateChanged, this, [this](const QDateTime &d) {
        m_draft.date = d;
        refresh();
    });
    connect(m_mileage, &IntegerField::valueEdited, this, [this](qint64 v) {
        m_draft.mileage = v;
        refresh();
    });
    connect(m_liters, &DecimalField::valueEdited, this, [this](const Decimal &v) {
        m_draft.liters = v.toDouble();
        refresh();
    });
    connect(m_cost, &AmountField::valueEdited, this, [this](const Decimal &v) {
        m_draft.cost = v;
        refresh();
    });
    // activated comes only from a choice by the user, not from setCurrentIndex(). Code that sets
    // the index itself therefore leaves the draft's currency as it was.
    connect(m_currency, &QComboBox::activated, this, [this](int index) {
        m_draft.currency = m_currency->itemText(index);
        // The digits of an amount depend on its currency, so the cost field learns of the new one
        // before refresh() asks whether its content is acceptable.
        m_cost->setCurrency(m_draft.currency);
        refresh();
    });
    // refresh() asks both fields whether they are acceptable, so a change in that alone must run
    // it too. Otherwise the price label could go on showing a figure for a refused field.
    connect(m_liters, &CheckedLineEdit::problemChanged, this, [this] { refresh(); });
    connect(m_cost, &CheckedLineEdit::problemChanged, this, [this] { refresh(); });
    connect(m_fuelGrade, &ComboField::textChanged, this, [this](const QString &t) {
        m_draft.fuelGrade = t;
        refresh();
    });
    connect(m_station, &ComboField::textChanged, this, [this](const QString &t) {
        m_draft.station = t;
        refresh();
    });
    connect(m_fullTank, &QCheckBox::toggled, this, [this](bool on) {
        m_draft.isFullTank = on;
        refresh();
    });
    connect(m_receipt, &AttachmentPicker::dataChanged, this, [this] {
        m_draft.receiptData = m_receipt->data();
        refresh();
    });

    // The connections above act on later changes only; the draft the sheet opens with needs this
    // first pass for its price and footer.
    refresh();
}

QString FuelEntrySheet::titleText() const
{
    return isNewEntry() ? QStringLiteral("New Fuel Entry") : QStringLiteral("Edit Fuel Entry");
}

bool FuelEntrySheet::isValid() const
{
    // The vehicle is part of the test because save() dereferences it. The fields are asked apart
    // from the draft, which holds values and not the state of the text typed. m_footer is set in
    // build(), so this may not be called earlier.
    return m_vehicle && m_footer->fieldsAcceptable() && m_draft.isValid();
}

void FuelEntrySheet::refresh()
{
    // A figure worked out from a refused field has no value.
    const bool figures = m_liters->isAcceptable() && m_cost->isAcceptable();
    m_pricePerLiter->setText(figures ? m_draft.pricePerLiter() : QStringLiteral("\u2014"));
    const std::optional<DraftProblem> problem = m_draft.problem();
    // A missing vehicle blocks saving without a message: if the draft itself has no problem, the
    // footer gets false and an empty text.
    m_footer->setDraftState(m_vehicle && !problem, problem ? problem->message : QString());
}

bool FuelEntrySheet::save()
{
    // Tested here as well as in the footer, since save() is public and can be called without the
    // button.
    if (!isValid())
        return false;
    // The lambda has finished when attempt() returns its result, so it can borrow everything by
    // reference. m_editing is passed on as it is, null for a new entry.
    if (!m_errors.attempt(QString::fromLatin1(kSaveAction),
                          [&] { FuelEntryService::save(m_ctx, *m_vehicle, m_editing, m_draft); }))
        return false;
    accept();
    return true;
}

} // namespace dulvo
