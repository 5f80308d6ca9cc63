/*
 * Collects a new OBD snapshot as typed text and saves it for the vehicle. build() makes the
 * fields, and draft() is the one way from the widgets to data: the footer's state and save() both
 * go through it. A change to the raw log also starts a second path, in which a pause timer leads
 * to scheduleDecode(), a worker thread decodes a copy of the text, and showDecoded() puts the
 * summary under the log. That summary is for reading only; it fills in no field and is not part of
 * the draft.
 */
#include "Views/Diagnostics/ObdSnapshotForm.h"

#include "Services/Common/ValueBounds.h"
#include "Models/EnumLabels.h"
#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/IconProvider.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Common/TextRules.h"
#include "Services/Diagnostics/DiagnosticsService.h"
#include "Services/Diagnostics/DiagnosticsText.h"
#include "Services/Diagnostics/ObdDisplayValues.h"
#include "Views/Components/Sheets/FormFooter.h"
#include "Views/Components/Sheets/FormSheet.h"
#include "Views/Components/Fields/NumberFields.h"
#include "Views/Components/Fields/AutoAdvanceDateField.h"
#include "Views/Components/Fields/TextField.h"
#include "Views/Style/DiagnosticsStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include "Views/Diagnostics/DiagnosticFormParts.h"

#include <cmath>

