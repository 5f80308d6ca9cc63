/*
 * Builds three sheets: one to enter or edit a diagnostic reading, one to enter an OBD snapshot,
 * and one that shows a stored session with its assessment. Both entry forms turn their widgets
 * back into a draft with draft(), and use it to decide whether saving is allowed, to detect
 * changes since opening, and to write through DiagnosticsSaver. A pasted adapter log also takes a
 * side path: a timer, a worker thread and a queued call back lead to a summary line under the log.
 * The detail sheet is filled once, in its constructor.
 */
#include "Views/Diagnostics/DiagnosticForms.h"

#include "Models/EnumLabels.h"
#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/IconProvider.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Common/TextRules.h"
#include "Services/Diagnostics/DiagnosticAssessment.h"
#include "Services/Diagnostics/DiagnosticsSaver.h"
#include "Services/Diagnostics/DiagnosticsText.h"
#include "Services/Diagnostics/ELM327.h"
#include "Services/Diagnostics/ObdDisplayValues.h"
#include "Views/Components/FormFooter.h"
#include "Views/Components/FormSheet.h"
#include "Views/Components/MeasureFields.h"
#include "Views/Components/NumberFields.h"
#include "Views/Components/AutoAdvanceDateField.h"
#include "Views/Components/ComboField.h"
#include "Views/Diagnostics/AssessmentBadge.h"
#include "Views/Style/DiagnosticsStyle.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace dulvo {

using namespace viewstyle;

namespace {

// A number field showing `text` as given (empty for no value yet).
template <typename Field>
Field *numberField(Field *f, const QString &text)
{
    f->setFrame(false);
    f->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    f->setText(text);
    return f;
}

// Picks the message that goes with a draft that can't be saved. Mileage comes first: draft() turns
// an empty or unreadable mileage into -1, so a negative number here means there is no usable
// entry. Everything else falls to the message about the value.
QString readingProblem(const DiagnosticReadingDraft &d)
{
    if (d.mileage < 0)
        return QStringLiteral("Enter the mileage");
    return QStringLiteral("Enter a value above 0");
}

QLabel *plain(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QGroupBox *section(const QString &title, QFormLayout *&form, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    return box;
}

// Formats a number for an edit field: empty for no value, otherwise rounded to at most maxDigits
// decimals, without trailing zeros. With two digits, 12.346 becomes 1234.6, rounds to 1235 and
// ends as 12.35, while 12.5 stays 12.5. The decimal sign follows the clock's locale.
QString localeNumber(std::optional<double> v, int maxDigits)
{
    if (!v)
        return {};
    const double scale = std::pow(10.0, maxDigits);
    QLocale l = Clock::locale();
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(std::round(*v * scale) / scale, 'f', QLocale::FloatingPointShortest);
}

QWidget *withSuffix(QWidget *field, const QString &suffix, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(field, 1);
    if (!suffix.isEmpty()) {
        auto *s = plain(suffix, w);
        QPalette pal = s->palette();
        pal.setColor(QPalette::WindowText, secondary(pal));
        s->setPalette(pal);
        h->addWidget(s);
    }
    return w;
}

// Makes a row of checkable buttons of which at most one is on. Each button's group id is the
// number of its item, so callers can cast checkedId() straight back to their enum. It gives -1
// when nothing is checked, as happens when no item equals checked, so item numbers must not be
// negative. Icons are matched by position, and items past the end of icons get none. The group
// belongs to row and lives as long as it does.
QButtonGroup *segments(const std::vector<std::pair<int, QString>> &items, const std::vector<QString> &icons,
                       int checked, QWidget *&row, QWidget *parent)
{
    row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    auto *group = new QButtonGroup(row);
    group->setExclusive(true);
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto *b = new QPushButton(items[i].second, row);
        b->setCheckable(true);
        if (i < icons.size())
            b->setIcon(IconProvider::icon(icons[i]));
        group->addButton(b, items[i].first);
        h->addWidget(b);
        if (items[i].first == checked)
            b->setChecked(true);
    }
    return group;
}

} // namespace

