/*
 * Builds a scrolling page of three grouped forms and keeps its value labels in step with one
 * vehicle. The constructor creates the sections and then their rows, with no vehicle set yet. From
 * then on, setVehicle() and the context's changed signal both end in refresh(), which rewrites the
 * texts through setRow(). A row is found again by its section and label text, so these must be the
 * same where it is added and where it is filled.
 */
#include "Views/Vehicles/VehicleOverviewTab.h"

#include "Models/ModelContext.h"
#include "Services/Common/AmountFormatter.h"
#include "Views/Components/Sheets/GroupedForm.h"
#include "Views/Vehicles/VehicleText.h"

#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace dulvo {

namespace {
// The values are indexes into m_sectionTitles and m_forms, so their order must match the titles
// listed in the constructor.
enum Section { Identity, Status, Purchase };
}

VehicleOverviewTab::VehicleOverviewTab(ModelContext &context, QWidget *parent)
    : VehicleTabPage(parent), m_context(context)
{
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("overviewPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(6);

    m_sectionTitles = {QStringLiteral("Identity"), QStringLiteral("Status"),
                       QStringLiteral("Purchase")};
    // One form is appended per title, in title order. This has to come before the addRow() calls,
    // which look their form up by section index.
    for (const QString &title : m_sectionTitles)
        m_forms << addGroupedSection(column, title).form;
    column->addStretch(1);
    scroll->setWidget(page);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // True marks a row that disappears while its value is empty; false keeps the row with a blank
    // value.
    addRow(Identity, QStringLiteral("Make"), false);
    addRow(Identity, QStringLiteral("Model"), false);
    addRow(Identity, QStringLiteral("Trim"), true);
    addRow(Identity, QStringLiteral("Year"), false);
    addRow(Identity, QStringLiteral("Engine"), true);
    addRow(Identity, QStringLiteral("Displacement"), true);
    addRow(Identity, QStringLiteral("VIN"), true);
    addRow(Identity, QStringLiteral("Plate"), true);
    addRow(Identity, QStringLiteral("Transmission"), false);
    addRow(Identity, QStringLiteral("Colour"), true);
    addRow(Status, QStringLiteral("Mileage"), false);
    addRow(Status, QStringLiteral("Fuel"), false);
    addRow(Purchase, QStringLiteral("Date"), false);
    addRow(Purchase, QStringLiteral("Mileage at purchase"), false);
    addRow(Purchase, QStringLiteral("Price"), false);

    connect(&m_context, &ModelContext::changed, this, &VehicleOverviewTab::refresh);
    refresh();
}

// Rows are appended in call order, which is also the order rows() reports them in. Plain text
// format makes a label show markup characters in a vehicle's data literally.
void VehicleOverviewTab::addRow(int section, const QString &label, bool onlyWhenNotEmpty)
{
    QFormLayout *form = m_forms[section];
    auto *name = new QLabel(label);
    name->setTextFormat(Qt::PlainText);
    auto *value = new QLabel;
    value->setTextFormat(Qt::PlainText);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Values in a secondary shade of the text colour.
    QPalette pal = value->palette();
    QColor secondary = pal.color(QPalette::WindowText);
    secondary.setAlphaF(0.62);
    pal.setColor(QPalette::WindowText, secondary);
    value->setPalette(pal);
    value->setWordWrap(true);
    form->addRow(name, value);
    m_rows.append({section, label, value, form, onlyWhenNotEmpty});
}

// The section is part of the key, not just the label. A pair that matches no row changes nothing
// and reports nothing, so a misspelt label leaves its row stale.
void VehicleOverviewTab::setRow(const QString &label, int section, const QString &value)
{
    for (Row &row : m_rows) {
        if (row.section != section || row.label != label)
            continue;
        row.value->setText(value);
        // An empty Trim gives !(true && true), so its row is hidden; an empty Make gives !(false
        // && true) and stays. Visibility is set on every call, so a hidden row returns once it has
        // a value.
        row.form->setRowVisible(row.value, !(row.onlyWhenNotEmpty && value.isEmpty()));
        return;
    }
}

void VehicleOverviewTab::setVehicle(Vehicle *vehicle)
{
    m_vehicle = vehicle;
    refresh();
}

void VehicleOverviewTab::refresh()
{
    const Vehicle *v = m_vehicle;
    // Without a vehicle each text is cleared, so the optional rows vanish and the others stay
    // blank.
    if (!v) {
        for (Row &row : m_rows)
            setRow(row.label, row.section, QString());
        return;
    }
    // Both the current mileage and the one at purchase are shown in this unit.
    const MileageUnit unit = v->mileageUnit();
    setRow(QStringLiteral("Make"), Identity, v->make());
    setRow(QStringLiteral("Model"), Identity, v->model());
    setRow(QStringLiteral("Trim"), Identity, v->trim());
    setRow(QStringLiteral("Year"), Identity, vehicletext::year(v->year()));
    setRow(QStringLiteral("Engine"), Identity, v->engineCode());
    setRow(QStringLiteral("Displacement"), Identity, v->displacementLabel());
    setRow(QStringLiteral("VIN"), Identity, v->vin());
    setRow(QStringLiteral("Plate"), Identity, v->registrationPlate());
    setRow(QStringLiteral("Transmission"), Identity, vehicletext::label(v->transmission()));
    setRow(QStringLiteral("Colour"), Identity, v->colour());
    setRow(QStringLiteral("Mileage"), Status, vehicletext::mileage(v->mileage(), unit));
    setRow(QStringLiteral("Fuel"), Status, vehicletext::label(v->fuelType()));
    setRow(QStringLiteral("Date"), Purchase, vehicletext::abbreviatedDate(v->purchaseDate()));
    setRow(QStringLiteral("Mileage at purchase"), Purchase,
           vehicletext::mileage(v->purchaseMileage(), unit));
    setRow(QStringLiteral("Price"), Purchase,
           asCurrency(v->purchasePrice(), v->purchaseCurrency()));
}

QStringList VehicleOverviewTab::sectionTitles() const { return m_sectionTitles; }

QList<QPair<QString, QString>> VehicleOverviewTab::rows(const QString &section) const
{
    // An unknown title gives -1, which no row has as its section, so the result is empty.
    const int index = m_sectionTitles.indexOf(section);
    QList<QPair<QString, QString>> out;
    for (const Row &row : m_rows)
        if (row.section == index && row.form->isRowVisible(row.value))
            out.append({row.label, row.value->text()});
    return out;
}

} // namespace dulvo
