#include "Views/Maintenance/MaintenanceLogTab.h"

#include "Models/EnumLabels.h"
#include "Models/ModelContext.h"
#include "Platform/IconProvider.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Interchange/FileOutput.h"
#include "Services/Maintenance/MaintenanceExporter.h"
#include "Services/Maintenance/MaintenanceImporter.h"
#include "Views/Components/FlowLayout.h"
#include "Views/Components/FileDialogs.h"
#include "Views/Components/StatCard.h"
#include "Views/Components/UnavailableView.h"
#include "Views/Style/Style.h"
#include "Views/Maintenance/MaintenanceEditorSheet.h"
#include "Views/Maintenance/MaintenanceRow.h"

#include <QComboBox>
#include <QFileDialog>
#include <QToolButton>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace dulvo {

using viewstyle::TextStyle;

namespace {

QComboBox *picker(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return combo;
}

} // namespace

MaintenanceLogTab::MaintenanceLogTab(ModelContext &ctx, AppSettings &settings, ErrorReporter &errors,
                                     QWidget *parent)
    : VehicleTabPage(parent), m_ctx(ctx), m_settings(settings), m_errors(errors)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_header = buildHeader();
    root->addWidget(m_header);

    m_content = new QStackedWidget(this);
    m_emptyState = buildEmptyState();
    m_content->addWidget(m_emptyState);
    m_noMatches = new UnavailableView(tr("No matches"), QStringLiteral("magnifyingglass"), m_content);
    m_content->addWidget(m_noMatches);
    buildList();
    m_content->addWidget(m_list);
    // The list scrolls and the empty states are short: the content never makes a short window taller.
    m_content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    root->addWidget(m_content, 1);

    connect(&m_ctx, &ModelContext::changed, this, &MaintenanceLogTab::scheduleRebuild);
    rebuild();
}

QWidget *MaintenanceLogTab::buildHeader()
{
    auto *header = new QWidget(this);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *figures = new QHBoxLayout;
    figures->setContentsMargins(16, 14, 16, 14);
    figures->setSpacing(24);
    m_eventsCard = new StatCard(tr("Events"), QString(), QString(), QColor(), header);
    m_totalCard = new StatCard(tr("Total spent"), QString(), QString(), QColor(), header);
    m_lastCard = new StatCard(tr("Last event"), QString(), QString(), QColor(), header);
    figures->addWidget(m_eventsCard, 1);
    figures->addWidget(m_totalCard, 1);
    figures->addWidget(m_lastCard, 1);
    column->addLayout(figures);
    column->addWidget(viewstyle::divider(header));

    // The filters, search and buttons flow onto a second row in a narrow window.
    auto *barHost = new QWidget(header);
    auto *bar = new FlowLayout(12, 8, barHost);
    bar->setContentsMargins(16, 8, 16, 8);

    m_categoryPicker = picker(header);
    m_categoryPicker->addItem(tr("All categories"), -1);
    for (MaintenanceCategory c : allCases<MaintenanceCategory>())
        m_categoryPicker->addItem(IconProvider::icon(icon(c)), label(c), int(c));
    m_performerPicker = picker(header);
    for (PerformerFilter p : allCases<PerformerFilter>())
        m_performerPicker->addItem(label(p), int(p));
    m_sortPicker = picker(header);
    for (MaintenanceSort s : allCases<MaintenanceSort>())
        m_sortPicker->addItem(label(s), int(s));

    const std::pair<QString, QComboBox *> pickers[] = {
        {tr("Category"), m_categoryPicker}, {tr("Performer"), m_performerPicker}, {tr("Sort"), m_sortPicker}};
    for (const auto &[title, combo] : pickers) {
        auto *pairHost = new QWidget(barHost);
        auto *pair = new QHBoxLayout(pairHost);
        pair->setContentsMargins(0, 0, 0, 0);
        pair->setSpacing(6);
        QLabel *caption = viewstyle::plainLabel(title, header);
        viewstyle::setTextColor(caption, viewstyle::secondary(palette()));
        caption->setBuddy(combo);
        combo->setAccessibleName(title);
        pair->addWidget(caption);
        pair->addWidget(combo);
        bar->addWidget(pairHost);
    }

    m_search = new QLineEdit(header);
    m_search->setPlaceholderText(tr("Search\u2026"));
    m_search->setClearButtonEnabled(true);
    m_search->setAccessibleName(tr("Search"));
    m_search->addAction(IconProvider::icon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    m_search->setMinimumWidth(140);
    bar->addWidget(m_search);

    m_importButton = new QPushButton(IconProvider::icon(QStringLiteral("square.and.arrow.down")),
                                     tr("Import\u2026"), header);
    m_importButton->setToolTip(tr("Import maintenance from JSON or CSV"));
    connect(m_importButton, &QPushButton::clicked, this, &MaintenanceLogTab::chooseImportFile);
    bar->addWidget(m_importButton);

    m_exportButton = new QToolButton(header);
    m_exportButton->setText(tr("Export"));
    m_exportButton->setIcon(IconProvider::icon(QStringLiteral("square.and.arrow.up")));
    m_exportButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_exportButton->setToolTip(tr("Export current view as CSV or PDF"));
    m_exportButton->setPopupMode(QToolButton::InstantPopup);
    m_exportButton->setAutoRaise(true);
    auto *exportMenu = new QMenu(m_exportButton);
    exportMenu->addAction(tr("Export CSV\u2026"), this, [this] { chooseExportFile(ExportFormat::csv); });
    exportMenu->addAction(tr("Export PDF\u2026"), this, [this] { chooseExportFile(ExportFormat::pdf); });
    m_exportButton->setMenu(exportMenu);
    bar->addWidget(m_exportButton);
    column->addWidget(barHost);
    column->addWidget(viewstyle::divider(header));

    connect(m_categoryPicker, &QComboBox::currentIndexChanged, this, [this] {
        const int value = m_categoryPicker->currentData().toInt();
        m_filter.category = value < 0 ? std::nullopt : std::optional(static_cast<MaintenanceCategory>(value));
        if (!m_resettingFilters)
            rebuild();
    });
    connect(m_performerPicker, &QComboBox::currentIndexChanged, this, [this] {
        m_filter.performer = static_cast<PerformerFilter>(m_performerPicker->currentData().toInt());
        if (!m_resettingFilters)
            rebuild();
    });
    connect(m_sortPicker, &QComboBox::currentIndexChanged, this, [this] {
        m_filter.sort = static_cast<MaintenanceSort>(m_sortPicker->currentData().toInt());
        if (!m_resettingFilters)
            rebuild();
    });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_filter.search = text;
        if (!m_resettingFilters)
            rebuild();
    });
    return header;
}