// ---------------------------------------------------------------- reading form

DiagnosticReadingForm::DiagnosticReadingForm(ModelContext &ctx, ErrorReporter &errors, Vehicle *vehicle,
                                             DiagnosticComponent component, DiagnosticReading *reading, QWidget *parent)
    : Sheet(parent), m_ctx(ctx), m_errors(errors), m_vehicle(vehicle), m_reading(reading),
      m_initial(reading ? DiagnosticReadingDraft::forReading(*reading)
                        : DiagnosticReadingDraft::forNewReading(*vehicle, component))
{
    // vehicle must not be null, as its mileage unit is read below. For an existing reading the
    // component argument plays no part, because the draft is taken from the reading itself.
    const DiagnosticReadingDraft &d = m_initial;
    setWindowTitle(d.title());
    setPreferredSize(QSize(560, 540));
    SheetFrame frame(this, d.title(), QMargins(12, 4, 12, 12));
    QVBoxLayout *v = frame.column();
    v->setSpacing(6);

    // Each section() call points this at a new layout, so a section's rows must be added before
    // the next section is made.
    QFormLayout *form;
    v->addWidget(section(QStringLiteral("What"), form, this));
    form->addRow(QStringLiteral("Point"), plain(label(d.component), this));
    form->addRow(QStringLiteral("Type"), plain(d.kindTitle(), this));

    v->addWidget(section(QStringLiteral("When"), form, this));
    m_date = new AutoAdvanceDateField(d.date, this);
    m_date->setAccessibleName(QStringLiteral("Date"));
    form->addRow(QStringLiteral("Date"), m_date);
    m_mileage = numberField(new IntegerField(this), Clock::locale().toString(d.mileage));
    form->addRow(QStringLiteral("Mileage"), withSuffix(m_mileage, unitSymbol(vehicle->mileageUnit()), this));

    v->addWidget(section(QStringLiteral("Reading"), form, this));
    // A lamp check is recorded as a status, any other kind as a value with a unit. Widgets that
    // don't apply are not created, and draft() tests their pointers before reading them.
    if (!d.isLampCheck()) {
        if (d.showsConditionPicker()) {
            std::vector<std::pair<int, QString>> items;
            for (DiagnosticCondition c : d.conditionOptions())
                items.push_back({int(c), label(c)});
            QWidget *row;
            m_conditions = segments(items, {}, int(d.condition), row, this);
            form->addRow(QStringLiteral("Condition"), row);
            m_rows << QStringLiteral("Condition");
        }
        m_value = numberField(new QuantityField(2, this), localeNumber(d.value, 2));
        m_unit = new QComboBox(this);
        for (DiagnosticUnit u : d.unitOptions())
            m_unit->addItem(label(u), int(u));
        // A combo box selects its first item on its own when filled, so a draft without a unit has
        // to be set back to -1. findData() also gives -1 for a unit that is not among the options.
        m_unit->setCurrentIndex(d.unit ? m_unit->findData(int(*d.unit)) : -1);
        auto *row = new QWidget(this);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        h->addWidget(m_value, 1);
        h->addWidget(m_unit);
        form->addRow(d.valueRowTitle(), row);
        m_rows << d.valueRowTitle();
        // Connected after the starting text is in place, so refreshSave() does not run before the
        // footer it needs exists.
        connect(m_value, &QLineEdit::textChanged, this, &DiagnosticReadingForm::refreshSave);
    } else {
        std::vector<std::pair<int, QString>> items;
        for (DiagnosticStatus s : DiagnosticReadingDraft::statusOptions())
            items.push_back({int(s), label(s)});
        QWidget *row;
        // The icons pair with the statuses by position, so their order has to follow
        // statusOptions().
        m_statuses = segments(items,
                              {QStringLiteral("checkmark.circle.fill"), QStringLiteral("xmark.octagon.fill"),
                               QStringLiteral("arrow.triangle.2.circlepath.circle.fill")},
                              int(d.status), row, this);
        form->addRow(QStringLiteral("Status"), row);
        m_rows << QStringLiteral("Status");
        if (d.showsBulbType()) {
            m_bulb = new ComboField(d.bulbType, bulbTypeSuggestions(d.component), QStringLiteral("H4, H7, P21W..."), this);
            form->addRow(QStringLiteral("Bulb type"), m_bulb);
            m_rows << QStringLiteral("Bulb type");
        }
    }
    if (d.showsAmbient()) {
        m_ambient = numberField(new QuantityField(1, this), localeNumber(d.ambientTemperatureC, 1));
        m_ambient->setAllowsNegative(true);
        form->addRow(QStringLiteral("Ambient"), withSuffix(m_ambient, QStringLiteral("C"), this));
        m_rows << QStringLiteral("Ambient");
    }

    auto *notesBox = new QGroupBox(QStringLiteral("Notes"), this);
    auto *nl = new QVBoxLayout(notesBox);
    m_notes = new QPlainTextEdit(d.notes, notesBox);
    m_notes->setMinimumHeight(72);
    nl->addWidget(m_notes);
    v->addWidget(notesBox, 1);

    m_footer = frame.finish(d.confirmTitle());
    m_save = m_footer->confirmButton();
    m_footer->watch(m_date, QStringLiteral("Date"));
    m_footer->watch(m_mileage, QStringLiteral("Mileage"));
    if (m_value)
        m_footer->watch(m_value, d.valueRowTitle());
    if (m_ambient)
        m_footer->watch(m_ambient, QStringLiteral("Ambient"));
    connect(m_footer, &FormFooter::confirmed, this, &DiagnosticReadingForm::save);
    connect(m_mileage, &QLineEdit::textChanged, this, &DiagnosticReadingForm::refreshSave);
    refreshSave();
    // The baseline is read back from the filled widgets, not taken from m_initial, because filling
    // them can alter a value. A stored 12.346 shows as 12.35; compared with m_initial, an
    // untouched form would count as changed.
    setChangeCheck([this, opened = draft()] { return !(draft() == opened); });
}