namespace dulvo {

using namespace viewstyle;
using namespace diagnosticform;

namespace {

// The decoded values of a pasted log, one line.
QString logSummaryText(const ObdLogValues &v)
{
    // Names only the values the log held: a coolant of 90 and a speed of 60 alone give "From the
    // log: 90 C  -  60 km/h".
    QStringList parts;
    if (v.controlModuleVoltage)
        parts << fixedNumber(*v.controlModuleVoltage, 2) + QStringLiteral(" V");
    if (v.rpm)
        parts << fixedNumber(*v.rpm, 0) + QStringLiteral(" rpm");
    if (v.coolantTemperatureC)
        parts << fixedNumber(*v.coolantTemperatureC, 0) + QStringLiteral(" C");
    if (v.vehicleSpeedKPH)
        parts << fixedNumber(*v.vehicleSpeedKPH, 0) + QStringLiteral(" km/h");
    if (!v.vin.isEmpty())
        parts << v.vin;
    // An answer without codes is worth telling, so it reads "No stored DTCs"; a log with no such
    // answer adds nothing here.
    if (v.hasTroubleCodeAnswer)
        parts << (v.dtcCodes.isEmpty() ? QStringLiteral("No stored DTCs") : v.dtcCodes.join(QStringLiteral(", ")));
    // With nothing decoded the result is empty, without the opening words, and so clears an
    // earlier summary.
    return parts.isEmpty() ? QString() : QStringLiteral("From the log: ") + parts.join(QStringLiteral("  -  "));
}

} // namespace

ObdSnapshotForm::ObdSnapshotForm(ModelContext &ctx, ErrorReporter &errors, Vehicle *vehicle, QWidget *parent)
    : Sheet(parent), m_ctx(ctx), m_errors(errors), m_vehicle(vehicle)
{
    // Both callbacks reach back into this form. draft() reads widgets that build() creates, so it
    // must not run before build() has.
    setUpEditorSheet(this, QStringLiteral("New OBD Snapshot"), QSize(620, 720), [this] { return draft(); },
                     [this] { build(); }, SizeGrip::none);
}

// Makes the fields section by section, then the footer, which needs them to watch, and last the
// connections. The vehicle must exist at this point, as it is dereferenced without a check.
void ObdSnapshotForm::build()
{
    Vehicle *vehicle = m_vehicle;
    // Only the date and mileage of this draft are used, as starting values; the other fields start
    // without text from it.
    const ObdSnapshotDraft d = ObdSnapshotDraft::forNewSnapshot(*vehicle);
    SheetFrame frame(this, windowTitle(), QMargins(12, 4, 12, 12));
    frame.scroll()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget *content = frame.page();
    QVBoxLayout *v = frame.column();
    v->setSpacing(6);

    std::vector<std::pair<QString, TextField *>> texts;
    // Adds a text field and records it twice: in m_fields, where field() finds it by label, and in
    // `texts`, for the footer further down. The label is thus also a key: changing it here without
    // changing draft() makes the lookup there return null.
    auto textRow = [&](QFormLayout *form, const QString &label, const QString &placeholder,
                       qsizetype limit = bounds::kShortText) {
        auto *f = new TextField(content);
        f->setLimit(limit);
        f->setPlaceholderText(placeholder);
        f->setAlignment(Qt::AlignRight);
        f->setFrame(false);
        form->addRow(label, f);
        m_fields.push_back({label, f});
        texts.push_back({label, f});
        return f;
    };

    // One pointer serves all sections: section() sets it to the layout of the section just made,
    // so each row must be added before the next call.
    QFormLayout *form;
    v->addWidget(section(QStringLiteral("Adapter"), form, content));
    m_adapter = new QComboBox(content);
    // The enum value travels as the item's data and draft() reads it back from there, so the order
    // of the items can change without changing what is saved.
    for (OBDAdapterType a : {OBDAdapterType::elm327, OBDAdapterType::obdlinkMXPlus, OBDAdapterType::obdlinkCX,
                             OBDAdapterType::custom})
        m_adapter->addItem(label(a), int(a));
    form->addRow(QStringLiteral("Adapter"), m_adapter);
    m_connection = new QComboBox(content);
    for (OBDConnectionType c : {OBDConnectionType::bluetoothLE, OBDConnectionType::bluetoothClassic,
                                OBDConnectionType::wifi, OBDConnectionType::usb})
        m_connection->addItem(label(c), int(c));
    form->addRow(QStringLiteral("Connection"), m_connection);
    textRow(form, QStringLiteral("Endpoint"), QStringLiteral("BLE name, IP:port, serial path"));

    v->addWidget(section(QStringLiteral("When"), form, content));
    m_date = new AutoAdvanceDateField(d.date, content);
    m_date->setAccessibleName(QStringLiteral("Date"));
    form->addRow(QStringLiteral("Date"), m_date);
    // Written in the same locale that draft() parses with, so an untouched starting value reads
    // back as the same number.
    m_mileage = numberField(new IntegerField(content), Clock::locale().toString(d.mileage));
    m_mileage->setMaximum(double(bounds::kMaxMileage));
    m_mileage->setRequired(true);
    form->addRow(QStringLiteral("Mileage"), withSuffix(m_mileage, unitSymbol(vehicle->mileageUnit()), content));

    v->addWidget(section(QStringLiteral("Vehicle"), form, content));
    textRow(form, QStringLiteral("VIN"), QString());

    v->addWidget(section(QStringLiteral("Live Data"), form, content));
    const std::pair<const char *, const char *> numbers[] = {
        {"Voltage", "V"}, {"RPM", ""}, {"Coolant", "C"}, {"Intake", "C"}, {"Speed", "km/h"},
        {"Engine Load", "%"}, {"Throttle", "%"}, {"Barometric", "kPa"}};
    // Matched to `numbers` by position: Coolant, at index 2, takes ranges[2]. A value added or
    // moved in one list must be added or moved in the other.
    const std::vector<bounds::Range> ranges = ObdSnapshotDraft::liveValueRanges();
    for (std::size_t i = 0; i < std::size(numbers); ++i) {
        const auto &[name, suffix] = numbers[i];
        // Kept as typed text, as the adapter reports them; read as every
        // number field reads its text, within what the value can be.
        auto *f = numberField(new NumberTextField(content), QString());
        f->setBounds(ranges[i]);
        // Kept here as well as in m_fields because the footer watches the live values as a group,
        // while draft() looks them up by label.
        m_liveValues.push_back({QString::fromLatin1(name), f});
        form->addRow(QString::fromLatin1(name), withSuffix(f, QString::fromLatin1(suffix), content));
        m_fields.push_back({QString::fromLatin1(name), f});
    }
    textRow(form, QStringLiteral("Trigger"), QStringLiteral("Engine running, 1500 rpm"));
    textRow(form, QStringLiteral("VIN Status"), QStringLiteral("matched"));

    v->addWidget(section(QStringLiteral("Codes"), form, content));
    // Holds a list of codes rather than one value, hence the longer limit.
    textRow(form, QStringLiteral("DTC"), QStringLiteral("P0300, P0420"), bounds::kLongText);

    auto *raw = new QGroupBox(QStringLiteral("Raw"), content);
    auto *rl = new QVBoxLayout(raw);
    m_rawLog = new QPlainTextEdit(raw);
    m_rawLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_rawLog->setMinimumHeight(86);
    // Without wrapping, each line of the adapter's output stays one line on screen.
    m_rawLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    rl->addWidget(m_rawLog);
    m_logSummary = plain(QString(), raw);
    m_logSummary->setWordWrap(true);
    m_logSummary->setFont(viewstyle::font(TextStyle::caption, QFont::Normal, font()));
    rl->addWidget(m_logSummary);
    v->addWidget(raw);

    auto *notes = new QGroupBox(QStringLiteral("Notes"), content);
    auto *nl = new QVBoxLayout(notes);
    m_notes = new QPlainTextEdit(notes);
    m_notes->setMinimumHeight(72);
    nl->addWidget(m_notes);
    v->addWidget(notes);

    m_footer = frame.finish(QStringLiteral("Save"));
    m_save = m_footer->confirmButton();
    m_footer->watch(m_date, QStringLiteral("Date"));
    m_footer->watch(m_mileage, QStringLiteral("Mileage"));
    for (const auto &[name, f] : m_liveValues)
        m_footer->watch(f, name);
    // The raw log and the notes are not watched by the footer; their changes reach it only through
    // the draft, by the connections below.
    for (const auto &[name, f] : texts)
        m_footer->watch(f, name);
    connect(m_footer, &FormFooter::confirmed, this, &ObdSnapshotForm::save);
    // Every change brings the footer up to date.
    const auto updateState = [this] { m_footer->setDraftState(draft().problem()); };
    connect(m_date, &SegmentedDateEdit::dateChanged, this, updateState);
    for (const auto &[name, f] : m_fields)
        connect(f, &QLineEdit::textChanged, this, updateState);
    connect(m_mileage, &QLineEdit::textChanged, this, updateState);
    for (QComboBox *choice : {m_adapter, m_connection})
        connect(choice, &QComboBox::currentIndexChanged, this, updateState);
    for (QPlainTextEdit *box : {m_rawLog, m_notes})
        connect(box, &QPlainTextEdit::textChanged, this, updateState);
    // The connections report later changes only, so the state of the untouched form is set once by
    // hand.
    updateState();

    // Decoding waits for a pause in typing and runs on a worker thread, so a
    // large paste never holds up the keyboard.
    m_decodeTimer = new QTimer(this);
    // Each change starts the timer afresh, so the 250 ms count from the last one: changes at 0,
    // 100 and 200 ms lead to a single decode at about 450 ms.
    m_decodeTimer->setSingleShot(true);
    m_decodeTimer->setInterval(250);
    connect(m_rawLog, &QPlainTextEdit::textChanged, m_decodeTimer, qOverload<>(&QTimer::start));
    connect(m_decodeTimer, &QTimer::timeout, this, &ObdSnapshotForm::scheduleDecode);
}

// Finds a field by its exact label, among the text fields and the live values; null when there is
// none. Date, mileage and the two choices are not in this list.
QLineEdit *ObdSnapshotForm::field(const QString &label) const
{
    for (const auto &[name, f] : m_fields)
        if (name == label)
            return f;
    return nullptr;
}

// Takes a fresh copy of everything on the form and changes nothing, so it can run at every
// keystroke.
ObdSnapshotDraft ObdSnapshotForm::draft() const
{
    ObdSnapshotDraft d;
    d.date = m_date->date();
    // -1 stands for a mileage that is empty or cannot be read, which keeps it apart from a typed
    // 0.
    d.mileage = m_mileage->text().trimmed().isEmpty() ? -1
                                                      : parseLocaleInteger(m_mileage->text(), Clock::locale()).value_or(-1);
    d.adapter = OBDAdapterType(m_adapter->currentData().toInt());
    d.connection = OBDConnectionType(m_connection->currentData().toInt());
    // The result of field() is used without a check, so every name below must be a label that
    // build() registered.
    auto text = [this](const char *name) { return field(QString::fromLatin1(name))->text(); };
    d.endpoint = text("Endpoint");
    d.vin = text("VIN");
    d.voltage = text("Voltage");
    d.rpm = text("RPM");
    d.coolant = text("Coolant");
    d.intake = text("Intake");
    d.speed = text("Speed");
    d.engineLoad = text("Engine Load");
    d.throttlePosition = text("Throttle");
    d.barometricPressure = text("Barometric");
    d.triggerLabel = text("Trigger");
    d.vinMatchStatus = text("VIN Status");
    d.dtcCodes = text("DTC");
    d.rawLog = m_rawLog->toPlainText();
    d.notes = m_notes->toPlainText();
    return d;
}

// Starts one decode of the log as it stands. Raising the generation first makes every decode still
// under way out of date.
void ObdSnapshotForm::scheduleDecode()
{
    const quint64 generation = ++m_generation;
    QPointer<ObdSnapshotForm> self(this);
    // The text is copied here because widgets may be read only on the GUI thread; the worker gets
    // the copy and no access to the editor.
    const QString log = m_rawLog->toPlainText();
    QThreadPool::globalInstance()->start([self, generation, log] {
        const QString summary = logSummaryText(ELM327Parser::decode(log));
        // The form may be closed while the worker runs, so the answer is posted to the application
        // object, not to the form. The worker only carries `self` along; it is tested on the GUI
        // thread, where the form is destroyed, so it cannot vanish between test and call.
        QMetaObject::invokeMethod(
            qApp, [self, generation, summary] {
                if (self)
                    self->showDecoded(generation, summary);
            },
            Qt::QueuedConnection);
    });
}

// Pool threads may finish out of order. If decodes 1 and 2 are under way and 2 arrives first, it
// is shown; when 1 follows, 1 is not the current generation and is dropped without a signal.
void ObdSnapshotForm::showDecoded(quint64 generation, const QString &summary)
{
    if (generation != m_generation)
        return; // a newer text is being decoded
    m_logSummary->setText(summary);
    emit logDecoded();
}

void ObdSnapshotForm::save()
{
    const ObdSnapshotDraft d = draft();
    // Checked again here, whatever the footer's button allowed. The draft judges the values as
    // collected and the footer the fields themselves, and both must agree; a vehicle that is gone
    // also stops the save.
    if (!d.isValid() || !m_footer->fieldsAcceptable() || !m_vehicle)
        return;
    // The draft that was checked is the one saved, not a second reading of the fields. On failure
    // the sheet stays open with everything typed still in place.
    if (!m_errors.attempt(QStringLiteral("save OBD session"),
                          [&] { DiagnosticsService::saveSnapshot(m_ctx, *m_vehicle, d); }))
        return;
    accept();
}

} // namespace dulvo
