#include "Views/Compliance/ComplianceView.h"

#include "Models/ModelContext.h"
#include "Models/Records.h"
#include "Platform/IconProvider.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Compliance/ComplianceRecordService.h"
#include "Services/Settings/AppSettings.h"
#include "Views/Components/UnavailableView.h"
#include "Views/Compliance/ComplianceFormView.h"
#include "Views/Compliance/ComplianceRow.h"
#include "Views/Compliance/ComplianceStatusCard.h"
#include "Views/Compliance/ComplianceStyle.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace dulvo {

using namespace compliancestyle;

namespace {

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette p = line->palette();
    QColor c = p.color(QPalette::WindowText);
    c.setAlphaF(0.12f);
    p.setColor(QPalette::WindowText, c);
    line->setPalette(p);
    return line;
}

} // namespace

ComplianceView::ComplianceView(ModelContext &ctx, AppSettings &settings, ErrorReporter &errors,
                               NotificationCenter &center, QWidget *parent)
    : VehicleTabPage(parent), m_ctx(ctx), m_settings(settings), m_errors(errors), m_center(center)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_header = buildHeader();
    root->addWidget(m_header);

    m_content = new QStackedWidget(this);
    m_emptyState = buildEmptyState();
    m_content->addWidget(m_emptyState);
    m_list = new QListView(m_content);
    m_model = new ComplianceListModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ComplianceRowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setAccessibleName(tr("Compliance records"));
    m_list->setMouseTracking(true);
    m_list->setSpacing(2);
    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        if (ComplianceRecord *r = m_model->recordAt(index.row()))
            openEditor(r);
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, &ComplianceView::showContextMenu);
    m_content->addWidget(m_list);
    // The list scrolls and the empty states are short: the content never makes a short window taller.
    m_content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    root->addWidget(m_content, 1);

    connect(&m_ctx, &ModelContext::changed, this, &ComplianceView::scheduleRebuild);
    rebuild();
}

QWidget *ComplianceView::buildHeader()
{
    auto *header = new QWidget(this);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *strip = new QScrollArea(header);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    auto *cards = new QWidget(strip);
    auto *row = new QHBoxLayout(cards);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    for (std::size_t i = 0; i < m_cards.size(); ++i) {
        m_cards[i] = new ComplianceStatusCard(ComplianceList::cardTypes[i], nullptr, cards);
        row->addWidget(m_cards[i]);
    }
    row->addStretch(1);
    strip->setWidget(cards);
    strip->setFixedHeight(cards->sizeHint().height());
    column->addWidget(strip);
    column->addWidget(divider(header));

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 16, 8);
    bar->setSpacing(6);
    QLabel *caption = plainLabel(tr("Sort"), header);
    setTextColour(caption, secondary(palette()));
    m_sortPicker = new QComboBox(header);
    m_sortPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_sortPicker->setAccessibleName(tr("Sort"));
    for (ComplianceSort s : allCases<ComplianceSort>())
        m_sortPicker->addItem(label(s), int(s));
    caption->setBuddy(m_sortPicker);
    bar->addWidget(caption);
    bar->addWidget(m_sortPicker);
    bar->addStretch(1);
    column->addLayout(bar);
    column->addWidget(divider(header));
    connect(m_sortPicker, &QComboBox::currentIndexChanged, this, [this] {
        m_sort = static_cast<ComplianceSort>(m_sortPicker->currentData().toInt());
        rebuild();
    });
    return header;
}

QWidget *ComplianceView::buildEmptyState()
{
    auto *empty = new QWidget(this);
    auto *column = new QVBoxLayout(empty);
    column->setSpacing(10);
    column->addStretch(1);
    auto *title = new UnavailableView(tr("No compliance records"), QStringLiteral("checkmark.seal"), empty);
    column->addWidget(title);
    QLabel *text = plainLabel(tr("Track MOT, road tax, insurance and other renewals so you never miss an expiry."),
                              empty);
    setTextColour(text, secondary(palette()));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    m_addButton = new QPushButton(tr("Add Record"), empty);
    QPalette p = m_addButton->palette();
    p.setColor(QPalette::Button, accent(palette()));
    p.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
    m_addButton->setPalette(p);
    m_addButton->setMinimumHeight(30);
    connect(m_addButton, &QPushButton::clicked, this, &ComplianceView::openAddForm);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_addButton);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(2);
    return empty;
}

