/*
 * Shows the stored vehicles as a sidebar list and starts adding, editing and deleting them. Each
 * change of the ModelContext runs reload(), which gives the view and its model the same list, so a
 * row number means the same vehicle in both. The selection is shared with AppState in both
 * directions, and m_syncingSelection keeps changes made by the code from being written back as the
 * user's choice. A deletion from the keyboard or the menu passes through requestDelete() and
 * performDelete() to deleteAndSave(), which deletes at once or, for a large one, through a
 * background job.
 */
#include "Views/Vehicles/VehicleListView.h"

#include "Views/Style/Style.h"
#include "Models/ModelContext.h"
#include "Platform/IconProvider.h"
#include "Platform/NotificationCenter.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/AppState.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Vehicles/VehicleOrder.h"
#include "Services/Vehicles/VehicleService.h"
#include "Views/Components/Lists/RecordListView.h"
#include "Views/Components/Lists/UnavailableView.h"
#include "Views/Components/Sheets/Alert.h"
#include "Views/Components/Sheets/JobProgressDialog.h"
#include "Views/Vehicles/VehicleFormSheet.h"
#include "Views/Vehicles/VehicleText.h"

#include <QAction>
#include <QKeyEvent>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QAbstractListModel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace dulvo {

namespace {

QFont headlineFont(QFont f)
{
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont captionFont(QFont f)
{
    f.setPointSizeF(f.pointSizeF() * 0.85);
    return f;
}

// Two lines: the make and model in the headline font, below it the year and
// mileage in the caption font and a secondary colour. Texts are drawn as
// plain text, elided at the trailing edge.
class VehicleRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        const QFontMetrics title(headlineFont(option.font));
        const QFontMetrics caption(captionFont(option.font));
        // The height must add up to what paint() uses: 8 above, the title, a gap of 4, the
        // caption, 8 below. With font heights of 16 and 13 that is 49. The width is only a hint,
        // since texts are elided to the row they get.
        return QSize(160, 8 + title.height() + 4 + caption.height() + 8);
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // With text and icon emptied, the style draws just the row's background, selection and
        // focus; the two lines are painted on top of that below.
        opt.text.clear();
        opt.icon = QIcon();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, widget);

        const bool selected = option.state & QStyle::State_Selected;
        // The colour group follows the window's active state, so the text matches the highlight
        // the style has drawn for an active or inactive window.
        const QPalette::ColorGroup group =
            option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        QColor primary = option.palette.color(
            group, selected ? QPalette::HighlightedText : QPalette::Text);
        QColor secondary = primary;
        secondary.setAlphaF(selected ? 0.8 : 0.6);

        const QRect r = option.rect.adjusted(10, 8, -10, -8);
        const QFont titleFont = headlineFont(option.font);
        const QFont capFont = captionFont(option.font);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics captionMetrics(capFont);

        p->save();
        p->setFont(titleFont);
        p->setPen(primary);
        const QRect titleRect(r.left(), r.top(), r.width(), titleMetrics.height());
        p->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                    viewstyle::elided(titleMetrics, index.data(VehicleListView::TitleRole).toString(),
                                            Qt::ElideRight, r.width()));
        p->setFont(capFont);
        p->setPen(secondary);
        // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1 before the
        // gap of 4. A title at top 8 and 16 high has its bottom at 23, so the caption starts at
        // 28, which is 8 + 16 + 4.
        const QRect captionRect(r.left(), titleRect.bottom() + 1 + 4, r.width(),
                                captionMetrics.height());
        p->drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter,
                    viewstyle::elided(captionMetrics, index.data(VehicleListView::CaptionRole).toString(),
                                              Qt::ElideRight, r.width()));
        p->restore();
    }
};

} // namespace

