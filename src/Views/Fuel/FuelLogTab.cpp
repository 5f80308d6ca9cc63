#include "Views/Fuel/FuelLogTab.h"

#include "Models/ModelContext.h"
#include "Models/Records.h"
#include "Platform/IconProvider.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Common/TextRules.h"
#include "Services/Fuel/FuelStats.h"
#include "Services/Settings/AppSettings.h"
#include "Views/Components/StatCard.h"
#include "Views/Fuel/FuelEntrySheet.h"
#include "Views/Fuel/FuelRow.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace dulvo {

namespace {

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QColor secondaryText(const QPalette &palette)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(0.62);
    return c;
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, colour);
    widget->setPalette(p);
}

QFont resized(const QFont &base, qreal factor, QFont::Weight weight = QFont::Normal)
{
    QFont f = base;
    f.setPointSizeF((base.pointSizeF() > 0 ? base.pointSizeF() : 10.0) * factor);
    f.setWeight(weight);
    return f;
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette p = line->palette();
    QColor c = p.color(QPalette::WindowText);
    c.setAlphaF(0.15);
    p.setColor(QPalette::WindowText, c);
    line->setPalette(p);
    return line;
}

} // namespace

FuelLogTab::FuelLogTab(ModelContext &ctx, AppSettings &settings, ErrorReporter &errors, QWidget *parent)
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
    m_listPage = buildList();
    m_content->addWidget(m_listPage);
    root->addWidget(m_content, 1);

    connect(&m_ctx, &ModelContext::changed, this, &FuelLogTab::scheduleRebuild);
    connect(&m_settings, &AppSettings::settingsChanged, this, [this](const QString &key) {
        if (key == SettingsKey::showEstimatedMileageBadge || key == SettingsKey::fuelMileageInterpolationEnabled)
            scheduleRebuild();
    });
    rebuild();
}

QWidget *FuelLogTab::buildHeader()
{
    auto *header = new QWidget(this);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *figures = new QHBoxLayout;
    figures->setContentsMargins(16, 14, 16, 14);
    figures->setSpacing(24);
    m_countCard = new StatCard(QStringLiteral("Fill-ups"), QString(), QString(), QColor(), header);
    m_totalCard = new StatCard(QStringLiteral("Total spent"), QString(), QString(), QColor(), header);
    m_consumptionCard = new StatCard(FuelLog::consumptionLabel(MileageUnit::miles), QString(), QString(), QColor(),
                                     header);
    m_costCard = new StatCard(FuelLog::costPerDistanceLabel(MileageUnit::miles), QString(), QString(), QColor(),
                              header);
    for (StatCard *card : {m_countCard, m_totalCard, m_consumptionCard, m_costCard})
        figures->addWidget(card, 1);
    column->addLayout(figures);
    column->addWidget(divider(header));

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 16, 8);
    bar->setSpacing(6);
    QLabel *caption = plainLabel(QStringLiteral("Sort"), header);
    setTextColour(caption, secondaryText(palette()));
    m_sortPicker = new QComboBox(header);
    m_sortPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_sortPicker->setAccessibleName(QStringLiteral("Sort"));
    for (FuelSort s : allCases<FuelSort>())
        m_sortPicker->addItem(label(s), int(s));
    caption->setBuddy(m_sortPicker);
    bar->addWidget(caption);
    bar->addWidget(m_sortPicker);
    bar->addStretch(1);
    column->addLayout(bar);
    connect(m_sortPicker, &QComboBox::currentIndexChanged, this, [this] {
        m_sort = static_cast<FuelSort>(m_sortPicker->currentData().toInt());
        rebuild();
    });

    // The missing-mileage banner: orange at 8 % behind the row.
    m_banner = new QFrame(header);
    m_banner->setObjectName(QStringLiteral("missingMileageBanner"));
    m_banner->setStyleSheet(QStringLiteral("QFrame#missingMileageBanner { background: rgba(240, 138, 0, 20); }"));
    auto *row = new QHBoxLayout(m_banner);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(10);
    auto *icon = new QLabel(m_banner);
    const int iconSize = QFontMetrics(font()).height();
    icon->setPixmap(IconProvider::pixmap(QStringLiteral("questionmark.circle"), iconSize, fuelOrange(),
                                         devicePixelRatioF()));
    row->addWidget(icon);
    m_bannerText = plainLabel(QString(), m_banner);
    m_bannerText->setFont(resized(font(), 0.97));
    row->addWidget(m_bannerText);
    row->addStretch(1);
    m_estimateButton = new QPushButton(QStringLiteral("Estimate from dates"), m_banner);
    m_estimateButton->setAutoDefault(false);
    connect(m_estimateButton, &QPushButton::clicked, this, &FuelLogTab::estimateFromDates);
    row->addWidget(m_estimateButton);
    m_disabledLabel = plainLabel(QStringLiteral("Interpolation disabled"), m_banner);
    m_disabledLabel->setFont(resized(font(), 0.88));
    setTextColour(m_disabledLabel, secondaryText(palette()));
    row->addWidget(m_disabledLabel);
    column->addWidget(m_banner);
    m_bannerDivider = divider(header);
    column->addWidget(m_bannerDivider);
    return header;
}