// True only for the condition, value, status, bulb type and ambient rows, which the constructor
// records as it adds them. Rows that are present in every form, such as Date or Mileage, are not
// recorded and give false.
bool DiagnosticReadingForm::showsRow(const QString &title) const { return m_rows.contains(title); }

// Rebuilds the draft from the widgets. It starts from a copy of m_initial, so whatever has no
// widget on this form, such as the component or the status of a reading that is no lamp check,
// keeps its opening value.
DiagnosticReadingDraft DiagnosticReadingForm::draft() const
{
    DiagnosticReadingDraft d = m_initial;
    const QLocale locale = Clock::locale();
    d.date = m_date->date();
    d.mileage = m_mileage->text().trimmed().isEmpty() ? -1 : parseLocaleInteger(m_mileage->text(), locale).value_or(-1);
    if (m_value)
        d.value = parseLocaleDouble(m_value->text(), locale);
    // No selection becomes an empty unit. Casting the missing item data instead would give 0,
    // which could pass for a real enum value.
    if (m_unit)
        d.unit = m_unit->currentIndex() < 0 ? std::nullopt : std::optional(DiagnosticUnit(m_unit->currentData().toInt()));
    if (m_conditions && m_conditions->checkedId() >= 0)
        d.condition = DiagnosticCondition(m_conditions->checkedId());
    if (m_statuses)
        d.status = m_statuses->checkedId() >= 0 ? DiagnosticStatus(m_statuses->checkedId()) : m_initial.status;
    if (m_bulb)
        d.bulbType = m_bulb->text();
    if (m_ambient)
        d.ambientTemperatureC = parseLocaleDouble(m_ambient->text(), locale);
    d.notes = m_notes->toPlainText();
    return d;
}

