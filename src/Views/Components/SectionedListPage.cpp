/*
 * Stacks a header over a content area that shows an empty state, an optional no-matches view or
 * the sectioned list. The owner hands its refresh function to refreshFrom(), and later refresh()
 * calls go through the same gate. showEntries() replaces the model's entries, restores the
 * position and then picks which content is visible. The open sheet and the delete question sit in
 * guarded pointers that turn null once the widget is destroyed, and that is what lets the next one
 * open.
 */
#include "Views/Components/SectionedListPage.h"

#include "Platform/IconProvider.h"

#include "Views/Components/RecordActions.h"
#include "Views/Components/RefreshGate.h"
#include "Views/Components/ListHeader.h"
#include "Views/Components/UnavailableView.h"

#include <QDialog>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace dulvo {

SectionedListPage::SectionedListPage(SectionedRowDelegate *delegate, const QString &listName, QWidget *parent)
    : QWidget(parent), m_header(new ListHeader(this)), m_content(new QStackedWidget(this)),
      m_emptyState(new UnavailableView(QString(), QString(), m_content)), m_list(new QListView(m_content)),
      m_model(new SectionedListModel(m_list))
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(m_header);
    // The list scrolls and the empty states are short: the content never makes a short window taller.
    m_content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    root->addWidget(m_content, 1);
    m_content->addWidget(m_emptyState);
    m_content->addWidget(m_list);

    // A Qt view does not take ownership of its delegate, so the parent set here ties the
    // delegate's life to the list.
    delegate->setParent(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(delegate);
    setUpRecordList(m_list, listName);
    connect(delegate, &SectionedRowDelegate::actionTriggered, this, &SectionedListPage::actionTriggered);
}

UnavailableView *SectionedListPage::addNoMatchesState()
{
    // Made on the first call and handed back on later ones. It goes in between the empty state and
    // the list, which is harmless because pages are chosen by widget and not by index.
    if (!m_noMatches) {
        m_noMatches = new UnavailableView(tr("No matches"), QStringLiteral("magnifyingglass"), m_content);
        m_content->insertWidget(1, m_noMatches);
    }
    return m_noMatches;
}

QWidget *SectionedListPage::currentContent() const { return m_content->currentWidget(); }

void SectionedListPage::refreshFrom(ModelContext &ctx, std::function<void()> refresh)
{
    m_gate = new RefreshGate(this, ctx, std::move(refresh));
    m_gate->refresh();
}

void SectionedListPage::refresh()
{
    // Until refreshFrom() has made the gate, this does nothing.
    if (m_gate)
        m_gate->refresh();
}

void SectionedListPage::showEntries(std::vector<SectionedListModel::Entry> entries, bool hasRecords)
{
    // Keep the selection (when asked) and the scroll position across the refresh.
    void *selected = nullptr;
    // The record is remembered rather than the row, as rows shift when entries change. A current
    // row need not be selected: resetPosition() clears the selection but leaves the current index,
    // and without the isSelected() check the next refresh would select that row again.
    if (const QModelIndex cur = m_list->currentIndex();
        m_keepsSelection && cur.isValid() && m_list->selectionModel()->isSelected(cur))
        selected = m_model->recordAt(cur.row());
    const int scroll = m_list->verticalScrollBar()->value();
    // Read before the entries are moved away on the next line.
    const bool noEntries = entries.empty();
    m_model->setEntries(std::move(entries));
    // A negative row means the record is no longer listed, and nothing is selected in its place.
    if (selected) {
        if (const int row = m_model->rowOf(selected); row >= 0)
            m_list->setCurrentIndex(m_model->index(row));
    }
    // Comes after the selection, because making a row current can scroll the list to it.
    m_list->verticalScrollBar()->setValue(scroll);

    // With records but no entries the header stays, above the no-matches view or, if that was
    // never added, an empty list.
    m_header->setVisible(hasRecords);
    if (!hasRecords)
        m_content->setCurrentWidget(m_emptyState);
    else if (noEntries && m_noMatches)
        m_content->setCurrentWidget(m_noMatches);
    else
        m_content->setCurrentWidget(m_list);
}

void SectionedListPage::resetPosition()
{
    m_list->scrollToTop();
    m_list->clearSelection();
}

QMessageBox *SectionedListPage::askToDelete(const QString &title, const QString &text, std::function<void()> onDelete)
{
    // While a question is open the new one is dropped along with its `onDelete`, so callers must
    // expect null.
    if (m_confirmation)
        return nullptr;
    // The qualified name is needed: the member function of the same name hides the free one.
    m_confirmation = dulvo::askToDelete(parentWidget() ? parentWidget() : this, title, text, std::move(onDelete));
    return m_confirmation;
}

QMessageBox *SectionedListPage::deleteConfirmation() const { return m_confirmation; }

bool SectionedListPage::hasOpenSheet() const { return !m_sheet.isNull(); }

QWidget *SectionedListPage::openSheet() const { return m_sheet; }

void SectionedListPage::openSheet(QDialog *sheet)
{
    // A refused sheet is disposed of here, so the caller must not use `sheet` afterwards unless it
    // was opened.
    if (m_sheet) {
        sheet->deleteLater();
        return;
    }
    // Deletion on close is also what empties m_sheet; a sheet that was merely hidden would block
    // every later one.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}

void SectionedListPage::bindFinishableActions(FinishableActions actions)
{
    // The lambdas below outlive `actions`, so they capture their own copies of its functions.
    const auto isFinished = actions.isFinished;
    const auto open = actions.open;
    const auto finish = actions.finish;
    bindRecordActions(m_list, {[this](int row) { return m_model->recordAt(row); }, actions.open, actions.remove, false,
                               [this, isFinished, finish, text = actions.finishText](void *record, QMenu &menu) {
                                   if (isFinished(record))
                                       return;
                                   // The entry holds the bare record pointer, which must still be
                                   // valid when the entry is chosen.
                                   menu.addAction(IconProvider::icon(QStringLiteral("checkmark.circle")), text, this,
                                                  [finish, record] { finish(record); });
                                   menu.addSeparator();
                               },
                               [isFinished, open](void *record) {
                                   if (!isFinished(record))
                                       open(record);
                               }});
}

} // namespace dulvo