void ComplianceView::setVehicle(Vehicle *vehicle)
{
    if (m_vehicle == vehicle)
        return;
    m_vehicle = vehicle;
    m_list->scrollToTop();
    m_list->clearSelection();
    rebuild();
}

void ComplianceView::setSort(ComplianceSort sort)
{
    m_sortPicker->setCurrentIndex(m_sortPicker->findData(int(sort)));
}

const std::vector<ComplianceRecord *> &ComplianceView::shownRecords() const { return m_model->records(); }

QWidget *ComplianceView::currentContent() const { return m_content->currentWidget(); }

void ComplianceView::showEvent(QShowEvent *event)
{
    VehicleTabPage::showEvent(event);
    if (m_stale)
        rebuild();
}

void ComplianceView::scheduleRebuild()
{
    if (isVisible())
        rebuild();
    else
        m_stale = true;
}

void ComplianceView::rebuild()
{
    m_stale = false;
    Vehicle *vehicle = m_vehicle && !m_vehicle->isDeleted() ? m_vehicle : nullptr;
    std::vector<ComplianceRecord *> records;
    std::map<ComplianceType, ComplianceRecord *> latest;
    if (vehicle) {
        records = ComplianceList::sorted(*vehicle, m_sort);
        latest = ComplianceList::latestByType(*vehicle);
    }
    ComplianceRecord *selected = nullptr;
    if (const QModelIndex current = m_list->currentIndex();
        current.isValid() && m_list->selectionModel()->isSelected(current))
        selected = m_model->recordAt(current.row());
    m_model->setRecords(records);
    if (selected) {
        const auto it = std::find(records.begin(), records.end(), selected);
        if (it != records.end())
            m_list->setCurrentIndex(m_model->index(int(it - records.begin())));
    }
    for (ComplianceStatusCard *card : m_cards) {
        const auto it = latest.find(card->type());
        card->setRecord(it == latest.end() ? nullptr : it->second);
    }
    m_header->setVisible(!records.empty());
    m_addButton->setEnabled(vehicle != nullptr);
    m_content->setCurrentWidget(records.empty() ? m_emptyState : static_cast<QWidget *>(m_list));
}

void ComplianceView::openAddForm() { openEditor(nullptr); }

ComplianceFormView *ComplianceView::openForm() const { return m_form; }

ComplianceFormView *ComplianceView::openEditor(ComplianceRecord *record)
{
    if (!m_vehicle || m_vehicle->isDeleted() || m_form)
        return nullptr;
    if (record && record->isDeleted())
        return nullptr;
    auto *form = new ComplianceFormView(m_ctx, m_center, m_errors, *m_vehicle, record,
                                        AppSettings::storedDefaultCurrency(m_settings.defaults()), this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::WindowModal);
    m_form = form;
    form->open();
    return form;
}

QMessageBox *ComplianceView::requestDelete(ComplianceRecord *record)
{
    if (!record || record->isDeleted() || m_confirmation)
        return nullptr;
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Delete record?"),
                                ComplianceList::deleteConfirmationText(*record), QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *remove = box->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QPointer<QPushButton> removePtr = remove;
    connect(box, &QMessageBox::buttonClicked, this, [this, removePtr, record](QAbstractButton *button) {
        if (button == removePtr)
            deleteRecord(record);
    });
    m_confirmation = box;
    box->open();
    return box;
}

void ComplianceView::deleteRecord(ComplianceRecord *record)
{
    if (!record || record->isDeleted())
        return;
    try {
        ComplianceRecordService::deleteRecord(m_ctx, m_center, *record);
    } catch (const std::exception &error) {
        m_errors.report(QStringLiteral("delete compliance record"), error);
    }
    rebuild();
}

void ComplianceView::showContextMenu(const QPoint &pos)
{
    const QModelIndex index = m_list->indexAt(pos);
    ComplianceRecord *record = m_model->recordAt(index.row());
    if (!index.isValid() || !record)
        return;
    m_list->setCurrentIndex(index);
    QMenu menu(this);
    menu.addAction(IconProvider::icon(QStringLiteral("pencil")), tr("Edit\u2026"), this,
                   [this, record] { openEditor(record); });
    menu.addSeparator();
    menu.addAction(IconProvider::icon(QStringLiteral("trash")), tr("Delete"), this,
                   [this, record] { requestDelete(record); });
    menu.exec(m_list->viewport()->mapToGlobal(pos));
}

} // namespace dulvo
