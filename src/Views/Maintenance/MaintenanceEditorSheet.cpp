/*
 * Edits one maintenance record or garage appointment on a draft, which reaches the store only in
 * save(). build() makes the controls and the footer, and connectFields() then lets each edit write
 * into the draft and call refresh(). refresh() goes the other way and derives from the draft the
 * titles, the rows shown, the subtotal button and the footer's state. What it leaves alone has its
 * own step, which must run first: rebuildJobs() for the job rows, refreshGarage() for the picker
 * and contact buttons, and refreshFromStore() for the suggestions and parts. All controls and the
 * footer must exist before the first refresh().
 */
#include "Views/Maintenance/MaintenanceEditorSheet.h"

#include "Models/BackgroundStoreRead.h"

#include "Services/Common/ValueBounds.h"
#include "Models/EnumLabels.h"
#include "Models/MaintenanceJobCatalog.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/IconProvider.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Common/TextRules.h"
#include "Services/Maintenance/MaintenanceRecordService.h"
#include "Views/Components/Sheets/FormFooter.h"
#include "Views/Components/Sheets/FormSheet.h"
#include "Views/Components/Fields/MeasureFields.h"
#include "Views/Components/Fields/SegmentedTimeEdit.h"
#include "Views/Components/Fields/AttachmentPicker.h"
#include "Views/Components/Fields/AutoAdvanceDateField.h"
#include "Views/Components/Fields/ComboField.h"
#include "Views/Components/Sheets/JobPickerView.h"
#include "Views/Components/Sheets/GarageDetailView.h"
#include "Views/Maintenance/GaragePicker.h"
#include "Views/Style/Style.h"
#include "Views/Maintenance/StagedPartsView.h"
#include "Views/Components/Sheets/GroupedForm.h"
#include "Views/Components/Fields/NumberFields.h"
#include "Views/Components/Fields/SegmentedPicker.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dulvo {

using namespace viewstyle;

namespace {

constexpr auto kSaveAction = "save maintenance record";

// A plain-text field that grows with its text from `minLines` to `maxLines`
// lines, then scrolls.
QTextEdit *growingTextEdit(int minLines, int maxLines, QWidget *parent)
{
    auto *edit = new QTextEdit(parent);
    // Pasted text loses its formatting, since only plain text is kept in the draft.
    edit->setAcceptRichText(false);
    // Tab moves on to the next field instead of being typed into the text.
    edit->setTabChangesFocus(true);
    edit->setFrameShape(QFrame::NoFrame);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto fit = [edit, minLines, maxLines] {
        const int line = edit->fontMetrics().lineSpacing();
        const int frame = 2 * edit->frameWidth() + int(2 * edit->document()->documentMargin());
        // The document's height includes its margin above and below. It is taken off so that the
        // limits count lines of text only, and comes back with the frame.
        const int content = int(std::ceil(edit->document()->size().height()
                                          - 2 * edit->document()->documentMargin()));
        // With lines of 16 pixels, a margin of 4, no frame and limits of 2 and 6, one line gives
        // 32 + 8 = 40, three give 48 + 8 = 56, and ten stop at 96 + 8 = 104 and scroll.
        const int height = std::clamp(content, minLines * line, maxLines * line) + frame;
        // Setting the height lays the text out again, which can bring this function back; an equal
        // height ends the round.
        if (edit->height() != height)
            edit->setFixedHeight(height);
    };
    // The editor is the context of the connection, so the captured pointer is not used after it is
    // gone.
    QObject::connect(edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                     edit, fit);
    // The signal only tells of changes, so the first height is set by hand.
    fit();
    return edit;
}

QString mileageUnitText(const Vehicle *vehicle)
{
    // Without a vehicle the unit falls back to miles.
    return unitSymbol(vehicle ? vehicle->mileageUnit() : MileageUnit::miles);
}

} // namespace

// The vehicle may be left out when a record is given, which then supplies its own. The draft comes
// from the record when there is one, otherwise from the vehicle with the default currency,
// otherwise it is empty, and then save() refuses for want of a vehicle. The draft's initialiser
// reads m_vehicle, so the class has to declare m_vehicle before m_draft.
MaintenanceEditorSheet::MaintenanceEditorSheet(ModelContext &ctx, AppSettings &settings,
                                               ErrorReporter &errors, Vehicle *vehicle,
                                               MaintenanceEvent *event, QWidget *parent)
    : Sheet(parent), m_ctx(ctx), m_settings(settings), m_errors(errors),
      m_vehicle(vehicle ? vehicle : (event ? event->vehicle() : nullptr)), m_editing(event),
      m_draft(event ? MaintenanceRecordDraft::forRecord(*event)
                    : (m_vehicle ? MaintenanceRecordDraft::forNewRecord(*m_vehicle, settings.defaultCurrency())
                                 : MaintenanceRecordDraft()))
{
    setUpEditorSheet(this, QString(), QSize(620, 720), m_draft, [this] { build(); });
}