QWidget *FuelLogTab::buildEmptyState()
{
    auto *empty = new QWidget(this);
    auto *column = new QVBoxLayout(empty);
    column->setSpacing(10);
    column->addStretch(1);
    auto *icon = new QLabel(empty);
    icon->setPixmap(IconProvider::pixmap(QStringLiteral("fuelpump"), 44, secondaryText(palette()),
                                         devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    QLabel *title = plainLabel(QStringLiteral("No fuel entries yet"), empty);
    title->setFont(resized(font(), 1.35, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel *text = plainLabel(QStringLiteral("Log every fill-up to track consumption and cost over time."), empty);
    setTextColour(text, secondaryText(palette()));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    m_addButton = new QPushButton(QStringLiteral("Add Fuel Entry"), empty);
    m_addButton->setMinimumHeight(30);
    connect(m_addButton, &QPushButton::clicked, this, &FuelLogTab::openAddForm);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_addButton);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    return empty;
}

QWidget *FuelLogTab::buildList()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_list = new QListView(page);
    m_model = new FuelLogListModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new FuelRowDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setAccessibleName(QStringLiteral("Fill-ups"));
    m_list->setMouseTracking(true);
    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        if (FuelEntry *e = m_model->entryAt(index.row()))
            openEditor(e);
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, &FuelLogTab::showContextMenu);
    m_list->installEventFilter(this);
    column->addWidget(m_list, 1);

    m_showAllButton = new QPushButton(page);
    m_showAllButton->setFlat(true);
    m_showAllButton->setAutoDefault(false);
    m_showAllButton->setCursor(Qt::PointingHandCursor);
    connect(m_showAllButton, &QPushButton::clicked, this, &FuelLogTab::toggleShowAll);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 4, 12, 8);
    row->addWidget(m_showAllButton);
    row->addStretch(1);
    column->addLayout(row);
    return page;
}

Vehicle *FuelLogTab::liveVehicle() const
{
    // A vehicle deleted elsewhere shows nothing until the detail screen moves on.
    return m_vehicle && !m_vehicle->isDeleted() ? m_vehicle : nullptr;
}

void FuelLogTab::setVehicle(Vehicle *vehicle)
{
    if (m_vehicle == vehicle)
        return;
    m_vehicle = vehicle;
    m_plan.clear();
    m_list->scrollToTop();
    m_list->clearSelection();
    rebuild();
}

void FuelLogTab::setSort(FuelSort sort)
{
    m_sortPicker->setCurrentIndex(m_sortPicker->findData(int(sort)));
}

void FuelLogTab::toggleShowAll()
{
    m_showAll = !m_showAll;
    rebuild();
}

const std::vector<FuelEntry *> &FuelLogTab::shownEntries() const
{
    return m_model->entries();
}

QWidget *FuelLogTab::currentContent() const
{
    return m_content->currentWidget();
}

FuelEntrySheet *FuelLogTab::editor() const
{
    return qobject_cast<FuelEntrySheet *>(m_editor.data());
}

bool FuelLogTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        FuelEntry *e = m_model->entryAt(m_list->currentIndex().row());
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

void FuelLogTab::showEvent(QShowEvent *event)
{
    VehicleTabPage::showEvent(event);
    if (m_stale)
        rebuild();
}

void FuelLogTab::scheduleRebuild()
{
    // A hidden tab catches up when it is shown again.
    if (isVisible())
        rebuild();
    else
        m_stale = true;
}

