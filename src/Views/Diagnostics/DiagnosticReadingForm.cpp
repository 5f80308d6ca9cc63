/*
 * Builds the sheet for one diagnostic reading from a draft, reads the widgets back into a draft
 * and commits the result. The constructor makes the opening draft, from the given reading or for a
 * new one, and build() creates only the fields which that draft calls for. The others stay null,
 * so later code tests those pointers before use. draft() copies the opening draft and lays the
 * field contents over it, so whatever has no field keeps its opening value. Edits lead to
 * refreshSave(), which passes the draft's problem to the footer, while save() takes a new draft
 * and writes it through DiagnosticsService.
 */
#include "Views/Diagnostics/DiagnosticReadingForm.h"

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
#include "Views/Components/Fields/AutoAdvanceDateField.h"
#include "Views/Components/Fields/ComboField.h"
#include "Views/Style/DiagnosticsStyle.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include "Views/Diagnostics/DiagnosticFormParts.h"

#include <cmath>

namespace dulvo {

using namespace viewstyle;
using namespace diagnosticform;

namespace {

QString localeNumber(std::optional<double> v, int maxDigits)
{
    if (!v)
        return {};
    const double scale = std::pow(10.0, maxDigits);
    QLocale l = Clock::locale();
    // Without group separators 1250 stays "1250" in an editable field, whatever the locale would
    // put between the thousands.
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(std::round(*v * scale) / scale, 'f', QLocale::FloatingPointShortest);
}

// Builds a row of buttons of which at most one is checked, with the first part of each item as its
// id in the group. The row comes back through the reference and the caller must put it in a
// layout; it owns the buttons and the group. Icons are matched by position and may be fewer than
// the items. If checked matches no item, no button starts out checked and checkedId() is -1.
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

DiagnosticReadingForm::DiagnosticReadingForm(ModelContext &ctx, ErrorReporter &errors, Vehicle *vehicle,
                                             DiagnosticComponent component, DiagnosticReading *reading, QWidget *parent)
    : Sheet(parent), m_ctx(ctx), m_errors(errors), m_vehicle(vehicle), m_reading(reading),
      m_initial(reading ? DiagnosticReadingDraft::forReading(*reading)
                        : DiagnosticReadingDraft::forNewReading(*vehicle, component))
{
    // build() has to run before draft() is called, because draft() reads the date, mileage and
    // notes fields without a null test.
    setUpEditorSheet(this, m_initial.title(), QSize(560, 540), [this] { return draft(); }, [this] { build(); },
                     SizeGrip::none);
}

void DiagnosticReadingForm::build()
{
    const DiagnosticReadingDraft &d = m_initial;
    Vehicle *vehicle = m_vehicle;
    SheetFrame frame(this, d.title(), QMargins(12, 4, 12, 12));
    QVBoxLayout *v = frame.column();
    v->setSpacing(6);

    // section() points form at the layout of the section it makes, so rows go to the section
    // opened last.
    QFormLayout *form;
    v->addWidget(section(QStringLiteral("What"), form, this));
    form->addRow(QStringLiteral("Point"), plain(label(d.component), this));
    form->addRow(QStringLiteral("Type"), plain(d.kindTitle(), this));

    v->addWidget(section(QStringLiteral("When"), form, this));
    m_date = new AutoAdvanceDateField(d.date, this);
    m_date->setAccessibleName(QStringLiteral("Date"));
    form->addRow(QStringLiteral("Date"), m_date);
    m_mileage = numberField(new IntegerField(this), Clock::locale().toString(d.mileage));
    m_mileage->setMaximum(double(bounds::kMaxMileage));
    m_mileage->setRequired(true);
    form->addRow(QStringLiteral("Mileage"), withSuffix(m_mileage, unitSymbol(vehicle->mileageUnit()), this));

    v->addWidget(section(QStringLiteral("Reading"), form, this));
    // A measured reading gets a value with its unit and perhaps a condition; a lamp check gets a
    // status and perhaps a bulb type. The fields of the branch not taken stay null for the life of
    // the sheet.
    if (!d.isLampCheck()) {
        if (d.showsConditionPicker()) {
            std::vector<std::pair<int, QString>> items;
            for (DiagnosticCondition c : d.conditionOptions())
                items.push_back({int(c), label(c)});
            QWidget *row;
            m_conditions = segments(items, {}, int(d.condition), row, this);
            form->addRow(QStringLiteral("Condition"), row);
            // m_rows keeps the titles of the rows that depend on the kind of reading, for
            // showsRow() to search.
            m_rows << QStringLiteral("Condition");
        }
        m_value = numberField(new QuantityField(2, this), localeNumber(d.value, 2));
        // This range fits the opening draft; refreshSave() sets it again as the draft changes.
        m_value->setBounds(d.valueRange());
        m_value->setRequired(true);
        m_unit = new QComboBox(this);
        for (DiagnosticUnit u : d.unitOptions())
            m_unit->addItem(label(u), int(u));
        // Index -1 leaves the box without a selection, which draft() reads back as no unit.
        m_unit->setCurrentIndex(d.unit ? m_unit->findData(int(*d.unit)) : -1);
        auto *row = new QWidget(this);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        h->addWidget(m_value, 1);
        h->addWidget(m_unit);
        form->addRow(d.valueRowTitle(), row);
        m_rows << d.valueRowTitle();
    } else {
        std::vector<std::pair<int, QString>> items;
        for (DiagnosticStatus s : DiagnosticReadingDraft::statusOptions())
            items.push_back({int(s), label(s)});
        QWidget *row;
        // Icons are paired with statuses by position, so this list must keep the order of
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
        m_ambient->setBounds(bounds::kAmbientC);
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
    // Fields that this reading does not have are still null here and must be skipped.
    if (m_value)
        m_footer->watch(m_value, d.valueRowTitle());
    if (m_ambient)
        m_footer->watch(m_ambient, QStringLiteral("Ambient"));
    if (m_bulb)
        m_footer->watch(m_bulb->lineEdit(), QStringLiteral("Bulb type"));
    connect(m_footer, &FormFooter::confirmed, this, &DiagnosticReadingForm::save);
    // Every change brings the footer up to date.
    connect(m_date, &SegmentedDateEdit::dateChanged, this, &DiagnosticReadingForm::refreshSave);
    // The fields are of different classes, so the list names their common base as its element
    // type.
    for (QLineEdit *field : std::initializer_list<QLineEdit *>{m_mileage, m_value, m_ambient})
        if (field)
            connect(field, &QLineEdit::textChanged, this, &DiagnosticReadingForm::refreshSave);
    if (m_bulb)
        connect(m_bulb, &ComboField::textChanged, this, &DiagnosticReadingForm::refreshSave);
    if (m_unit)
        connect(m_unit, &QComboBox::currentIndexChanged, this, &DiagnosticReadingForm::refreshSave);
    // idClicked comes from clicks and not from setChecked(), so checking a button in code does not
    // bring the footer up to date.
    for (QButtonGroup *group : {m_conditions, m_statuses})
        if (group)
            connect(group, &QButtonGroup::idClicked, this, &DiagnosticReadingForm::refreshSave);
    connect(m_notes, &QPlainTextEdit::textChanged, this, &DiagnosticReadingForm::refreshSave);
    // Has to come last: it calls draft() and uses the footer, so all fields must exist. It gives
    // the footer its state before the first edit.
    refreshSave();
}

// Knows only the titles recorded by build(). Date and Mileage are on the sheet but not recorded,
// so asking for them gives false.
bool DiagnosticReadingForm::showsRow(const QString &title) const { return m_rows.contains(title); }

DiagnosticReadingDraft DiagnosticReadingForm::draft() const
{
    DiagnosticReadingDraft d = m_initial;
    const QLocale locale = Clock::locale();
    d.date = m_date->date();
    // An empty or unreadable mileage becomes -1, which keeps it apart from an entered 0.
    d.mileage = m_mileage->text().trimmed().isEmpty() ? -1 : parseLocaleInteger(m_mileage->text(), locale).value_or(-1);
    // An optional number left empty is no value, never zero.
    const auto number = [&locale](const QLineEdit *field) {
        return isBlank(field->text()) ? std::nullopt : parseLocaleDouble(field->text(), locale);
    };
    if (m_value)
        d.value = number(m_value);
    // The item data holds the enum value that build() stored, so the order of the units in the box
    // does not matter.
    if (m_unit)
        d.unit = m_unit->currentIndex() < 0 ? std::nullopt : std::optional(DiagnosticUnit(m_unit->currentData().toInt()));
    // With no button checked the id is -1, which must not be cast to a condition; the opening
    // condition stays. The status below falls back in the same way.
    if (m_conditions && m_conditions->checkedId() >= 0)
        d.condition = DiagnosticCondition(m_conditions->checkedId());
    if (m_statuses)
        d.status = m_statuses->checkedId() >= 0 ? DiagnosticStatus(m_statuses->checkedId()) : m_initial.status;
    if (m_bulb)
        d.bulbType = m_bulb->text();
    if (m_ambient)
        d.ambientTemperatureC = number(m_ambient);
    d.notes = m_notes->toPlainText();
    return d;
}

// The range is set before the footer gets its state, so by then the value field already has the
// limits of the unit just chosen.
void DiagnosticReadingForm::refreshSave()
{
    const DiagnosticReadingDraft d = draft();
    // The unit chosen says what the value may be.
    if (m_value)
        m_value->setBounds(d.valueRange());
    m_footer->setDraftState(d.problem());
}

// Tests the draft, the fields and the vehicle itself, because it is public and can be called
// without the footer's button. m_reading is null when a new reading is added. Only a successful
// attempt() reaches accept().
void DiagnosticReadingForm::save()
{
    const DiagnosticReadingDraft d = draft();
    if (!d.isValid() || !m_footer->fieldsAcceptable() || !m_vehicle)
        return;
    if (!m_errors.attempt(QStringLiteral("save diagnostic reading"),
                          [&] { DiagnosticsService::saveReading(m_ctx, *m_vehicle, m_reading, d); }))
        return;
    accept();
}

} // namespace dulvo