void MaintenanceEditorSheet::build()
{
    SheetFrame frame(this, titleText(), QMargins(20, 8, 20, 20));
    m_headline = frame.headline();
    frame.scroll()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frame.page()->setObjectName(QStringLiteral("editorPage"));
    // The form comes before the footer because the footer is told below which of its fields to
    // watch, and each must exist by then.
    buildForm(frame.column());

    m_footer = frame.finish(isNewRecord() ? QStringLiteral("Save") : QStringLiteral("Done"));
    m_cancel = m_footer->cancelButton();
    m_confirm = m_footer->confirmButton();
    m_footer->watch(m_date, QStringLiteral("Date"));
    m_footer->watch(m_time, QStringLiteral("Time"));
    m_footer->watch(m_mileage, QStringLiteral("Mileage"));
    m_footer->watch(m_cost, QStringLiteral("Total cost"));
    m_footer->watch(m_laborHours, QStringLiteral("Labor hours"));
    // The name is read from the form row, so the two start out the same; refresh() later renames
    // both together.
    m_footer->watch(m_workshop->lineEdit(), workshopRowLabel());
    // A part's quantity is named with the part.
    const auto watchPart = [this](StagedUsageRow *row) {
        // A row without a usage behind it has nothing to name its quantity by and is not watched.
        if (const StagedUsage *usage = row->usage())
            m_footer->watch(row->quantityField(), MaintenanceRecordDraft::quantityLabel(*usage));
    };
    for (StagedUsageRow *row : m_parts->rows())
        watchPart(row);
    // The loop above covers the parts the draft came with, this one those staged later.
    connect(m_parts, &StagedPartsView::rowAdded, m_footer, watchPart);

    connect(m_footer, &FormFooter::confirmed, this, [this] { save(); });
    // Any change of the store while the sheet is open brings fresh suggestions and parts; what was
    // typed stays in the draft.
    connect(&m_ctx, &ModelContext::changed, this, &MaintenanceEditorSheet::refreshFromStore);
    connect(&m_settings, &AppSettings::settingsChanged, this, [this](const QString &key) {
        // The garages are the only setting followed while the sheet is open.
        if (key == SettingsKey::garages)
            refreshGarage();
    });

    // The footer has to be in place by now, since the calls below end in refresh(), which writes
    // to it.
    rebuildJobs();
    refreshFromStore();
    refresh();
}

MaintenanceEditorSheet::~MaintenanceEditorSheet() = default;

void MaintenanceEditorSheet::buildForm(QVBoxLayout *column)
{
    // The order of these calls is the order of the sections on the page. connectFields() comes
    // last because it reaches into all of them, and because the values filled in while building
    // then don't come back as edits.
    buildWhenSection(column);
    buildJobsSection(column);
    buildDescriptionSection(column);
    m_parts = new StagedPartsView(m_draft, m_vehicle, column->parentWidget());
    column->addWidget(m_parts);
    buildCostSection(column);
    buildNotesSection(column);
    buildReceiptSection(column);
    connectFields();
}