void DiagnosticReadingForm::refreshSave()
{
    const DiagnosticReadingDraft d = draft();
    m_footer->setDraftState(d.canSave(), readingProblem(d));
}

// Saves only if the draft, the field contents and the vehicle all pass. Validity is worked out
// anew here, not taken from the state last given to the footer. When the write fails, attempt()
// returns false and the sheet stays open with what was typed.
void DiagnosticReadingForm::save()
{
    const DiagnosticReadingDraft d = draft();
    if (!d.canSave() || !m_footer->fieldsAcceptable() || !m_vehicle)
        return;
    if (!m_errors.attempt(QStringLiteral("save diagnostic reading"),
                          [&] { DiagnosticsSaver::saveReading(m_ctx, *m_vehicle, m_reading, d); }))
        return;
    accept();
}

// ---------------------------------------------------------------- snapshot form

namespace {

// The decoded values of a pasted log, one line.
QString logSummaryText(const ObdLogValues &v)
{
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
    // An answer with no codes and no answer at all are different: the first adds "No stored DTCs",
    // the second adds nothing, so the line doesn't claim a result the log lacks. A log with only
    // P0300 and P0420 gives "From the log: P0300, P0420".
    if (v.hasTroubleCodeAnswer)
        parts << (v.dtcCodes.isEmpty() ? QStringLiteral("No stored DTCs") : v.dtcCodes.join(QStringLiteral(", ")));
    return parts.isEmpty() ? QString() : QStringLiteral("From the log: ") + parts.join(QStringLiteral("  -  "));
}

} // namespace

// Lays out the entry form for a new snapshot. Only the date and mileage come from the starting
// draft; the two combo boxes start on their first entry and the rest is blank. vehicle must not be
// null, since the draft and the mileage unit are read from it.
ObdSnapshotForm::ObdSnapshotForm(ModelContext &ctx, ErrorReporter &errors, Vehicle *vehicle, QWidget *parent)
    : Sheet(parent), m_ctx(ctx), m_errors(errors), m_vehicle(vehicle)
{
    const ObdSnapshotDraft d = ObdSnapshotDraft::forNewSnapshot(*vehicle);
    setWindowTitle(QStringLiteral("New OBD Snapshot"));
    setPreferredSize(QSize(620, 720));
    SheetFrame frame(this, windowTitle(), QMargins(12, 4, 12, 12));
    frame.scroll()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget *content = frame.page();
    QVBoxLayout *v = frame.column();
    v->setSpacing(6);

    // Adds a right-aligned text field and files it in m_fields under its label. draft() finds it
    // again by the same text and uses the pointer directly, so renaming a label here means
    // changing the name there as well.
    auto textRow = [&](QFormLayout *form, const QString &label, const QString &placeholder) {
        auto *f = new QLineEdit(content);
        f->setPlaceholderText(placeholder);
        f->setAlignment(Qt::AlignRight);
        f->setFrame(false);
        form->addRow(label, f);
        m_fields.push_back({label, f});
        return f;
    };

    QFormLayout *form;
    v->addWidget(section(QStringLiteral("Adapter"), form, content));
    m_adapter = new QComboBox(content);
    // The enum value travels as item data, so draft() doesn't depend on the order of the entries.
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
    m_mileage = numberField(new IntegerField(content), Clock::locale().toString(d.mileage));
    form->addRow(QStringLiteral("Mileage"), withSuffix(m_mileage, unitSymbol(vehicle->mileageUnit()), content));

    v->addWidget(section(QStringLiteral("Vehicle"), form, content));
    textRow(form, QStringLiteral("VIN"), QString());

    v->addWidget(section(QStringLiteral("Live Data"), form, content));
    // These names are keys as well as captions: draft() looks them up in m_fields. An empty unit,
    // as for RPM, leaves out the suffix label.
    const std::pair<const char *, const char *> numbers[] = {
        {"Voltage", "V"}, {"RPM", ""}, {"Coolant", "C"}, {"Intake", "C"}, {"Speed", "km/h"},
        {"Engine Load", "%"}, {"Throttle", "%"}, {"Barometric", "kPa"}};
    for (const auto &[name, suffix] : numbers) {
        // Kept as typed text, as the adapter reports them.
        auto *f = numberField(new QLineEdit(content), QString());
        f->setAlignment(Qt::AlignRight);
        form->addRow(QString::fromLatin1(name), withSuffix(f, QString::fromLatin1(suffix), content));
        m_fields.push_back({QString::fromLatin1(name), f});
    }
    textRow(form, QStringLiteral("Trigger"), QStringLiteral("Engine running, 1500 rpm"));
    textRow(form, QStringLiteral("VIN Status"), QStringLiteral("matched"));

    v->addWidget(section(QStringLiteral("Codes"), form, content));
    textRow(form, QStringLiteral("DTC"), QStringLiteral("P0300, P0420"));

    auto *raw = new QGroupBox(QStringLiteral("Raw"), content);
    auto *rl = new QVBoxLayout(raw);
    m_rawLog = new QPlainTextEdit(raw);
    m_rawLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_rawLog->setMinimumHeight(86);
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
    connect(m_footer, &FormFooter::confirmed, this, &ObdSnapshotForm::save);
    connect(m_mileage, &QLineEdit::textChanged, this,
            [this] { m_footer->setDraftState(draft().canSave(), QStringLiteral("Enter the mileage")); });

    // Decoding waits for a pause in typing and runs on a worker thread, so a
    // large paste never holds up the keyboard.
    m_decodeTimer = new QTimer(this);
    // Every text change restarts the 250 ms wait, so only a pause lets it run out: changes at 0,
    // 100 and 200 ms lead to one decode at about 450 ms.
    m_decodeTimer->setSingleShot(true);
    m_decodeTimer->setInterval(250);
    connect(m_rawLog, &QPlainTextEdit::textChanged, m_decodeTimer, qOverload<>(&QTimer::start));
    connect(m_decodeTimer, &QTimer::timeout, this, &ObdSnapshotForm::scheduleDecode);
    // Taken after the date and mileage are filled in, so these defaults don't count as changes.
    setChangeCheck([this, opened = draft()] { return !(draft() == opened); });
}