QWidget *MaintenanceLogTab::buildEmptyState()
{
    auto *empty = new QWidget(this);
    auto *column = new QVBoxLayout(empty);
    column->setSpacing(10);
    column->addStretch(1);

    auto *icon = new QLabel(empty);
    icon->setPixmap(IconProvider::pixmap(QStringLiteral("wrench.and.screwdriver"), 44,
                                         viewstyle::secondary(palette()), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto *title = viewstyle::plainLabel(tr("No maintenance yet"), empty);
    title->setFont(viewstyle::font(TextStyle::title3, QFont::Bold, font()));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *text = viewstyle::plainLabel(tr("Log oil changes, brake work, tire swaps and anything you fix."), empty);
    viewstyle::setTextColor(text, viewstyle::secondary(palette()));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);

    m_addButton = new QPushButton(tr("Add Maintenance"), empty);
    QPalette p = m_addButton->palette();
    p.setColor(QPalette::Button, viewstyle::accent(palette()));
    p.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
    m_addButton->setPalette(p);
    m_addButton->setMinimumHeight(30);
    connect(m_addButton, &QPushButton::clicked, this, &MaintenanceLogTab::openAddForm);
    // An empty log can also be filled from a file of earlier records.
    m_emptyImportButton = new QPushButton(tr("Import\u2026"), empty);
    m_emptyImportButton->setToolTip(tr("Import maintenance from JSON or CSV"));
    m_emptyImportButton->setMinimumHeight(30);
    connect(m_emptyImportButton, &QPushButton::clicked, this, &MaintenanceLogTab::chooseImportFile);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 6, 0, 0);
    row->addStretch(1);
    row->addWidget(m_addButton);
    row->addWidget(m_emptyImportButton);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    return empty;
}

void MaintenanceLogTab::buildList()
{
    m_list = new QListView(m_content);
    m_model = new MaintenanceLogListModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new MaintenanceRowDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setAccessibleName(tr("Maintenance records"));
    m_list->setMouseTracking(true);
    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        if (MaintenanceEvent *e = m_model->eventAt(index.row()))
            openEditor(e);
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, &MaintenanceLogTab::showContextMenu);
    m_list->installEventFilter(this);
}

bool MaintenanceLogTab::eventFilter(QObject *watched, QEvent *event)
{
    // On a row, Return opens the record and Delete (or Backspace) asks to delete it.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        MaintenanceEvent *e = m_model->eventAt(m_list->currentIndex().row());
        if (e && key->modifiers() == Qt::NoModifier
            && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            openEditor(e);
            return true;
        }
        if (e && (key->matches(QKeySequence::Delete)
                  || (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier))) {
            requestDelete(e);
            return true;
        }
    }
    return VehicleTabPage::eventFilter(watched, event);
}

