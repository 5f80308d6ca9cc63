#include "Views/Components/Lists/SectionedListPage.h"

#include "Platform/IconProvider.h"

#include "Views/Components/Lists/RecordActions.h"
#include "Views/Components/Lists/ListHeader.h"
#include "Views/Components/Lists/RecordListView.h"

#include <QDialog>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>

namespace dulvo {

namespace {

// Rows laid out per event in a long list.
constexpr int kLayoutBatch = 50000;

} // namespace

SectionedListPage::SectionedListPage(SectionedRowDelegate *delegate, const QString &listName, QWidget *parent)
    : RecordTabPage(parent), m_header(new ListHeader(this)), m_list(new RecordListView(this)),
      m_model(new SectionedListModel(m_list))
{
    // No type-ahead: its record rows give no text to look at.
    setHeader(m_header);
    setListContent(m_list);

    delegate->setParent(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(delegate);
    m_list->setBatchSize(kLayoutBatch);
    setUpRecordList(m_list, listName);
    connect(delegate, &SectionedRowDelegate::actionTriggered, this, &SectionedListPage::actionTriggered);
}

void SectionedListPage::showEntries(std::vector<SectionedListModel::Entry> entries, bool hasRecords)
{
    putEntries([&](SectionedListModel &model) { model.setEntries(std::move(entries)); }, hasRecords);
}

void SectionedListPage::changeEntries(std::vector<SectionedListModel::Entry> entries, bool hasRecords,
                                      const std::vector<const Record *> &changed)
{
    putEntries([&](SectionedListModel &model) { model.changeEntries(std::move(entries), changed); }, hasRecords);
}

void SectionedListPage::editEntries(const std::function<void(SectionedListModel &model)> &edit, bool hasRecords)
{
    // Rows are changed one by one where the list knows them all.
    m_model->tellAll();
    putEntries(edit, hasRecords);
}

void SectionedListPage::putEntries(const std::function<void(SectionedListModel &model)> &put, bool hasRecords)
{
    // Keep the selection (when asked) and the scroll position across the refresh.
    Record *selected = nullptr;
    if (const QModelIndex cur = m_list->currentIndex();
        m_keepsSelection && cur.isValid() && m_list->selectionModel()->isSelected(cur))
        selected = m_model->recordAt(cur.row());
    const int scroll = m_list->verticalScrollBar()->value();
    // A long list is laid out a batch of rows per event, so that a million
    // rows do not hold the window up in one; only from the top, since a kept
    // scroll position beyond the first batch would not be there yet.
    m_list->setLayoutMode(scroll == 0 ? QListView::Batched : QListView::SinglePass);
    // Likewise its rows are told to the list a step at a time.
    m_model->setTellsInSteps(scroll == 0);
    put(*m_model);
    if (selected && m_model->recordAt(m_list->currentIndex().row()) != selected) {
        if (const int row = m_model->rowOf(selected); row >= 0)
            m_list->setCurrentIndex(m_model->index(row));
    }
    m_list->verticalScrollBar()->setValue(scroll);
    showContent(hasRecords, m_model->rowCount() > 0);
}

void SectionedListPage::resetPosition()
{
    m_list->scrollToTop();
    m_list->clearSelection();
}

QMessageBox *SectionedListPage::askToDelete(const QString &title, const QString &text, std::function<void()> onDelete)
{
    if (m_confirmation)
        return nullptr;
    m_confirmation = dulvo::askToDelete(parentWidget() ? parentWidget() : this, title, text, std::move(onDelete));
    return m_confirmation;
}

QMessageBox *SectionedListPage::deleteConfirmation() const { return m_confirmation; }

bool SectionedListPage::hasOpenSheet() const { return !m_sheet.isNull(); }

QWidget *SectionedListPage::openSheet() const { return m_sheet; }

void SectionedListPage::openSheet(QDialog *sheet)
{
    if (m_sheet) {
        sheet->deleteLater();
        return;
    }
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}

void SectionedListPage::bindFinishableActions(FinishableActions actions)
{
    const auto isFinished = actions.isFinished;
    const auto open = actions.open;
    const auto finish = actions.finish;
    RecordListActions<Record> bound{[this](int row) { return m_model->recordAt(row); }, actions.open,
                                    actions.remove};
    bound.leadingMenu = [this, isFinished, finish, text = actions.finishText](Record *record, QMenu &menu) {
        if (isFinished(record))
            return;
        menu.addAction(IconProvider::icon(QStringLiteral("checkmark.circle")), text, this,
                       [finish, record] { finish(record); });
        menu.addSeparator();
    };
    bound.activate = [isFinished, open](Record *record) {
        if (!isFinished(record))
            open(record);
    };
    dulvo::bindRecordActions(m_list, std::move(bound));
}

} // namespace dulvo