// The vehicles as rows. A row's texts are made when it is asked for (a row
// drawn, a tooltip shown), never for rows out of sight.
class VehicleListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A flat list: a valid parent is itself a row, and rows have no children.
        return parent.isValid() ? 0 : int(m_vehicles.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_vehicles.size())
            return QVariant();
        const Vehicle *v = m_vehicles[index.row()];
        // Tested before anything else is read from the vehicle, so a deleted one gives an empty
        // value for every role, its id included.
        if (v->isDeleted())
            return QVariant(); // until the rows follow the store
        switch (role) {
        case VehicleListView::VehicleIdRole:
            return v->id();
        case VehicleListView::TitleRole:
        case Qt::AccessibleTextRole:
            return vehicletext::title(*v);
        case VehicleListView::CaptionRole:
            return vehicletext::listCaption(*v);
        case Qt::ToolTipRole:
            // Qt shows a tooltip as rich text when it looks like markup. Converting the title
            // escapes it, so a make typed as "<b>" appears as those characters.
            return Qt::convertFromPlainText(vehicletext::title(*v));
        default:
            return QVariant();
        }
    }

    // Rows came or went, or the order changed: the rows are made anew;
    // otherwise the same rows show what the vehicles hold now.
    void setVehicles(const QList<Vehicle *> &vehicles)
    {
        // The lists are compared by pointer, so a vehicle edited in place counts as unchanged and
        // takes the dataChanged path. That matters because a model reset drops the view's
        // selection and current row, while dataChanged keeps both.
        if (vehicles != m_vehicles) {
            beginResetModel();
            m_vehicles = vehicles;
            endResetModel();
        } else if (!m_vehicles.isEmpty()) {
            emit dataChanged(index(0), index(int(m_vehicles.size()) - 1));
        }
    }

private:
    // Borrowed pointers, in the same order as VehicleListView::m_vehicles; the model deletes none
    // of them.
    QList<Vehicle *> m_vehicles;
};

namespace {

// Returns the page and hands its button back through `addButton`, which must not be null, so the
// caller can connect the click.
QWidget *makeEmptyState(QWidget *parent, QPushButton **addButton)
{
    auto *page = new UnavailableView(QStringLiteral("No vehicles yet"), QStringLiteral("car.2.fill"), parent);
    page->setMessage(QStringLiteral("Add your first vehicle to start tracking maintenance, fuel and parts."));
    QPushButton *button = page->addButton(QStringLiteral("Add Vehicle"));
    button->setIcon(IconProvider::icon(QStringLiteral("plus"), page->palette().color(QPalette::HighlightedText)));
    button->setObjectName(QStringLiteral("addVehicleButton"));
    viewstyle::makeEmptyStateAction(button);
    button->setCursor(Qt::PointingHandCursor);
    *addButton = button;
    return page;
}

} // namespace