// Searches by exact label and returns the first match, or null when no field has that label.
// Callers must check the result unless they know the label was registered.
QLineEdit *ObdSnapshotForm::field(const QString &label) const
{
    for (const auto &[name, f] : m_fields)
        if (name == label)
            return f;
    return nullptr;
}

// Live data goes in as the typed text, without parsing. Among the typed fields only the mileage
// becomes a number, with -1 for empty or unreadable input.
ObdSnapshotDraft ObdSnapshotForm::draft() const
{
    ObdSnapshotDraft d;
    d.date = m_date->date();
    d.mileage = m_mileage->text().trimmed().isEmpty() ? -1
                                                      : parseLocaleInteger(m_mileage->text(), Clock::locale()).value_or(-1);
    d.adapter = OBDAdapterType(m_adapter->currentData().toInt());
    d.connection = OBDConnectionType(m_connection->currentData().toInt());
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

// Hands the current log to a pool thread and returns at once. The text is copied here because
// widgets may only be used on the GUI thread; the worker decodes just that copy. Each run takes
// the next generation number, since runs can finish in a different order than they started.
void ObdSnapshotForm::scheduleDecode()
{
    const quint64 generation = ++m_generation;
    QPointer<ObdSnapshotForm> self(this);
    const QString log = m_rawLog->toPlainText();
    QThreadPool::globalInstance()->start([self, generation, log] {
        const QString summary = logSummaryText(ELM327Parser::decode(log));
        // The result is posted to qApp rather than to the form, because the form may be gone by
        // the time decoding ends. The queued call runs on the GUI thread, and the QPointer is
        // tested only there, where widgets are destroyed, so the form can't vanish between the
        // test and the call.
        QMetaObject::invokeMethod(
            qApp, [self, generation, summary] {
                if (self)
                    self->showDecoded(generation, summary);
            },
            Qt::QueuedConnection);
    });
}

// Accepts only the result of the latest run. If runs 1 and 2 overlap and run 1 ends last, its
// number no longer equals m_generation, so it can't overwrite the newer summary. logDecoded() is
// emitted just for accepted results, after the label is set.
void ObdSnapshotForm::showDecoded(quint64 generation, const QString &summary)
{
    if (generation != m_generation)
        return; // a newer text is being decoded
    m_logSummary->setText(summary);
    emit logDecoded();
}

// Works like the save of a reading: it validates again, and a failed write leaves the sheet open.
// The draft carries the raw log text and not the summary, so saving needn't wait for a decode that
// is still pending.
void ObdSnapshotForm::save()
{
    const ObdSnapshotDraft d = draft();
    if (!d.canSave() || !m_footer->fieldsAcceptable() || !m_vehicle)
        return;
    if (!m_errors.attempt(QStringLiteral("save OBD session"),
                          [&] { DiagnosticsSaver::saveSnapshot(m_ctx, *m_vehicle, d); }))
        return;
    accept();
}

// ---------------------------------------------------------------- detail

namespace {

// Lays out label and value pairs as rows with a line between neighbours, so three rows get two
// lines. The value takes the spare width and wraps, which lets a long entry grow downward.
QGroupBox *detailSection(const QString &title, const DetailRows &rows, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    auto *v = new QVBoxLayout(box);
    v->setSpacing(0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto *row = new QWidget(box);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 6, 0, 6);
        auto *l = plain(rows[i].first, row);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, secondary(pal));
        l->setPalette(pal);
        auto *value = plain(rows[i].second, row);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        h->addWidget(l);
        h->addSpacing(16);
        h->addWidget(value, 1);
        v->addWidget(row);
        if (i + 1 < rows.size()) {
            auto *line = new QFrame(box);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Plain);
            line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60);"));
            v->addWidget(line);
        }
    }
    return box;
}

