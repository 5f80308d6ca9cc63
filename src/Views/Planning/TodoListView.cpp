#include "Views/Planning/TodoListView.h"

#include "Models/ModelContext.h"
#include "Models/Records.h"
#include "Platform/IconProvider.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Planning/TodoList.h"
#include "Views/Style/Style.h"
#include "Views/Components/SectionedList.h"
#include "Views/Components/StatCard.h"
#include "Views/Planning/TodoFormView.h"
#include "Views/Planning/TodoLogAsDoneView.h"
#include "Views/Planning/TodoRow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace dulvo {

TodoListView::TodoListView(ModelContext &ctx, ErrorReporter &errors, DefaultsStore &defaults, QWidget *parent)
    : VehicleTabPage(parent), m_ctx(ctx), m_errors(errors), m_defaults(defaults)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_header = buildHeader();
    root->addWidget(m_header);
    m_content = new QStackedWidget(this);
    m_emptyState = buildEmptyState();
    m_content->addWidget(m_emptyState);
    buildList();
    m_content->addWidget(m_list);
    root->addWidget(m_content, 1);
    connect(&m_ctx, &ModelContext::changed, this, &TodoListView::scheduleRebuild);
    rebuild();
}

QWidget *TodoListView::buildHeader()
{
    auto *header = new QWidget(this);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *figures = new QHBoxLayout;
    figures->setContentsMargins(16, 14, 16, 14);
    figures->setSpacing(24);
    m_toDoCard = new StatCard(tr("To do"), QString(), QString(), QColor(), header);
    m_overdueCard = new StatCard(tr("Overdue"), QString(), QString(), QColor(), header);
    m_costCard = new StatCard(tr("Estimated cost"), QString(), QString(), QColor(), header);
    m_doneCard = new StatCard(tr("Done"), QString(), QString(), QColor(), header);
    for (StatCard *card : {m_toDoCard, m_overdueCard, m_costCard, m_doneCard})
        figures->addWidget(card, 1);
    column->addLayout(figures);
    column->addWidget(viewstyle::divider(header));
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 16, 8);
    bar->setSpacing(12);
    m_searchField = new QLineEdit(header);
    m_searchField->setPlaceholderText(tr("Search\u2026"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setAccessibleName(tr("Search"));
    bar->addWidget(m_searchField, 1);
    m_doneToggle = new QCheckBox(tr("Show done"), header);
    bar->addWidget(m_doneToggle);
    column->addLayout(bar);
    column->addWidget(viewstyle::divider(header));
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_search = t;
        rebuild();
    });
    connect(m_doneToggle, &QCheckBox::toggled, this, [this](bool on) {
        m_showDone = on;
        rebuild();
    });
    return header;
}