void MaintenanceLogTab::setVehicle(Vehicle *vehicle)
{
    if (m_vehicle == vehicle)
        return;
    m_vehicle = vehicle;
    m_list->scrollToTop();
    m_list->clearSelection();
    resetFilters(); // each vehicle's log starts unfiltered
    rebuild();
}

void MaintenanceLogTab::resetFilters()
{
    const MaintenanceLogFilter fresh;
    m_resettingFilters = true;
    m_search->clear();
    setCategoryFilter(fresh.category);
    setPerformerFilter(fresh.performer);
    setSort(fresh.sort);
    m_resettingFilters = false;
    m_filter = fresh;
}

void MaintenanceLogTab::setCategoryFilter(std::optional<MaintenanceCategory> category)
{
    m_categoryPicker->setCurrentIndex(m_categoryPicker->findData(category ? int(*category) : -1));
}

void MaintenanceLogTab::setPerformerFilter(PerformerFilter performer)
{
    m_performerPicker->setCurrentIndex(m_performerPicker->findData(int(performer)));
}

void MaintenanceLogTab::setSort(MaintenanceSort sort)
{
    m_sortPicker->setCurrentIndex(m_sortPicker->findData(int(sort)));
}

void MaintenanceLogTab::setSearch(const QString &text)
{
    m_search->setText(text);
}

const std::vector<MaintenanceEvent *> &MaintenanceLogTab::shownEvents() const
{
    return m_model->events();
}

QMessageBox *MaintenanceLogTab::deleteConfirmation() const
{
    return m_confirmation;
}

QWidget *MaintenanceLogTab::currentContent() const
{
    return m_content->currentWidget();
}

void MaintenanceLogTab::showEvent(QShowEvent *event)
{
    VehicleTabPage::showEvent(event);
    // A visit starts afresh; a window brought back from the dock does not.
    if (m_leftByUser && !event->spontaneous()) {
        m_leftByUser = false;
        resetFilters();
        m_stale = true;
    }
    if (m_stale)
        rebuild();
}

void MaintenanceLogTab::hideEvent(QHideEvent *event)
{
    VehicleTabPage::hideEvent(event);
    if (!event->spontaneous())
        m_leftByUser = true;
}

void MaintenanceLogTab::scheduleRebuild()
{
    // A hidden tab catches up when it is shown again.
    if (isVisible())
        rebuild();
    else
        m_stale = true;
}

void MaintenanceLogTab::rebuild()
{
    m_stale = false;
    // A vehicle deleted elsewhere shows nothing until the detail screen moves on.
    Vehicle *vehicle = m_vehicle && !m_vehicle->isDeleted() ? m_vehicle : nullptr;
    const bool hasRecords = vehicle && !vehicle->maintenanceEvents().empty();

    MaintenanceLogSummary summary;
    if (vehicle)
        summary = MaintenanceLog::build(*vehicle, m_filter);
    else
        summary.currency = QStringLiteral("GBP");

    // Keep the selection and the scroll position across the refresh.
    MaintenanceEvent *selected = nullptr;
    if (const QModelIndex current = m_list->currentIndex(); current.isValid() && m_list->selectionModel()->isSelected(current))
        selected = m_model->eventAt(current.row());
    const int scroll = m_list->verticalScrollBar()->value();

    m_model->setEvents(summary.events, vehicle ? vehicle->mileageUnit() : MileageUnit::miles);

    if (selected) {
        const int row = m_model->rowOf(selected);
        if (row >= 0)
            m_list->setCurrentIndex(m_model->index(row));
    }
    m_list->verticalScrollBar()->setValue(scroll);

    m_eventsCard->setValue(QString::number(summary.events.size()));
    m_totalCard->setValue(asCurrency(summary.totalCost, summary.currency, 2, 2));
    m_lastCard->setValue(summary.lastEventDate ? MaintenanceLog::abbreviatedDate(*summary.lastEventDate)
                                               : QStringLiteral("\u2014"));

    m_header->setVisible(hasRecords);
    m_addButton->setEnabled(vehicle != nullptr);
    m_emptyImportButton->setEnabled(vehicle != nullptr);
    m_exportButton->setEnabled(!summary.events.empty());
    if (!hasRecords)
        m_content->setCurrentWidget(m_emptyState);
    else if (summary.events.empty())
        m_content->setCurrentWidget(m_noMatches);
    else
        m_content->setCurrentWidget(m_list);
}

void MaintenanceLogTab::openAddForm()
{
    openEditor(nullptr);
}

