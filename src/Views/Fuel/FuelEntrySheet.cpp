#include "Views/Fuel/FuelEntrySheet.h"

#include "Models/ModelContext.h"
#include "Models/Records.h"
#include "Models/UserError.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Common/TextRules.h"
#include "Services/Fuel/FuelEntrySaver.h"
#include "Services/Settings/AppSettings.h"
#include "Views/Components/AttachmentPicker.h"
#include "Views/Components/AutoAdvanceDateField.h"
#include "Views/Components/ComboField.h"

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

QFormLayout *addSection(QVBoxLayout *column, const QString &title)
{
    auto *box = new QGroupBox(title, column->parentWidget());
    auto *form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(box);
    return form;
}

QLineEdit *numberField(const QString &name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setAccessibleName(name);
    return field;
}

QString wholeNumberText(qint64 value)
{
    return formatLocaleDecimal(Decimal(static_cast<long long>(value)), 0, Clock::locale());
}

// What a two-place field keeps: the value rounded as it is shown.
Decimal twoPlaces(const Decimal &value) { return value.rounded(2); }

} // namespace

FuelEntrySheet::FuelEntrySheet(ModelContext &ctx, ErrorReporter &errors, Vehicle *vehicle, FuelEntry *entry,
                               QWidget *parent)
    : QDialog(parent), m_ctx(ctx), m_errors(errors),
      m_vehicle(vehicle ? vehicle : (entry ? entry->vehicle() : nullptr)), m_editing(entry),
      m_draft(entry ? FuelEntryDraft::forEntry(*entry)
                    : (m_vehicle ? FuelEntryDraft::forNewEntry(
                                       *m_vehicle, AppSettings::storedDefaultCurrency(DefaultsStore::standard()))
                                 : FuelEntryDraft()))
{
    setWindowTitle(titleText());
    setMinimumSize(560, 560);
    setSizeGripEnabled(true);

    auto *outer = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(scroll);
    auto *column = new QVBoxLayout(page);
    column->setSpacing(12);

    // When
    QFormLayout *when = addSection(column, QStringLiteral("When"));
    m_date = new AutoAdvanceDateField(m_draft.date, page);
    m_date->setAccessibleName(QStringLiteral("Date"));
    when->addRow(QStringLiteral("Date"), m_date);
    m_mileage = numberField(QStringLiteral("Mileage"), page);
    m_mileage->setText(wholeNumberText(m_draft.mileage));
    when->addRow(QStringLiteral("Mileage"), m_mileage);

    // Fuel
    QFormLayout *fuel = addSection(column, QStringLiteral("Fuel"));
    m_liters = numberField(QStringLiteral("Litres (L)"), page);
    const auto litres = Decimal::fromDouble(m_draft.liters);
    m_liters->setText(litres ? formatLocaleDecimal(*litres, 2, Clock::locale()) : QString());
    fuel->addRow(QStringLiteral("Litres (L)"), m_liters);
    auto *costRow = new QWidget(page);
    auto *costLayout = new QHBoxLayout(costRow);
    costLayout->setContentsMargins(0, 0, 0, 0);
    costLayout->setSpacing(6);
    m_cost = numberField(QStringLiteral("Cost"), costRow);
    m_cost->setText(formatLocaleDecimal(m_draft.cost, 2, Clock::locale()));
    m_currency = new QComboBox(costRow);
    m_currency->addItems(AppSettings::currencyCodes());
    // A code from a restored or received entry stays what it is until the
    // user picks an offered one.
    if (m_currency->findText(m_draft.currency) < 0)
        m_currency->addItem(m_draft.currency);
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
    m_fuelGrade = new ComboField(m_draft.fuelGrade, fuelGradeSuggestions(m_ctx), QStringLiteral("E10, Diesel\u2026"),
                                 page);
    m_fuelGrade->setAccessibleName(QStringLiteral("Fuel grade"));
    fuel->addRow(QStringLiteral("Fuel grade"), m_fuelGrade);
    m_fullTank = new QCheckBox(QStringLiteral("Full tank"), page);
    m_fullTank->setChecked(m_draft.isFullTank);
    fuel->addRow(m_fullTank);

    // Where
    QFormLayout *where = addSection(column, QStringLiteral("Where"));
    m_station = new ComboField(m_draft.station, stationSuggestions(m_ctx), QStringLiteral("Shell, Esso\u2026"), page);
    m_station->setAccessibleName(QStringLiteral("Station"));
    where->addRow(QStringLiteral("Station"), m_station);

    // Receipt
    QFormLayout *receipt = addSection(column, QStringLiteral("Receipt"));
    m_receipt = new AttachmentPicker(QStringLiteral("Attach receipt"), true, 60, page);
    m_receipt->setData(m_draft.receiptData);
    m_receipt->setErrorReporter(&m_errors);
    receipt->addRow(m_receipt);
    column->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    m_confirm = new QPushButton(isNewEntry() ? QStringLiteral("Save") : QStringLiteral("Done"), this);
    m_confirm->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    outer->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, [this] { save(); });
    connect(m_date, &SegmentedDateEdit::dateChanged, this, [this](const QDateTime &d) { m_draft.date = d; });
    connect(m_mileage, &QLineEdit::textEdited, this, [this](const QString &text) {
        const auto v = parseLocaleInteger(text, Clock::locale());
        m_mileageReads = v.has_value();
        if (v)
            m_draft.mileage = *v;
        refresh();
    });
    connect(m_mileage, &QLineEdit::editingFinished, this, [this] {
        if (m_mileageReads)
            m_mileage->setText(wholeNumberText(m_draft.mileage));
    });
    connect(m_liters, &QLineEdit::textEdited, this, [this](const QString &text) {
        const auto v = parseLocaleDecimal(text, Clock::locale());
        m_litersRead = v.has_value();
        if (v)
            m_draft.liters = twoPlaces(*v).toDouble();
        refresh();
    });
    connect(m_liters, &QLineEdit::editingFinished, this, [this] {
        if (!m_litersRead)
            return;
        if (const auto v = Decimal::fromDouble(m_draft.liters))
            m_liters->setText(formatLocaleDecimal(*v, 2, Clock::locale()));
    });
    connect(m_cost, &QLineEdit::textEdited, this, [this](const QString &text) {
        const auto v = parseLocaleDecimal(text, Clock::locale());
        m_costReads = v.has_value();
        if (v)
            m_draft.cost = twoPlaces(*v);
        refresh();
    });
    connect(m_cost, &QLineEdit::editingFinished, this, [this] {
        if (m_costReads)
            m_cost->setText(formatLocaleDecimal(m_draft.cost, 2, Clock::locale()));
    });
    connect(m_currency, &QComboBox::activated, this, [this](int index) {
        m_draft.currency = m_currency->itemText(index);
        refresh();
    });
    connect(m_fuelGrade, &ComboField::textChanged, this, [this](const QString &t) { m_draft.fuelGrade = t; });
    connect(m_station, &ComboField::textChanged, this, [this](const QString &t) { m_draft.station = t; });
    connect(m_fullTank, &QCheckBox::toggled, this, [this](bool on) { m_draft.isFullTank = on; });
    connect(m_receipt, &AttachmentPicker::dataChanged, this, [this] { m_draft.receiptData = m_receipt->data(); });

    refresh();
}

QString FuelEntrySheet::titleText() const
{
    return isNewEntry() ? QStringLiteral("New Fuel Entry") : QStringLiteral("Edit Fuel Entry");
}

bool FuelEntrySheet::canSave() const
{
    return m_vehicle && m_mileageReads && m_litersRead && m_costReads && m_draft.canSave();
}

void FuelEntrySheet::refresh()
{
    m_pricePerLiter->setText(m_draft.pricePerLiter());
    m_confirm->setEnabled(canSave());
}

bool FuelEntrySheet::save()
{
    if (!canSave())
        return false;
    try {
        FuelEntrySaver::save(m_ctx, *m_vehicle, m_editing, m_draft);
    } catch (const std::exception &error) {
        m_errors.report(QString::fromLatin1(kSaveAction), error);
        return false;
    }
    accept();
    return true;
}

} // namespace dulvo