void MaintenanceEditorSheet::buildWhenSection(QVBoxLayout *column)
{
    GroupedSection when = addGroupedSection(column, QStringLiteral("When"));
    m_whenForm = when.form;
    m_status = new SegmentedPicker(when.box);
    m_status->setTitles({QStringLiteral("Completed and paid"), QStringLiteral("Garage appointment")});
    m_status->setAccessibleName(QStringLiteral("Type"));
    m_whenForm->addRow(QStringLiteral("Type"), m_status);
    m_date = new AutoAdvanceDateField(m_draft.date, when.box);
    m_date->setAccessibleName(QStringLiteral("Date"));
    m_whenForm->addRow(QStringLiteral("Date"), m_date);
    m_time = new SegmentedTimeEdit(when.box);
    // The draft's date is a moment, so it is moved to the app's time zone before its time of day
    // is taken: 12:30 UTC shows as 14:30 in a zone two hours ahead.
    m_time->setTime(m_draft.date.toTimeZone(Clock::timeZone()).time());
    m_time->setAccessibleName(QStringLiteral("Time"));
    m_time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_whenForm->addRow(QStringLiteral("Time"), m_time);
    // Under the time, when the clocks skip it that day: what is saved.
    m_timeNote = plainLabel(QString(), when.box);
    m_timeNote->setWordWrap(true);
    setTextColor(m_timeNote, secondary(palette()));
    m_whenForm->addRow(QString(), m_timeNote);
    // The number and its unit sit in one holder, as the form takes one widget for a row's field.
    // isRowShown() climbs from the field to this holder.
    m_mileageRow = new QWidget(when.box);
    auto *mileageLayout = new QHBoxLayout(m_mileageRow);
    mileageLayout->setContentsMargins(0, 0, 0, 0);
    mileageLayout->setSpacing(6);
    m_mileage = new IntegerField(m_mileageRow);
    m_mileage->setMaximum(double(bounds::kMaxMileage));
    m_mileage->setRequired(true);
    m_mileage->setValue(m_draft.mileage);
    m_mileage->setAccessibleName(QStringLiteral("Mileage"));
    m_mileageUnit = plainLabel(mileageUnitText(m_vehicle), m_mileageRow);
    setTextColor(m_mileageUnit, secondary(palette()));
    mileageLayout->addWidget(m_mileage, 1);
    mileageLayout->addWidget(m_mileageUnit);
    m_whenForm->addRow(QStringLiteral("Mileage"), m_mileageRow);
}

void MaintenanceEditorSheet::buildJobsSection(QVBoxLayout *column)
{
    GroupedSection jobs = addGroupedSection(column, QStringLiteral("Jobs"));
    m_jobsForm = jobs.form;
    m_jobsBox = new QWidget(jobs.box);
    auto *jobsColumn = new QVBoxLayout(m_jobsBox);
    jobsColumn->setContentsMargins(0, 0, 0, 0);
    jobsColumn->setSpacing(6);
    m_noJobs = plainLabel(QStringLiteral("No jobs selected"), m_jobsBox);
    m_noJobs->setFont(viewstyle::font(TextStyle::callout, QFont::Normal, font()));
    m_noJobs->setForegroundRole(QPalette::PlaceholderText);
    jobsColumn->addWidget(m_noJobs);
    // This inner layout holds the job rows and nothing else, so rebuildJobs() can empty it without
    // touching the "No jobs selected" text or the button below.
    m_jobRows = new QVBoxLayout;
    m_jobRows->setSpacing(4);
    jobsColumn->addLayout(m_jobRows);
    auto *addJobs = new QPushButton(IconProvider::icon(QStringLiteral("list.bullet.rectangle"), accent(palette())),
                                    QStringLiteral("Add jobs from catalog"), m_jobsBox);
    makeLink(addJobs);
    auto *addJobsRow = new QHBoxLayout;
    addJobsRow->addWidget(addJobs);
    addJobsRow->addStretch(1);
    jobsColumn->addLayout(addJobsRow);
    m_jobsForm->addRow(m_jobsBox);
    m_categoriesRow = new QWidget(jobs.box);
    // The icons become direct children of the row, which is how categoryIcons() finds them.
    m_categoryIcons = new QHBoxLayout(m_categoriesRow);
    m_categoryIcons->setContentsMargins(0, 0, 0, 0);
    m_categoryIcons->setSpacing(6);
    m_jobsForm->addRow(QStringLiteral("Categories"), m_categoriesRow);
    connect(addJobs, &QPushButton::clicked, this, [this] { openJobPicker(); });
}

void MaintenanceEditorSheet::buildDescriptionSection(QVBoxLayout *column)
{
    GroupedSection description = addGroupedSection(column, QStringLiteral("Additional description"));
    m_description = growingTextEdit(2, 6, description.box);
    // Filled before connectFields() runs, so this does not count as typing.
    m_description->setPlainText(m_draft.description);
    m_description->setAccessibleName(QStringLiteral("Additional description"));
    description.form->addRow(m_description);
}