VehicleListView::VehicleListView(ModelContext &context, AppSettings &settings, AppState &state,
                                 ErrorReporter &errors, QWidget *parent)
    : QWidget(parent), m_context(context), m_settings(settings), m_state(state), m_errors(errors)
{
    auto *title = new QLabel(QStringLiteral("DULVO"), this);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    title->setContentsMargins(14, 12, 14, 6);

    // The sidebar sits on a slightly deeper shade than the detail column.
    const QColor window = palette().color(QPalette::Window);
    const QColor ink = palette().color(QPalette::WindowText);
    // Moves each channel from `a` towards `b` by the fraction t. With a white window (1.0), black
    // ink (0.0) and t = 0.035 a channel becomes 0.965; in a dark theme the same sum makes the
    // shade lighter.
    auto blend = [](const QColor &a, const QColor &b, qreal t) {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
                                a.greenF() + (b.greenF() - a.greenF()) * t,
                                a.blueF() + (b.blueF() - a.blueF()) * t);
    };
    QPalette sidebar = palette();
    sidebar.setColor(QPalette::Window, blend(window, ink, 0.035));
    // Item views fill their viewport with Base, not Window, so both roles need the shade for the
    // list to blend into the sidebar.
    sidebar.setColor(QPalette::Base, blend(window, ink, 0.035));
    setPalette(sidebar);
    setAutoFillBackground(true);

    m_model = new VehicleListModel(this);
    // No type-ahead: its rows give no text to look at.
    m_list = new RecordListView(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new VehicleRowDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets the view measure one row and reuse the size. This holds because sizeHint() ignores the
    // index; rows of different heights would need it off.
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setAccessibleName(QStringLiteral("Vehicles"));

    // Key presses go to the list while it has the focus, so eventFilter() has to watch the list to
    // see Delete and Backspace before it does.
    m_list->installEventFilter(this);

    QPushButton *addButton = nullptr;
    m_emptyState = makeEmptyState(this, &addButton);
    connect(addButton, &QPushButton::clicked, this, [this] { openAddForm(); });

    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_emptyState);

    // The settings bar along the foot.
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("settingsBar"));
    bar->setStyleSheet(QStringLiteral("QFrame#settingsBar { border-top: 1px solid palette(midlight); }"));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 8, 12, 8);
    auto *settingsButton = new QToolButton(bar);
    settingsButton->setText(QStringLiteral("Settings"));
    settingsButton->setIcon(IconProvider::icon(QStringLiteral("gearshape")));
    settingsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    settingsButton->setAutoRaise(true);
    settingsButton->setToolTip(QStringLiteral("Settings"));
    barRow->addWidget(settingsButton);
    barRow->addStretch(1);
    m_addButton = new QToolButton(bar);
    m_addButton->setIcon(IconProvider::icon(QStringLiteral("plus")));
    m_addButton->setAutoRaise(true);
    m_addButton->setToolTip(QStringLiteral("New Vehicle"));
    m_addButton->setAccessibleName(QStringLiteral("New Vehicle"));
    barRow->addWidget(m_addButton);
    connect(m_addButton, &QToolButton::clicked, this, [this] { openAddForm(); });
    connect(settingsButton, &QToolButton::clicked, this,
            [this] { m_state.setShowingSettings(true); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(title);
    column->addWidget(m_stack, 1);
    column->addWidget(bar);

    // The selection model exists only once setModel() has run, so this has to come later. Giving
    // the list another model would replace the selection model and leave this connection on the
    // old one.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &VehicleListView::onSelectionChanged);
    connect(m_list, &QWidget::customContextMenuRequested, this, &VehicleListView::showContextMenu);
    connect(&m_context, &ModelContext::changed, this, &VehicleListView::reload);
    connect(&m_state, &AppState::selectedVehicleIDChanged, this,
            &VehicleListView::syncSelectionFromState);
    // The request can arrive while an add sheet is already open, possibly behind another window.
    // openAddForm() then returns that sheet, and raising and activating it brings it to the user.
    connect(&m_state, &AppState::newVehicleRequested, this, [this] {
        VehicleFormSheet *sheet = openAddForm();
        sheet->raise();
        sheet->activateWindow();
    });
    // The first fill, done last because reload() needs the list, the model and the stack.
    reload();
}

bool VehicleListView::eventFilter(QObject *watched, QEvent *event)
{
    // The Delete key (or Backspace) on the list asks before it deletes the
    // selected vehicle, as the context menu does: a Backspace meant for a
    // search must never take a car and all its records.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Delete) || (key->key() == Qt::Key_Backspace
                                                   && key->modifiers() == Qt::NoModifier)) {
            const QModelIndexList rows = m_list->selectionModel()->selectedRows();
            // The key is consumed even when no row is selected, so the list never acts on it
            // itself.
            if (!rows.isEmpty() && rows.first().row() < m_vehicles.size())
                requestDelete(m_vehicles.at(rows.first().row()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool VehicleListView::isShowingEmptyState() const
{
    return m_stack->currentWidget() == m_emptyState;
}

// Rebuilds the rows from the store, then restores the selection from AppState by id. The selection
// can't be carried over by row number, because a vehicle added or removed above it shifts the
// rows.
void VehicleListView::reload()
{
    QList<Vehicle *> vehicles;
    for (Vehicle *v : vehiclesNewestFirst(m_context))
        vehicles.append(v);

    // While the flag is set onSelectionChanged() returns at once, so selection changes caused by
    // rebuilding the rows don't reach AppState. m_vehicles is replaced before the model, so that
    // code run by the model's signals already finds the new rows there.
    m_syncingSelection = true;
    m_vehicles = vehicles;
    m_model->setVehicles(vehicles);
    m_syncingSelection = false;
    m_stack->setCurrentWidget(m_vehicles.isEmpty() ? m_emptyState : static_cast<QWidget *>(m_list));
    syncSelectionFromState();
}

void VehicleListView::syncSelectionFromState()
{
    const std::optional<QUuid> selected = m_state.selectedVehicleID();
    // Stays -1 when AppState has no selection or names a vehicle that isn't listed; in both cases
    // the list ends up with nothing selected, and AppState is left as it is.
    int row = -1;
    for (int i = 0; selected && i < m_vehicles.size(); ++i)
        if (m_vehicles[i]->id() == *selected)
            row = i;
    const QModelIndex current = m_list->currentIndex();
    // Nothing to do only if the current row and the selected row both match. The view can make a
    // row current without selecting it: if row 2 is wanted and is current but not selected, the
    // code goes on and selects it. With row -1 and no current row it stops here.
    if (row == (current.isValid() ? current.row() : -1)
        && (row < 0 || m_list->selectionModel()->isRowSelected(row)))
        return;
    m_syncingSelection = true;
    // Clearing the selection leaves the current index behind, so that is reset separately;
    // otherwise the next comparison above would still find a current row.
    if (row < 0) {
        m_list->clearSelection();
        m_list->setCurrentIndex(QModelIndex());
    } else {
        m_list->selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::ClearAndSelect);
    }
    m_syncingSelection = false;
}

void VehicleListView::onSelectionChanged()
{
    // Only a row the user selected counts; the view moving its current row
    // by itself (on focus, after a rebuild) selects nothing.
    if (m_syncingSelection)
        return;
    const QModelIndexList selected = m_list->selectionModel()->selectedRows();
    // An emptied selection is not passed on: AppState keeps its vehicle until another row is
    // selected or a deletion clears it.
    if (selected.size() != 1)
        return;
    const int row = selected.first().row();
    if (row < 0 || row >= m_vehicles.size())
        return;
    m_state.setSelectedVehicleID(m_vehicles[row]->id());
}

// For a scroll area such as this list, the requested position is in viewport coordinates. It
// therefore suits indexAt() as it is, and has to be mapped to the screen through the viewport, not
// the list.
void VehicleListView::showContextMenu(const QPoint &pos)
{
    const QModelIndex index = m_list->indexAt(pos);
    if (!index.isValid())
        return;
    const int row = index.row();
    if (row < 0 || row >= m_vehicles.size())
        return;
    Vehicle *vehicle = m_vehicles[row];
    QMenu menu(this);
    QAction *edit = menu.addAction(IconProvider::icon(QStringLiteral("pencil")),
                                   QStringLiteral("&Edit…"));
    menu.addSeparator();
    QAction *remove = menu.addAction(IconProvider::icon(QStringLiteral("trash")),
                                     QStringLiteral("&Delete"));
    QAction *chosen = menu.exec(m_list->viewport()->mapToGlobal(pos));
    // The menu ran its own event loop: act only on a vehicle still listed.
    if (!chosen || !m_vehicles.contains(vehicle))
        return;
    if (chosen == edit)
        openEditForm(vehicle);
    else if (chosen == remove)
        requestDelete(vehicle);
}

// Opens the sheet for a new vehicle, or returns the one already open, so a second click doesn't
// start a second form or lose what was typed.
VehicleFormSheet *VehicleListView::openAddForm()
{
    if (m_addSheet)
        return m_addSheet;
    m_addSheet = new VehicleFormSheet(m_context, m_settings, m_errors, nullptr, this);
    // The sheet frees itself on closing, so nothing here deletes it. The test at the top relies on
    // m_addSheet being null once the sheet has gone.
    m_addSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_addSheet->open();
    return m_addSheet;
}

// Opens the edit sheet for `vehicle` in place of an earlier one. The result is null for a null or
// deleted vehicle. If the earlier sheet refuses to close, that sheet is returned, and it may be
// editing a different vehicle from the one asked for.
VehicleFormSheet *VehicleListView::openEditForm(Vehicle *vehicle)
{
    if (!vehicle || vehicle->isDeleted())
        return nullptr;
    // An open edit sheet with changes asks before it goes, and stays.
    if (m_editSheet && !m_editSheet->close())
        return m_editSheet;
    m_editSheet = new VehicleFormSheet(m_context, m_settings, m_errors, vehicle, this);
    m_editSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_editSheet->open();
    return m_editSheet;
}

// Asks first and deletes only on a confirmed answer. The returned box lets the caller follow the
// question; null means there was no vehicle to ask about.
QMessageBox *VehicleListView::requestDelete(Vehicle *vehicle)
{
    if (!vehicle || vehicle->isDeleted())
        return nullptr;
    // One question at a time: a new request closes the earlier question before asking its own.
    if (m_confirm)
        m_confirm->close();
    // The answer handler keeps the id and not the pointer, because the store can change before the
    // user answers. The id is then looked up among the vehicles listed at that moment, and nothing
    // happens if it is gone.
    const QUuid id = vehicle->id();
    m_confirm = ask(this,
                    {.icon = QMessageBox::Warning,
                     .title = QStringLiteral("Delete vehicle?"),
                     .headline = QStringLiteral("Delete vehicle?"),
                     .message = QStringLiteral("Permanently delete ") + vehicle->make() + u' ' + vehicle->model()
                         + QStringLiteral("? All maintenance, fuel and parts records will be removed."),
                     .confirm = QStringLiteral("Delete"),
                     .confirmRole = QMessageBox::DestructiveRole,
                     .cancel = QStringLiteral("Cancel"),
                     .textWidth = 320},
                    [this, id](bool confirmed) {
                        if (!confirmed)
                            return;
                        // The vehicle may have gone while the question was open.
                        for (Vehicle *v : std::as_const(m_vehicles))
                            if (v->id() == id) {
                                // The loop has to end here: deleting can trigger reload(), which
                                // replaces m_vehicles while it is being walked.
                                performDelete(v);
                                return;
                            }
                    });
    return m_confirm;
}

// Deletes without asking, so the question has to come before this call. False for a null or
// already deleted vehicle.
bool VehicleListView::performDelete(Vehicle *vehicle)
{
    if (!vehicle || vehicle->isDeleted())
        return false;
    return deleteAndSave({vehicle}, QStringLiteral("delete vehicle"));
}

// Deletes by row number, without asking. Rows out of range, repeated or already deleted are
// dropped: with four live vehicles, {3, 1, 1, 9} deletes rows 1 and 3. The rows are turned into
// pointers before anything is deleted, so shifting rows can't hit the wrong vehicle. False when no
// row is left.
bool VehicleListView::deleteVehicles(const QList<int> &rows)
{
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    QList<Vehicle *> doomed;
    for (int row : sorted)
        if (row >= 0 && row < m_vehicles.size() && !doomed.contains(m_vehicles[row])
            && !m_vehicles[row]->isDeleted())
            doomed << m_vehicles[row];
    if (doomed.isEmpty())
        return false;
    return deleteAndSave(doomed, QStringLiteral("delete vehicles"));
}

// True means the vehicles are deleted or, for a large deletion, that the background job has
// started; a caller can't take true as proof that they are gone.
bool VehicleListView::deleteAndSave(const QList<Vehicle *> &vehicles, const QString &action)
{
    bool large = false;
    // Finding out the size can itself fail, and then nothing is deleted.
    if (!m_errors.attempt(action, [&] { large = VehicleService::isLarge(m_context, vehicles); }))
        return false;
    if (large)
        return deleteInBackground(vehicles, action);
    // The ids are collected while the vehicles still exist, since the selection check below runs
    // after they have been deleted.
    QList<QUuid> ids;
    for (Vehicle *v : vehicles)
        ids << v->id();
    // Two separate results: `deleted` says whether the deletion went through, `recorded` whether
    // it was also noted. A missing note is reported, but the deletion stands and the function goes
    // on to return true.
    bool recorded = true;
    const bool deleted = m_errors.attempt(
        action, [&] { recorded = VehicleService::deleteVehicles(m_context, m_settings.defaults(), vehicles); });
    if (!deleted)
        return false;
    if (!recorded)
        m_errors.report(QStringLiteral("record deleted vehicles"), VehicleService::deletionRecordFailedMessage());
    const std::optional<QUuid> selected = m_state.selectedVehicleID();
    // The selection is cleared only if it names one of the deleted vehicles; a selection on
    // another vehicle survives.
    if (selected && ids.contains(*selected))
        m_state.setSelectedVehicleID(std::nullopt);
    return true;
}

// Works in three steps: prepareDeletion() gathers what is to go, deleteFromStore() removes it as
// the job, and finishDeletion() applies the result to m_context. False means the job never
// started; a context without a container ends there with no report.
bool VehicleListView::deleteInBackground(const QList<Vehicle *> &vehicles, const QString &action)
{
    auto pending = std::make_shared<VehicleService::PendingDeletion>();
    if (!m_context.container()
        || !m_errors.attempt(action, [&] { *pending = VehicleService::prepareDeletion(m_context, vehicles); }))
        return false;
    // Filled by the job and read by the completion handler. Both lambdas outlive this call, so
    // they share ownership of it and of `pending` instead of referring to locals.
    auto changes = std::make_shared<StoreChanges>();
    const QString storePath = m_context.container()->path();
    auto *dialog = new JobProgressDialog(
        pending->ids.size() == 1 ? tr("Deleting the vehicle and its records\u2026")
                                 : tr("Deleting %1 vehicles and their records\u2026").arg(pending->ids.size()),
        this);
    dialog->start(
        [pending, changes, storePath](JobControl &control) {
            *changes = VehicleService::deleteFromStore(storePath, *pending, control);
        },
        [this, pending, changes, action](BackgroundJob &job) {
            // Only a failure is reported; a cancelled job ends quietly, since the user asked for
            // that.
            if (job.outcome() == BackgroundJob::Outcome::failed)
                m_errors.report(action, job.errorMessage());
            if (!job.succeeded())
                return; // cancelled or failed: every vehicle stays, whole
            bool recorded = true;
            if (!m_errors.attempt(action, [&] {
                    // Runs only after the job has succeeded, because `changes` is complete only
                    // then. If this step fails, the handler leaves before the selection is
                    // touched.
                    recorded = VehicleService::finishDeletion(m_context, m_settings.defaults(),
                                                              NotificationCenter::shared(), *pending, *changes);
                }))
                return;
            if (!recorded)
                m_errors.report(QStringLiteral("record deleted vehicles"),
                                VehicleService::deletionRecordFailedMessage());
            const std::optional<QUuid> selected = m_state.selectedVehicleID();
            if (selected && pending->ids.contains(*selected))
                m_state.setSelectedVehicleID(std::nullopt);
        });
    return true;
}

} // namespace dulvo
