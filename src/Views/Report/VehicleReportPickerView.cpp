/*
 * Lets the user pick a vehicle and whether to include parts, and passes the save or cancel request
 * on as a signal without writing a report itself. The choice is kept as an identifier, not as a
 * row or pointer, so it survives reload(), which rebuilds the list whenever the model context
 * reports a change. Updates made by the code to the combo box run under m_syncing, so that only
 * the user's own picks reach the stored choice. The body switches between the form and a hint,
 * depending on whether there are vehicles.
 */
#include "Views/Report/VehicleReportPickerView.h"

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Services/Report/VehicleReportRenderer.h"
#include "Views/Style/Style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace dulvo {

using viewstyle::TextStyle;

// Creates all the widgets before the first reload(), which fills the combo box, picks the body
// page and enables the save button.
VehicleReportPickerView::VehicleReportPickerView(ModelContext &context, QWidget *parent)
    : QWidget(parent), m_context(context)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto *heading = new QVBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(viewstyle::plainLabel(QStringLiteral("Vehicle Report"),
                                             viewstyle::font(TextStyle::title2, QFont::DemiBold),
                                             QColor(), this));
    QLabel *intro = viewstyle::plainLabel(
        QStringLiteral("Save a printable PDF summary — ideal for showing to a buyer."),
        viewstyle::font(TextStyle::callout), viewstyle::secondary(palette()), this);
    intro->setWordWrap(true);
    heading->addWidget(intro);
    column->addLayout(heading);

    m_body = new QStackedWidget(this);
    // The Maximum policy keeps the body from growing past its size hint, so spare height goes to
    // the stretch at the end of the column.
    m_body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    QLabel *empty = viewstyle::plainLabel(QStringLiteral("Add a vehicle before exporting a report."),
                                          viewstyle::font(TextStyle::body), viewstyle::secondary(palette()),
                                          m_body);
    empty->setWordWrap(true);
    empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Kept as a member because reload() switches to this page and showsNoVehiclesText() compares
    // against it.
    m_emptyText = empty;

    m_form = new QWidget(m_body);
    auto *form = new QFormLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(12);
    m_vehicleBox = new QComboBox(m_form);
    m_vehicleBox->setAccessibleName(QStringLiteral("Vehicle"));
    // Long names elide instead of widening the window.
    m_vehicleBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_vehicleBox->setMinimumContentsLength(20);
    form->addRow(QStringLiteral("Vehicle"), m_vehicleBox);

    auto *partsColumn = new QVBoxLayout;
    partsColumn->setSpacing(2);
    m_partsToggle = new QCheckBox(QStringLiteral("Include parts inventory (excludes tools)"), m_form);
    partsColumn->addWidget(m_partsToggle);
    QLabel *partsHint = viewstyle::plainLabel(
        QStringLiteral("Add if you plan to sell the leftover parts along with the car."),
        viewstyle::font(TextStyle::caption), viewstyle::secondary(palette()), m_form);
    partsHint->setWordWrap(true);
    // In line with the check box's text.
    partsHint->setIndent(m_partsToggle->style()->pixelMetric(QStyle::PM_IndicatorWidth)
                         + m_partsToggle->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing));
    partsColumn->addWidget(partsHint);
    form->addRow(partsColumn);

    m_body->addWidget(m_emptyText);
    m_body->addWidget(m_form);
    column->addWidget(m_body);

    m_error = viewstyle::plainLabel(QString(), viewstyle::font(TextStyle::caption), viewstyle::failureLineRed(), this);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);
    column->addStretch(1);

    auto *buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_save = buttons->addButton(QStringLiteral("Save PDF…"), QDialogButtonBox::AcceptRole);
    m_save->setDefault(true);
    column->addWidget(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &VehicleReportPickerView::cancelRequested);
    connect(m_save, &QPushButton::clicked, this, &VehicleReportPickerView::saveRequested);
    // Escape cancels and Return saves, wherever the focus is in the window.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_cancel, &QPushButton::click);
    // Qt reports the main Return key and the keypad's Enter as different keys, so each gets its
    // own shortcut.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *enter = new QShortcut(QKeySequence(key), this);
        connect(enter, &QShortcut::activated, this, [this] {
            if (m_save->isEnabled())
                m_save->click();
        });
    }
    // The index is a position in m_vehicles, which works because reload() adds the box entries in
    // that same order. Index -1, sent when nothing is current, leaves the choice as it was.
    connect(m_vehicleBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_syncing || index < 0 || index >= int(m_vehicles.size()))
            return;
        m_selectedID = m_vehicles[std::size_t(index)]->id();
    });
    connect(&m_context, &ModelContext::changed, this, &VehicleReportPickerView::reload);

    // reload() itself never sets m_selectedID. If the list is empty here, the choice stays unset
    // when vehicles arrive later; syncBox() then shows row 0 and effectiveVehicle() returns the
    // first one, so box and report still agree.
    reload();
    // The first vehicle is chosen from the start.
    if (!m_selectedID && !m_vehicles.empty())
        setSelectedID(m_vehicles.front()->id());
}