void MaintenanceEditorSheet::buildCostSection(QVBoxLayout *column)
{
    GroupedSection cost = addGroupedSection(column, QStringLiteral("Cost"));
    m_costForm = cost.form;
    m_costRow = new QWidget(cost.box);
    auto *costLayout = new QHBoxLayout(m_costRow);
    costLayout->setContentsMargins(0, 0, 0, 0);
    costLayout->setSpacing(6);
    m_cost = new AmountField(m_costRow);
    m_cost->setAccessibleName(QStringLiteral("Total cost"));
    m_cost->setCurrency(m_draft.currency); // first: the value shows in its digits
    m_cost->setValue(m_draft.cost);
    m_currency = currencyCombo(m_draft.currency, m_costRow);
    costLayout->addWidget(m_cost, 1);
    costLayout->addWidget(m_currency);
    m_costForm->addRow(QStringLiteral("Total cost"), m_costRow);
    m_subtotalButton = new QPushButton(IconProvider::icon(QStringLiteral("plus.circle"), accent(palette())),
                                       QString(), cost.box);
    makeLink(m_subtotalButton);
    m_costForm->addRow(m_subtotalButton);
    m_laborHours = new QuantityField(2, cost.box);
    m_laborHours->setMaximum(bounds::kMaxLabourHours);
    m_laborHours->setFrame(true);
    m_laborHours->setValue(m_draft.laborHours);
    m_laborHours->setAccessibleName(QStringLiteral("Labor hours"));
    m_costForm->addRow(QStringLiteral("Labor hours"), m_laborHours);
    m_performer = new SegmentedPicker(cost.box);
    m_performer->setTitles({QStringLiteral("DIY"), QStringLiteral("Garage")});
    m_performer->setAccessibleName(QStringLiteral("Performed by"));
    m_costForm->addRow(QStringLiteral("Performed by"), m_performer);
    m_garagePicker = new GaragePicker(cost.box);
    // The holder and its stretch let the picker keep its own width. It is the holder that the form
    // knows as the row's field, so the row is shown and hidden through the picker's parent.
    auto *garageHolder = new QWidget(cost.box);
    auto *garageLayout = new QHBoxLayout(garageHolder);
    garageLayout->setContentsMargins(0, 0, 0, 0);
    garageLayout->addWidget(m_garagePicker);
    garageLayout->addStretch(1);
    m_costForm->addRow(QStringLiteral("Garage"), garageHolder);
    m_workshop = new ComboField(m_draft.workshopName, {}, QStringLiteral("Kwik Fit, Halfords Autocentre…"),
                                cost.box);
    m_workshop->setAccessibleName(QStringLiteral("Workshop"));
    m_costForm->addRow(QStringLiteral("Workshop"), m_workshop);
    m_quickContact = new GarageQuickContact(cost.box);
    // Added without a label, so the buttons span the whole row.
    m_costForm->addRow(m_quickContact);
}

void MaintenanceEditorSheet::buildNotesSection(QVBoxLayout *column)
{
    GroupedSection notes = addGroupedSection(column, QStringLiteral("Notes"));
    m_notes = growingTextEdit(3, 6, notes.box);
    m_notes->setPlaceholderText(QStringLiteral("Notes"));
    m_notes->setPlainText(m_draft.notes);
    m_notes->setAccessibleName(QStringLiteral("Notes"));
    notes.form->addRow(m_notes);
}

void MaintenanceEditorSheet::buildReceiptSection(QVBoxLayout *column)
{
    GroupedSection receipt = addGroupedSection(column, QStringLiteral("Receipt"));
    m_receipt = new AttachmentPicker(QStringLiteral("Attach receipt"), true, 60, receipt.box);
    m_receipt->setData(m_draft.receiptData);
    m_receipt->setErrorReporter(&m_errors);
    receipt.form->addRow(m_receipt);
}