QWidget *TodoListView::buildEmptyState()
{
    auto *empty = new QWidget(this);
    auto *column = new QVBoxLayout(empty);
    column->setSpacing(10);
    column->addStretch(1);
    auto *icon = new QLabel(empty);
    icon->setPixmap(IconProvider::pixmap(QStringLiteral("checklist"), 44, viewstyle::secondary(palette()), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto *title = viewstyle::plainLabel(tr("No planned maintenance"), empty);
    title->setFont(viewstyle::font(viewstyle::TextStyle::title3, QFont::Bold, font()));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *text = viewstyle::plainLabel(
        tr("Add jobs you plan to do \u2014 later log them as done to move them into the Maintenance log."), empty);
    viewstyle::setTextColor(text, viewstyle::secondary(palette()));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    m_addButton = new QPushButton(tr("Add To-Do"), empty);
    QPalette p = m_addButton->palette();
    p.setColor(QPalette::Button, viewstyle::accent(palette()));
    p.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
    m_addButton->setPalette(p);
    m_addButton->setMinimumHeight(30);
    connect(m_addButton, &QPushButton::clicked, this, &TodoListView::openAddForm);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_addButton);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    return empty;
}

void TodoListView::buildList()
{
    m_list = new QListView(m_content);
    m_model = new SectionedListModel(m_list);
    m_delegate = new TodoRowDelegate(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setMouseTracking(true);
    m_list->setAccessibleName(tr("To-do list"));
    connect(m_delegate, &TodoRowDelegate::actionTriggered, this,
            [this](PlannedMaintenance *plan, TodoRowDelegate::Action action) {
                switch (action) {
                case TodoRowDelegate::Action::logDone:
                    openLogAsDone(plan);
                    break;
                case TodoRowDelegate::Action::edit:
                    openEditor(plan);
                    break;
                case TodoRowDelegate::Action::remove:
                    requestDelete(plan);
                    break;
                }
            });
    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        auto *plan = static_cast<PlannedMaintenance *>(m_model->recordAt(index.row()));
        if (plan && !plan->isDone())
            openEditor(plan);
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, &TodoListView::showContextMenu);
}

void TodoListView::setVehicle(Vehicle *vehicle)
{
    if (m_vehicle == vehicle)
        return;
    m_vehicle = vehicle;
    m_list->scrollToTop();
    rebuild();
}

void TodoListView::setSearch(const QString &text) { m_searchField->setText(text); }
void TodoListView::setShowDone(bool on) { m_doneToggle->setChecked(on); }

std::vector<PlannedMaintenance *> TodoListView::shownPlans() const
{
    std::vector<PlannedMaintenance *> out;
    for (const SectionedListModel::Entry &e : m_model->entries())
        if (!e.header)
            out.push_back(static_cast<PlannedMaintenance *>(e.record));
    return out;
}

QStringList TodoListView::sectionTitles() const
{
    QStringList out;
    for (const SectionedListModel::Entry &e : m_model->entries())
        if (e.header)
            out << e.title;
    return out;
}

QWidget *TodoListView::currentContent() const { return m_content->currentWidget(); }

void TodoListView::showEvent(QShowEvent *event)
{
    VehicleTabPage::showEvent(event);
    if (m_stale)
        rebuild();
}

void TodoListView::scheduleRebuild()
{
    if (isVisible())
        rebuild();
    else
        m_stale = true;
}

void TodoListView::rebuild()
{
    m_stale = false;
    Vehicle *vehicle = m_vehicle && !m_vehicle->isDeleted() ? m_vehicle : nullptr;
    const bool any = vehicle && !vehicle->plannedMaintenance().empty();
    TodoSummary s;
    if (vehicle) {
        s = TodoList::summarize(*vehicle, m_search, m_defaults);
        m_delegate->setVehicleMileage(vehicle->mileage(), vehicle->mileageUnit());
    }
    const int scroll = m_list->verticalScrollBar()->value();
    std::vector<SectionedListModel::Entry> entries;
    if (!s.pending.empty()) {
        entries.push_back({true, QStringLiteral("checklist"), tr("To do"), nullptr, 0});
        for (PlannedMaintenance *p : s.pending)
            entries.push_back({false, QString(), QString(), p, 0});
    }
    if (m_showDone && !s.done.empty()) {
        entries.push_back({true, QStringLiteral("checkmark.circle.fill"), tr("Done"), nullptr, 1});
        for (PlannedMaintenance *p : s.done)
            entries.push_back({false, QString(), QString(), p, 1});
    }
    m_model->setEntries(std::move(entries));
    m_list->verticalScrollBar()->setValue(scroll);
    m_toDoCard->setValue(QString::number(s.pending.size()));
    m_overdueCard->setValue(QString::number(s.overdueCount));
    m_costCard->setValue(s.estimatedTotalText());
    m_doneCard->setValue(QString::number(s.done.size()));
    m_header->setVisible(any);
    m_addButton->setEnabled(vehicle != nullptr);
    m_content->setCurrentWidget(any ? static_cast<QWidget *>(m_list) : m_emptyState);
}

void TodoListView::openAddForm() { openEditor(nullptr); }

void TodoListView::openEditor(PlannedMaintenance *plan)
{
    if (!m_vehicle || m_vehicle->isDeleted() || m_sheet || (plan && plan->isDeleted()))
        return;
    auto *sheet = new TodoFormView(m_ctx, m_errors, m_defaults, m_vehicle, plan, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}

void TodoListView::openLogAsDone(PlannedMaintenance *plan)
{
    if (!m_vehicle || m_vehicle->isDeleted() || m_sheet || !plan || plan->isDeleted() || plan->isDone())
        return;
    auto *sheet = new TodoLogAsDoneView(m_ctx, m_errors, *m_vehicle, *plan, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}

void TodoListView::requestDelete(PlannedMaintenance *plan)
{
    if (!plan || plan->isDeleted() || m_confirmation)
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Delete to-do?"), TodoList::deleteConfirmationText(*plan),
                                QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *remove = box->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QPointer<QPushButton> removePtr = remove;
    connect(box, &QMessageBox::buttonClicked, this, [this, removePtr, plan](QAbstractButton *button) {
        if (button == removePtr)
            deletePlan(plan);
    });
    m_confirmation = box;
    box->open();
}

void TodoListView::deletePlan(PlannedMaintenance *plan)
{
    if (!plan || plan->isDeleted())
        return;
    try {
        PlannedMaintenanceService::deletePlan(m_ctx, *plan);
    } catch (const std::exception &e) {
        m_errors.report(QStringLiteral("delete planned maintenance"), e);
    }
    rebuild();
}

void TodoListView::showContextMenu(const QPoint &pos)
{
    const QModelIndex index = m_list->indexAt(pos);
    auto *plan = static_cast<PlannedMaintenance *>(m_model->recordAt(index.row()));
    if (!plan)
        return;
    m_list->setCurrentIndex(index);
    QMenu menu(this);
    if (!plan->isDone()) {
        menu.addAction(IconProvider::icon(QStringLiteral("checkmark.circle")), tr("Log as done\u2026"), this,
                       [this, plan] { openLogAsDone(plan); });
        menu.addSeparator();
    }
    menu.addAction(IconProvider::icon(QStringLiteral("pencil")), tr("Edit\u2026"), this, [this, plan] { openEditor(plan); });
    menu.addSeparator();
    menu.addAction(IconProvider::icon(QStringLiteral("trash")), tr("Delete"), this, [this, plan] { requestDelete(plan); });
    menu.exec(m_list->viewport()->mapToGlobal(pos));
}

} // namespace dulvo