// Rebuilds the list from the context and restores the chosen row by identifier. The view never
// deletes the Vehicle pointers it holds; each reload replaces them all.
void VehicleReportPickerView::reload()
{
    std::vector<Vehicle *> vehicles = m_context.fetch<Vehicle>();
    // Each entry shows a detail (the plate) and the order is by another
    // (updatedDate): those of every vehicle in a few queries.
    try {
        m_context.readPending(vehicles, ModelContext::detailFieldsOf(RecordType::Vehicle));
    } catch (const StoreError &) {
        // Read one by one below, as when each is looked at.
    }
    // Newest first. The stable sort keeps vehicles with equal dates in the order fetched: A on 3
    // March, B on 5 March and C on 3 March become B, A, C.
    std::stable_sort(vehicles.begin(), vehicles.end(), [](const Vehicle *a, const Vehicle *b) {
        return a->updatedDate() > b->updatedDate();
    });
    m_vehicles = std::move(vehicles);
    // clear() moves the current index to -1 and the first addItem() moves it to 0. Without the
    // flag, that second change would store the first vehicle as the choice and lose the user's
    // pick on every reload.
    m_syncing = true;
    m_vehicleBox->clear();
    for (const Vehicle *v : m_vehicles)
        m_vehicleBox->addItem(VehicleReportRenderer::vehicleLabel(*v), v->id());
    m_syncing = false;
    // Runs after the box is filled, since only then does the row it selects exist.
    syncBox();
    m_body->setCurrentWidget(m_vehicles.empty() ? m_emptyText : m_form);
    m_save->setEnabled(effectiveVehicle() != nullptr);
}

// Points the box at the stored choice: row 0 when nothing is chosen, the matching row when the
// identifier is listed, and -1, which shows no entry, when it is not or the list is empty.
void VehicleReportPickerView::syncBox()
{
    int index = -1;
    if (!m_selectedID) {
        index = m_vehicles.empty() ? -1 : 0;
    } else {
        for (std::size_t i = 0; i < m_vehicles.size(); ++i)
            if (m_vehicles[i]->id() == *m_selectedID)
                index = int(i);
    }
    m_syncing = true;
    m_vehicleBox->setCurrentIndex(index);
    m_syncing = false;
}

// The identifier is stored without checking that it is listed. If it is not, selectedVehicle()
// returns null until a reload brings that vehicle in.
void VehicleReportPickerView::setSelectedID(std::optional<QUuid> id)
{
    m_selectedID = id;
    syncBox();
}

// Searches by identifier on each call, so the result comes from the latest reload and is null once
// the vehicle has left the list.
Vehicle *VehicleReportPickerView::selectedVehicle() const
{
    if (!m_selectedID)
        return nullptr;
    for (Vehicle *v : m_vehicles)
        if (v->id() == *m_selectedID)
            return v;
    return nullptr;
}

// Null only when the list is empty, which is also the one case where reload() disables the save
// button.
Vehicle *VehicleReportPickerView::effectiveVehicle() const
{
    if (Vehicle *v = selectedVehicle())
        return v;
    return m_vehicles.empty() ? nullptr : m_vehicles.front();
}

bool VehicleReportPickerView::includeParts() const { return m_partsToggle->isChecked(); }

void VehicleReportPickerView::setIncludeParts(bool include) { m_partsToggle->setChecked(include); }

// Hiding the label when the text is empty also takes its space out of the column, as layouts skip
// hidden widgets.
void VehicleReportPickerView::setLastError(const QString &text)
{
    m_lastError = text;
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

bool VehicleReportPickerView::showsNoVehiclesText() const { return m_body->currentWidget() == m_emptyText; }

} // namespace dulvo