// Every control writes into the draft at once, and the footer follows.
void MaintenanceEditorSheet::connectFields()
{
    connect(m_status, &SegmentedPicker::activated, this, [this](int index) {
        // The index follows the order of the titles: 0 is completed, 1 is an appointment.
        // refresh() maps it back the same way, so a change of the titles' order needs both.
        setStatus(index == 1 ? MaintenanceEventStatus::appointment : MaintenanceEventStatus::completed);
    });
    connect(m_date, &SegmentedDateEdit::dateChanged, this, [this](const QDateTime &value) {
        m_draft.date = value;
        refresh();
    });
    // The time sets the time of day of the date field's value, which the
    // draft takes (a time the clocks skip that day moved on by the gap, and
    // said under the field); the date field's typed parts, refused or not,
    // stay as typed.
    connect(m_time, &SegmentedTimeEdit::timeChanged, this, [this](const QTime &time) {
        // Only the hour and minute are passed on, so 14:30:45 becomes 14:30:00. The draft then
        // reads the date field back instead of combining the parts itself, because the field may
        // have moved the time.
        m_date->setTimeOfDay(QTime(time.hour(), time.minute()));
        m_draft.date = m_date->date();
        refresh();
    });
    connect(m_mileage, &IntegerField::valueEdited, this, [this](qint64 v) {
        m_draft.mileage = v;
        refresh();
    });
    connect(m_description, &QTextEdit::textChanged, this, [this] {
        m_draft.description = m_description->toPlainText();
        refresh();
    });
    // This handler copies nothing into the draft; it only redraws what depends on the parts, such
    // as the subtotal button.
    connect(m_parts, &StagedPartsView::changed, this, [this] { refresh(); });
    connect(m_cost, &AmountField::valueEdited, this, [this](const Decimal &v) {
        m_draft.cost = v;
        refresh();
    });
    // The subtotal button works from the cost: not while it refuses its text.
    connect(m_cost, &CheckedLineEdit::problemChanged, this, [this] { refresh(); });
    // activated is sent for the user's choice only, not when code changes the index.
    connect(m_currency, &QComboBox::activated, this, [this](int index) {
        // The currency code is kept as the item's data, so the visible text can differ from it.
        m_draft.currency = m_currency->itemData(index).toString();
        m_cost->setCurrency(m_draft.currency);
        // The parts' figures are brought up to date first, because refresh() asks the parts view
        // whether they are known. No exchange rate is applied to the cost here.
        m_parts->refreshFigures();
        refresh();
    });
    connect(m_subtotalButton, &QPushButton::clicked, this, &MaintenanceEditorSheet::addPartsSubtotalToCost);
    connect(m_laborHours, &QuantityField::valueEdited, this, [this](double v) {
        m_draft.laborHours = v;
        refresh();
    });
    connect(m_performer, &SegmentedPicker::activated, this, [this](int index) {
        // As with the type, the index follows the titles: 0 is DIY, 1 is the garage.
        m_draft.performedBy = index == 1 ? PerformedBy::garage : PerformedBy::diy;
        refresh();
    });
    connect(m_garagePicker, &GaragePicker::noneChosen, this, [this] {
        m_draft.unlinkGarage();
        // refresh() alone would not do: the picker's label and tick change only when
        // refreshGarage() hands it the draft's id.
        refreshGarage();
    });
    connect(m_garagePicker, &GaragePicker::garageChosen, this, [this](const Garage &g) {
        // The draft is linked first, because the workshop field is then filled from the draft's
        // name.
        m_draft.linkGarage(g);
        m_workshop->setText(m_draft.workshopName);
        refreshGarage();
    });
    connect(m_garagePicker, &GaragePicker::addGarageRequested, this, [this] { openNewGarageSheet(); });
    connect(m_workshop, &ComboField::textChanged, this, [this](const QString &text) {
        m_draft.workshopName = text;
        refresh();
    });
    connect(m_notes, &QTextEdit::textChanged, this, [this] {
        m_draft.notes = m_notes->toPlainText();
        refresh();
    });
    connect(m_receipt, &AttachmentPicker::dataChanged, this, [this] {
        m_draft.receiptData = m_receipt->data();
        refresh();
    });
}

QString MaintenanceEditorSheet::titleText() const
{
    // This depends on the draft's status, so switching the type while editing changes the title;
    // refresh() puts it in the window title and the headline.
    if (m_draft.isAppointment())
        return isNewRecord() ? QStringLiteral("New Garage Appointment") : QStringLiteral("Edit Appointment");
    return isNewRecord() ? QStringLiteral("New Maintenance") : QStringLiteral("Edit Maintenance");
}

QStringList MaintenanceEditorSheet::workshopSuggestions() const { return m_workshop->suggestions(); }

void MaintenanceEditorSheet::setStatus(MaintenanceEventStatus status)
{
    // Choosing the type already set changes nothing, so the draft's own status step is not run
    // again.
    if (status == m_draft.status)
        return;
    m_draft.setStatus(status);
    // The parts view is refreshed before refresh() reads its figures.
    m_parts->refresh();
    refresh();
}

void MaintenanceEditorSheet::appendJobs(const QStringList &jobs)
{
    // The job rows are not part of refresh(), so each change of the jobs rebuilds them first.
    m_draft.appendJobs(jobs);
    rebuildJobs();
    refresh();
}