void MaintenanceLogTab::openEditor(MaintenanceEvent *event)
{
    if (!m_vehicle || m_vehicle->isDeleted() || m_editor)
        return;
    if (event && event->isDeleted())
        return;
    auto *sheet = new MaintenanceEditorSheet(m_ctx, m_settings, m_errors, m_vehicle, event, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_editor = sheet;
    sheet->open();
}

void MaintenanceLogTab::requestDelete(MaintenanceEvent *event)
{
    if (!event || event->isDeleted() || m_confirmation)
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Delete maintenance record?"),
                                MaintenanceLog::deleteConfirmationText(*event), QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *remove = box->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The record is looked up again when the user answers; it may be gone.
    QPointer<QPushButton> removePtr = remove;
    connect(box, &QMessageBox::buttonClicked, this, [this, removePtr, event](QAbstractButton *button) {
        if (button == removePtr)
            deleteRecord(event);
    });
    m_confirmation = box;
    box->open();
}

void MaintenanceLogTab::deleteRecord(MaintenanceEvent *event)
{
    try {
        MaintenanceLog::deleteEvent(m_ctx, event);
    } catch (const std::exception &error) {
        m_errors.report(QStringLiteral("delete maintenance record"), error);
    }
    rebuild();
}

void MaintenanceLogTab::showContextMenu(const QPoint &pos)
{
    const QModelIndex index = m_list->indexAt(pos);
    MaintenanceEvent *event = m_model->eventAt(index.row());
    if (!index.isValid() || !event)
        return;
    m_list->setCurrentIndex(index);
    QMenu menu(this);
    menu.addAction(IconProvider::icon(QStringLiteral("pencil")), tr("Edit\u2026"), this,
                   [this, event] { openEditor(event); });
    menu.addSeparator();
    menu.addAction(IconProvider::icon(QStringLiteral("trash")), tr("Delete"), this,
                   [this, event] { requestDelete(event); });
    menu.exec(m_list->viewport()->mapToGlobal(pos));
}

// ---- Import and export -------------------------------------------------------

void MaintenanceLogTab::chooseImportFile()
{
    if (!m_vehicle)
        return;
    const QString path = QFileDialog::getOpenFileName(this, tr("Import maintenance"),
                                                      FileDialogs::startFolder(),
                                                      tr("Maintenance files (*.json *.csv *.JSON *.CSV)"));
    if (path.isEmpty())
        return;
    FileDialogs::remember(path);
    showImportResult(importFrom(path));
}

QString MaintenanceLogTab::importFrom(const QString &path)
{
    if (!m_vehicle)
        return QString();
    try {
        return MaintenanceImporter::resultMessage(MaintenanceImporter::importEvents(path, *m_vehicle, m_ctx));
    } catch (const MaintenanceImportError &e) {
        return MaintenanceImporter::failureMessage(e.message());
    } catch (const std::exception &e) {
        return MaintenanceImporter::failureMessage(QString::fromUtf8(e.what()));
    }
}

void MaintenanceLogTab::showImportResult(const QString &message)
{
    if (message.isEmpty())
        return;
    auto *box = new QMessageBox(QMessageBox::NoIcon, tr("Import"), message, QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_importResult = box;
    box->open();
}

void MaintenanceLogTab::chooseExportFile(ExportFormat format)
{
    if (!m_vehicle || shownEvents().empty())
        return;
    const bool csv = format == ExportFormat::csv;
    const QString ext = csv ? QStringLiteral("csv") : QStringLiteral("pdf");
    QFileDialog dialog(this, csv ? tr("Export maintenance CSV") : tr("Export maintenance PDF"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(csv ? tr("CSV files (*.csv)") : tr("PDF documents (*.pdf)"));
    dialog.setDefaultSuffix(ext);
    dialog.setDirectory(FileDialogs::startFolder());
    dialog.selectFile(MaintenanceExporter::defaultExportName(*m_vehicle, ext));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    FileDialogs::remember(dialog.selectedFiles().first());
    exportTo(format, dialog.selectedFiles().first());
}

bool MaintenanceLogTab::exportTo(ExportFormat format, const QString &path)
{
    if (!m_vehicle)
        return false;
    const bool csv = format == ExportFormat::csv;
    const QString action = csv ? QStringLiteral("export maintenance CSV") : QStringLiteral("export maintenance PDF");
    // The records as shown now, in their order.
    const std::vector<MaintenanceEvent *> events = shownEvents();
    QByteArray data;
    if (csv) {
        data = MaintenanceExporter::csv(events).toUtf8();
    } else {
        const auto pdf = MaintenanceExporter::pdf(events, *m_vehicle);
        if (!pdf) {
            m_errors.report(action, QStringLiteral("PDF generation failed"));
            return false;
        }
        data = *pdf;
    }
    try {
        FileOutput::write(path, data);
    } catch (const UserError &error) {
        m_errors.report(action, error.message());
        return false;
    }
    return true;
}

} // namespace dulvo