void FuelLogTab::rebuild()
{
    m_stale = false;
    Vehicle *vehicle = liveVehicle();
    const std::vector<FuelEntry *> all = vehicle ? vehicle->fuelEntries() : std::vector<FuelEntry *>();
    const std::vector<FuelEntry *> entries = FuelLog::sorted(all, m_sort);
    const MileageUnit unit = vehicle ? vehicle->mileageUnit() : MileageUnit::miles;

    FuelEntry *selected = nullptr;
    if (const QModelIndex current = m_list->currentIndex();
        current.isValid() && m_list->selectionModel()->isSelected(current))
        selected = m_model->entryAt(current.row());
    const int scroll = m_list->verticalScrollBar()->value();

    const bool collapsed = !m_showAll && entries.size() > std::size_t(FuelLog::recentLimit);
    std::vector<FuelEntry *> rows = entries;
    if (collapsed)
        rows.resize(std::size_t(FuelLog::recentLimit));
    m_model->setEntries(std::move(rows), unit, m_settings.showEstimatedMileageBadge());
    if (selected) {
        if (const int row = m_model->rowOf(selected); row >= 0)
            m_list->setCurrentIndex(m_model->index(row));
    }
    m_list->verticalScrollBar()->setValue(scroll);

    const bool more = entries.size() > std::size_t(FuelLog::recentLimit);
    m_showAllButton->setVisible(more);
    m_showAllButton->setText(m_showAll ? QStringLiteral("Show latest 10") : QStringLiteral("See more entries"));
    m_showAllButton->setIcon(
        IconProvider::icon(m_showAll ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down")));

    if (vehicle) {
        const FuelStats stats = FuelStats::compute(all, unit, vehicle->purchaseMileage());
        const QString currency = FuelLog::currency(entries);
        m_countCard->setValue(formatInteger(qint64(entries.size())));
        m_totalCard->setValue(asCurrency(stats.totalCost, currency, 2, 2));
        m_consumptionCard->setTitle(FuelLog::consumptionLabel(unit));
        m_consumptionCard->setValue(stats.consumptionValue());
        m_costCard->setTitle(FuelLog::costPerDistanceLabel(unit));
        m_costCard->setValue(stats.costPerDistance(currency));
    }

    const int missing = FuelLog::missingMileageCount(all);
    const bool interpolation = m_settings.fuelMileageInterpolationEnabled();
    m_banner->setVisible(missing >= 1);
    m_bannerDivider->setVisible(missing >= 1);
    m_bannerText->setText(FuelLog::missingMileageText(missing));
    m_estimateButton->setVisible(interpolation);
    m_disabledLabel->setVisible(!interpolation);

    m_header->setVisible(!entries.empty());
    m_addButton->setEnabled(vehicle != nullptr);
    m_content->setCurrentWidget(entries.empty() ? m_emptyState : m_listPage);
}

void FuelLogTab::openAddForm()
{
    openEditor(nullptr);
}

FuelEntrySheet *FuelLogTab::openEditor(FuelEntry *entry)
{
    Vehicle *vehicle = liveVehicle();
    if (!vehicle || m_editor || (entry && entry->isDeleted()))
        return nullptr;
    auto *sheet = new FuelEntrySheet(m_ctx, m_errors, vehicle, entry, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_editor = sheet;
    sheet->open();
    return sheet;
}

void FuelLogTab::requestDelete(FuelEntry *entry)
{
    if (!entry || entry->isDeleted() || m_deleteBox)
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete fuel entry?"),
                                FuelLog::deleteConfirmationText(*entry), QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QPointer<QPushButton> removePtr = remove;
    connect(box, &QMessageBox::buttonClicked, this, [this, removePtr, entry](QAbstractButton *button) {
        if (button == removePtr)
            deleteEntry(entry);
    });
    m_deleteBox = box;
    box->open();
}

void FuelLogTab::deleteEntry(FuelEntry *entry)
{
    if (!entry)
        return;
    try {
        FuelLog::deleteEntry(m_ctx, *entry);
    } catch (const std::exception &error) {
        m_errors.report(QStringLiteral("delete fuel entry"), error);
    }
    rebuild();
}

void FuelLogTab::estimateFromDates()
{
    Vehicle *vehicle = liveVehicle();
    if (!vehicle || m_estimateBox)
        return;
    m_plan = FuelMileageEstimator::plan(*vehicle);
    if (m_plan.empty())
        return;
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Estimate missing mileage?"),
                                FuelLog::estimateSummary(m_plan, vehicle->mileageUnit()), QMessageBox::NoButton,
                                this);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *apply = box->addButton(QStringLiteral("Apply"), QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(apply);
    box->setEscapeButton(cancel);
    QPointer<QPushButton> applyPtr = apply;
    connect(box, &QMessageBox::buttonClicked, this, [this, applyPtr](QAbstractButton *button) {
        if (button == applyPtr)
            applyEstimates();
        else
            m_plan.clear();
    });
    // Closing the dialog any other way is a cancel.
    connect(box, &QDialog::rejected, this, [this] { m_plan.clear(); });
    m_estimateBox = box;
    box->open();
}

void FuelLogTab::applyEstimates()
{
    Vehicle *vehicle = liveVehicle();
    const std::vector<FuelMileageEstimator::Estimate> plan = std::move(m_plan);
    m_plan.clear();
    if (!vehicle || plan.empty())
        return;
    try {
        FuelMileageEstimator::apply(m_ctx, *vehicle, plan);
    } catch (const std::exception &error) {
        m_errors.report(QStringLiteral("estimate fuel mileage"), error);
    }
    rebuild();
}

void FuelLogTab::showContextMenu(const QPoint &pos)
{
    const QModelIndex index = m_list->indexAt(pos);
    FuelEntry *entry = m_model->entryAt(index.row());
    if (!index.isValid() || !entry)
        return;
    m_list->setCurrentIndex(index);
    QMenu menu(this);
    menu.addAction(IconProvider::icon(QStringLiteral("pencil")), QStringLiteral("Edit\u2026"), this,
                   [this, entry] { openEditor(entry); });
    menu.addSeparator();
    menu.addAction(IconProvider::icon(QStringLiteral("trash")), QStringLiteral("Delete"), this,
                   [this, entry] { requestDelete(entry); });
    menu.exec(m_list->viewport()->mapToGlobal(pos));
}

} // namespace dulvo