void MaintenanceEditorSheet::removeJob(const QString &job)
{
    // This is called from the remove button of the very row that goes. It works because
    // rebuildJobs() deletes the rows later, once the button's click has ended, and because the
    // handler holds its own copy of the name.
    m_draft.removeJob(job);
    rebuildJobs();
    refresh();
}

void MaintenanceEditorSheet::addPartsSubtotalToCost()
{
    // Never added to the start of a refused cost's text.
    if (!m_cost->isAcceptable())
        return;
    m_draft.addPartsTotalToCost();
    // The draft was changed directly and not through the field, so the field has to be told its
    // new value.
    m_cost->setValue(m_draft.cost);
    refresh();
}

JobPickerView *MaintenanceEditorSheet::openJobPicker()
{
    // The history is the one from the last finished read of the store, and may still be empty just
    // after the sheet opens. The chosen jobs come back through the callback, since open() returns
    // at once.
    auto *picker = new JobPickerView(std::nullopt, jobHistory(),
                                     [this](const QStringList &jobs) { appendJobs(jobs); }, this);
    // The picker deletes itself on closing, so the returned pointer must not be used after that.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setWindowModality(Qt::WindowModal);
    picker->open();
    return picker;
}

GarageDetailView *MaintenanceEditorSheet::openNewGarageSheet()
{
    // Starts from an empty garage; the callback passes the finished one to addNewGarage(), which
    // stores and links it.
    auto *sheet = new GarageDetailView(Garage(), true, [this](const Garage &g) { addNewGarage(g); },
                                       {}, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    return sheet;
}

void MaintenanceEditorSheet::addNewGarage(const Garage &garage)
{
    QList<Garage> garages = m_settings.garages();
    garages.append(garage);
    // The garage goes into the settings at once and not with the record, so it stays there even if
    // this sheet is cancelled. It is stored before refreshGarage() runs, which looks the linked
    // garage up in that list; without it the picker would read "None".
    m_settings.setGarages(garages);
    m_draft.linkGarage(garage);
    m_workshop->setText(m_draft.workshopName);
    refreshGarage();
}

bool MaintenanceEditorSheet::save()
{
    // The fields are asked as well as the draft, since a text that a field refuses need not have
    // reached the draft. Saving then would store a value other than the one on screen.
    if (!m_vehicle || !m_draft.isValid() || !m_footer->fieldsAcceptable())
        return false;
    // After a failure the store is back as it was; the form keeps what was typed.
    if (!m_errors.attempt(QString::fromLatin1(kSaveAction),
                          [&] { MaintenanceRecordService::save(m_ctx, *m_vehicle, m_editing, m_draft); }))
        return false;
    // The sheet closes only after the record is stored; each earlier return leaves it open with
    // the draft as it was.
    accept();
    return true;
}

// ---- state to controls -------------------------------------------------------------------

QList<QLabel *> MaintenanceEditorSheet::jobLabels() const
{
    QList<QLabel *> out;
    // Walking the layout gives the labels in the order shown, and leaves out old rows that
    // rebuildJobs() has taken out but that are not deleted yet. The object name tells the job's
    // name from the label with its symbol.
    for (int i = 0; i < m_jobRows->count(); ++i)
        if (QWidget *row = m_jobRows->itemAt(i)->widget())
            if (auto *label = row->findChild<QLabel *>(QStringLiteral("jobName")))
                out << label;
    return out;
}

QList<QLabel *> MaintenanceEditorSheet::categoryIcons() const
{
    return m_categoriesRow->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
}

bool MaintenanceEditorSheet::isRowShown(QWidget *field) const
{
    // The field itself, or the holder it sits in.
    for (QWidget *w = field; w && w != this; w = w->parentWidget()) {
        for (QFormLayout *form : {m_whenForm, m_jobsForm, m_costForm}) {
            // getWidgetPosition() sets the row to -1 for a widget the form does not hold. A field
            // outside these three forms, such as the notes, ends with false.
            int row = -1;
            QFormLayout::ItemRole role;
            form->getWidgetPosition(w, &row, &role);
            if (row >= 0)
                return form->isRowVisible(row);
        }
    }
    return false;
}

QString MaintenanceEditorSheet::workshopRowLabel() const
{
    // The form returns null when the field has no label, which gives an empty name.
    auto *label = qobject_cast<QLabel *>(m_costForm->labelForField(m_workshop));
    return label ? label->text() : QString();
}

void MaintenanceEditorSheet::rebuildJobs()
{
    // takeAt() hands over the layout item but not its widget, so both have to be disposed of: the
    // item now, and the widget through deleteLater() because the click on one of its buttons may
    // still be running.
    while (QLayoutItem *item = m_jobRows->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const QColor tint = accent(palette());
    for (const QString &job : m_draft.selectedJobs) {
        auto *row = new QWidget(m_jobsBox);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        // A job the catalogue doesn't know gets the symbol of the "other" category.
        const MaintenanceCategory category =
            MaintenanceJobCatalog::categoryOf(job).value_or(MaintenanceCategory::other);
        auto *symbol = new QLabel(row);
        symbol->setPixmap(IconProvider::pixmap(icon(category), 16, tint, devicePixelRatioF()));
        QLabel *name = plainLabel(job, row);
        name->setObjectName(QStringLiteral("jobName"));
        auto *remove = new QToolButton(row);
        remove->setAutoRaise(true);
        remove->setIcon(IconProvider::icon(QStringLiteral("minus.circle.fill"), red()));
        remove->setIconSize(QSize(16, 16));
        remove->setToolTip(QStringLiteral("Remove"));
        // The button shows only an icon, so its accessible name includes the job; otherwise all
        // rows would read the same.
        remove->setAccessibleName(QStringLiteral("Remove ") + job);
        layout->addWidget(symbol);
        layout->addWidget(name, 1);
        layout->addWidget(remove);
        // The job is captured by copy, because the list it comes from changes as soon as it is
        // removed.
        connect(remove, &QToolButton::clicked, this, [this, job] { removeJob(job); });
        m_jobRows->addWidget(row);
    }
    m_noJobs->setVisible(m_draft.selectedJobs.isEmpty());

    while (QLayoutItem *item = m_categoryIcons->takeAt(0)) {
        // The stretch added at the end of the last build is an item without a widget, hence the
        // test.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const std::vector<MaintenanceCategory> categories =
        MaintenanceJobCatalog::categories(m_draft.selectedJobs);
    for (MaintenanceCategory c : categories) {
        auto *symbol = new QLabel(m_categoriesRow);
        symbol->setPixmap(IconProvider::pixmap(icon(c), 16, tint, devicePixelRatioF()));
        // The icons have no text, so the category's name goes into the tool tip and the accessible
        // name.
        symbol->setToolTip(label(c));
        symbol->setAccessibleName(label(c));
        m_categoryIcons->addWidget(symbol);
    }
    // The stretch keeps the icons together at the start of the row.
    m_categoryIcons->addStretch(1);
    m_jobsForm->setRowVisible(m_categoriesRow, !categories.empty());
}

void MaintenanceEditorSheet::refreshFromStore()
{
    // Every record of the store is read for them: on a worker, from the
    // store as saved (the window saves each change as it is made).
    if (!m_suggestionsRead)
        m_suggestionsRead = new BackgroundStoreRead(m_ctx, this);
    // This returns before the lists are read. The parts and the garage below are refreshed without
    // waiting, and the callback fills in the suggestions when they arrive.
    m_suggestionsRead->start<MaintenanceSuggestions>(
        &maintenanceSuggestionsOf, [this](std::optional<MaintenanceSuggestions> made) {
            if (!made)
                return; // the store could not be read here: the lists stay as they were
            m_workshop->setSuggestions(made->workshops);
            // Kept for the next time the job picker is opened.
            m_jobHistory = std::move(made->jobs);
        });
    m_parts->refresh();
    refreshGarage();
    refresh();
}

void MaintenanceEditorSheet::refreshGarage()
{
    const QList<Garage> &garages = m_settings.garages();
    // The list and the id are set one after the other, and the picker redraws itself at each.
    m_garagePicker->setGarages(garages);
    m_garagePicker->setGarageID(m_draft.garageID);
    // When no garage is found the buttons keep the former one, but refresh() then hides their row.
    if (const std::optional<Garage> g = m_draft.selectedGarage(garages))
        m_quickContact->setGarage(*g);
    refresh();
}

// Safe to repeat is not enough here: it must follow every change of the draft, because the
// controls below hold no state of their own beyond what it sets.
void MaintenanceEditorSheet::refresh()
{
    const bool appointment = m_draft.isAppointment();
    setWindowTitle(titleText());
    m_headline->setText(titleText());
    m_status->setCurrentIndex(appointment ? 1 : 0);
    // A completed record has no time row; its draft still carries a time within the date.
    m_whenForm->setRowVisible(m_time, appointment);
    // "The clocks go forward from 02:00 to 03:00 that day: saved as 03:30".
    QString timeNote;
    const Clock::LocalMoment &when = m_date->conversion();
    // The note needs an appointment, a time that the clocks skip and a time field that accepts its
    // text. While the text is refused there is no typed time to speak of.
    if (appointment && when.kind == Clock::LocalMoment::Kind::movedForward && m_time->isAcceptable()) {
        const QLocale locale = Clock::locale();
        // For a typed 02:30, skippedFrom is 02:00 and movedMs is 3,600,000, which gives the 03:00.
        // The draft already holds the moved time, so the last figure reads 03:30.
        timeNote = QStringLiteral("The clocks go forward from %1 to %2 that day: saved as %3")
                       .arg(locale.toString(when.skippedFrom, QLocale::ShortFormat),
                            locale.toString(when.skippedFrom.addMSecs(int(when.movedMs)), QLocale::ShortFormat),
                            locale.toString(m_draft.date.toTimeZone(Clock::timeZone()).time(), QLocale::ShortFormat));
    }
    m_timeNote->setText(timeNote);
    // The same note goes to the time field itself, so a screen reader gives it there.
    m_time->setAccessibleDescription(timeNote);
    m_whenForm->setRowVisible(m_timeNote, !timeNote.isEmpty());
    m_description->setPlaceholderText(appointment ? QStringLiteral("What should be done at this appointment")
                                                  : QStringLiteral("Extra notes about this job (optional)"));

    const CurrencySum partsTotal = m_draft.partsTotal();
    // Without a part that costs something there is nothing to add, so the button's row goes away.
    m_costForm->setRowVisible(m_subtotalButton, partsTotal.anyAboveZero());
    // A part's refused quantity leaves the subtotal unknown.
    const bool known = m_parts->figuresKnown();
    // A dash stands in for the sum while a quantity is refused, since a sum without that part
    // would look like the full one.
    m_subtotalButton->setText(QStringLiteral("Add parts subtotal to cost (")
                              + (known ? asCurrency(partsTotal, m_draft.currency) : QStringLiteral("\u2014"))
                              + QLatin1Char(')'));
    const bool addable = known && m_draft.canAddPartsTotalToCost();
    const bool costTaken = m_cost->isAcceptable();
    // Both sides must hold: a parts total that can join a cost in this currency, and a cost whose
    // own text is accepted.
    m_subtotalButton->setEnabled(addable && costTaken);
    // One reason is given at a time, and the parts come before the cost. The tip is empty once the
    // button can be used.
    m_subtotalButton->setToolTip(!addable ? QStringLiteral("The parts are not priced in %1 alone, so their subtotal "
                                                           "can't be added to a cost in %1.")
                                                .arg(m_draft.currency)
                                 : !costTaken ? QStringLiteral("Total cost: ") + m_cost->problem()
                                              : QString());
    m_performer->setCurrentIndex(m_draft.performedBy == PerformedBy::garage ? 1 : 0);
    // For an appointment the choice is shown but can't be changed.
    m_performer->setEnabled(!appointment);

    const bool block = m_draft.showsGarageBlock();
    const bool linked = m_draft.garageID.has_value();
    const bool found = m_draft.selectedGarage(m_settings.garages()).has_value();
    // Within the garage block three cases follow. With no link the workshop name can be typed;
    // with a link to a garage in the list the contact buttons show instead; with a link to a
    // garage no longer there neither shows, and only the picker remains, reading "None".
    m_costForm->setRowVisible(m_garagePicker->parentWidget(), block);
    m_costForm->setRowVisible(m_workshop, block && !linked);
    m_costForm->setRowVisible(m_quickContact, block && linked && found);
    const QString workshopLabel = appointment ? QStringLiteral("Place") : QStringLiteral("Workshop");
    if (auto *label = qobject_cast<QLabel *>(m_costForm->labelForField(m_workshop)))
        label->setText(workshopLabel);
    // The footer names the field as its row does, so a problem is reported under "Place" for an
    // appointment and "Workshop" otherwise.
    m_footer->rename(m_workshop->lineEdit(), workshopLabel);

    // The footer gets the draft's current problem after each change, so its state follows the
    // edits without a check of its own.
    m_footer->setDraftState(m_draft.problem());
}

} // namespace dulvo