// A finding at the ok level keeps the normal text colour, so only the others stand out; its dot
// still has the level's colour.
QColor findingTextColor(DiagnosticAssessmentLevel level, const QPalette &pal)
{
    if (level == DiagnosticAssessmentLevel::ok)
        return primary(pal);
    return levelColor(level, pal);
}

} // namespace

// Fills a read-only sheet from session while it is being built and stores neither session nor
// related, so later changes to the session don't show here. session must not be null. related
// serves the assessment only.
ObdSessionDetail::ObdSessionDetail(OBDSession *session, std::vector<OBDSession *> related, QWidget *parent)
    : Sheet(parent)
{
    setWindowTitle(QStringLiteral("OBD Snapshot"));
    setPreferredSize(QSize(620, 720));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *header = new QWidget(this);
    auto *hh = new QHBoxLayout(header);
    hh->setContentsMargins(12, 12, 12, 12);
    const QFont titleFont = viewstyle::font(TextStyle::title2, QFont::DemiBold, font());
    auto *icon = new QLabel(header);
    icon->setPixmap(IconProvider::pixmap(QStringLiteral("cable.connector"), QFontMetrics(titleFont).height(),
                                         palette().color(QPalette::Highlight)));
    auto *title = plain(QStringLiteral("OBD Snapshot"), header);
    title->setFont(titleFont);
    auto *done = new QPushButton(QStringLiteral("Done"), header);
    done->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    hh->addWidget(icon);
    hh->addWidget(title);
    hh->addStretch();
    hh->addWidget(done);
    outer->addWidget(header);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    outer->addWidget(line);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *v = new QVBoxLayout(content);
    v->setSpacing(16);
    v->setContentsMargins(12, 12, 12, 12);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    v->addWidget(detailSection(QStringLiteral("Session"), obdCoreRows(*session), content));
    v->addWidget(detailSection(QStringLiteral("Vehicle Identity"), obdVehicleRows(*session), content));
    v->addWidget(detailSection(QStringLiteral("Decoded Data"), obdDataRows(*session), content));

    // Computed once as the sheet is built; the same result feeds the badge, the findings and the
    // colour of the code list further down.
    const DiagnosticAssessment a = DiagnosticAssessmentEngine::assessOBD(*session, related);
    auto *assessBox = new QGroupBox(QStringLiteral("Assessment"), content);
    auto *av = new QVBoxLayout(assessBox);
    av->setSpacing(10);
    auto *badge = new AssessmentBadge(assessBox);
    badge->setAssessment(a);
    av->addWidget(badge, 0, Qt::AlignLeft);
    if (a.level != DiagnosticAssessmentLevel::unknown || !a.findings.empty()) {
        for (const DiagnosticFinding &f : a.findings) {
            auto *row = new QWidget(assessBox);
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(8);
            auto *dot = new QLabel(row);
            QPixmap pm(7, 7);
            pm.fill(Qt::transparent);
            {
                // The inner block ends the painter before the pixmap is copied into the label; a
                // pixmap should not be copied while a painter is active on it.
                QPainter pp(&pm);
                pp.setRenderHint(QPainter::Antialiasing);
                pp.setPen(Qt::NoPen);
                pp.setBrush(levelColor(f.level, palette()));
                pp.drawEllipse(QRectF(0, 0, 7, 7));
            }
            dot->setPixmap(pm);
            dot->setAlignment(Qt::AlignTop);
            // Moves the 7-pixel dot down by 5, to sit beside the first line of text even when the
            // text wraps.
            dot->setContentsMargins(0, 5, 0, 0);
            auto *text = plain(f.text, row);
            text->setWordWrap(true);
            QPalette pal = text->palette();
            pal.setColor(QPalette::WindowText, findingTextColor(f.level, pal));
            text->setPalette(pal);
            h->addWidget(dot, 0, Qt::AlignTop);
            h->addWidget(text, 1);
            av->addWidget(row);
        }
    }
    v->addWidget(assessBox);

    const QStringList codes = obdDisplayDTCCodes(*session);
    auto *codeBox = new QGroupBox(QStringLiteral("DTC Codes"), content);
    auto *cv = new QVBoxLayout(codeBox);
    auto *codeText = plain(codes.isEmpty() ? QStringLiteral("No stored DTCs") : codes.join(QStringLiteral(", ")), codeBox);
    codeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (!codes.isEmpty())
        codeText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QPalette cp = codeText->palette();
    // All codes share the colour of the overall level, since they form one label; the text for an
    // empty list is muted instead.
    cp.setColor(QPalette::WindowText, codes.isEmpty() ? secondary(cp) : levelColor(a.level, cp));
    codeText->setPalette(cp);
    cv->addWidget(codeText);
    v->addWidget(codeBox);

    auto *rawBox = new QGroupBox(QStringLiteral("Raw Adapter Log"), content);
    auto *rv = new QVBoxLayout(rawBox);
    auto *raw = new QPlainTextEdit(rawBox);
    // An empty log is replaced by a sentence, so this box is present for every session, unlike the
    // notes box below, which appears only when there are notes.
    raw->setPlainText(session->rawLog().isEmpty() ? QStringLiteral("No raw adapter log saved.") : session->rawLog());
    raw->setReadOnly(true);
    raw->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    raw->setMinimumHeight(220);
    rv->addWidget(raw);
    v->addWidget(rawBox);

    if (!session->notes().isEmpty()) {
        auto *notesBox = new QGroupBox(QStringLiteral("Notes"), content);
        auto *nv = new QVBoxLayout(notesBox);
        auto *notes = plain(session->notes(), notesBox);
        notes->setWordWrap(true);
        notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
        nv->addWidget(notes);
        v->addWidget(notesBox);
    }
    v->addStretch();
}

} // namespace dulvo
