/*
 * Lets the user tick maintenance jobs in a scoped, searchable list and hands the ticked ones to a
 * callback. A change of scope or search text runs rebuildList, which fills the rows from filtered,
 * itself based on scopeList. Ticks are kept as job names in m_selected, apart from the rows, so
 * they survive a rebuild and can include jobs the current filter hides. Changes to ticks or rows
 * end in refreshState, which updates the scope picker, the footer and Add.
 */
#include "Views/Components/Sheets/JobPickerView.h"

#include "Views/Style/Style.h"

#include "Models/MaintenanceJobCatalog.h"
#include "Platform/Clock.h"
#include "Platform/IconProvider.h"
#include "Services/Maintenance/MaintenanceRecordDraft.h"
#include "Views/Components/Lists/UnavailableView.h"
#include "Views/Components/Fields/SegmentedPicker.h"
#include "Services/Common/TextRules.h"

#include <QFrame>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace dulvo {

namespace {

// Each row keeps its job name under this role, and clicks, keys and refreshes read it back from
// there.
constexpr int kJobRole = Qt::UserRole + 1;

QFrame *rule(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The open circle of an unticked row; the dotted one where the provider
// has no plain circle, so ticked and unticked names stay aligned.
QString untickedSymbol()
{
    const QString circle = QStringLiteral("circle");
    if (IconProvider::glyphCodepoint(circle) || !IconProvider::themeIconName(circle).isEmpty())
        return circle;
    return QStringLiteral("circle.dotted");
}

// The palette's own text colour at 55% opacity, so it suits light and dark palettes alike.
QColor secondaryColor(const QPalette &palette)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(0.55);
    return c;
}

} // namespace

QString JobPickerView::title(Scope scope)
{
    switch (scope) {
    case Scope::category:
        return QStringLiteral("Category");
    case Scope::all:
        return QStringLiteral("All");
    case Scope::history:
        return QStringLiteral("Recent");
    }
    return {};
}

// With a category the picker starts on that scope; without one it starts on All, and the category
// scope is not offered.
JobPickerView::JobPickerView(std::optional<MaintenanceCategory> category, const QStringList &history,
                             std::function<void(const QStringList &)> onAdd, QWidget *parent)
    : Sheet(parent), m_category(category), m_history(history), m_onAdd(std::move(onAdd)),
      m_scope(category ? Scope::category : Scope::all)
{
    setWindowTitle(QStringLiteral("Pick Jobs"));
    setPreferredSize(QSize(520, 520));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->setSpacing(8);
    m_scopePicker = new SegmentedPicker(this);
    QStringList titles;
    // Titles follow the order of scopes(), so a segment's index is also an index into that list.
    // The activated handler and refreshState both rely on this.
    for (Scope s : scopes())
        titles << title(s);
    m_scopePicker->setTitles(titles);
    m_scopePicker->setAccessibleName(QStringLiteral("Scope"));
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Search…"));
    m_search->setClearButtonEnabled(true);
    // The search field and the list share one eventFilter, which moves the focus between them with
    // the arrow keys.
    m_search->installEventFilter(this);
    header->addWidget(m_scopePicker);
    header->addWidget(m_search, 1);
    column->addLayout(header);
    column->addWidget(rule(this));

    m_stack = new QStackedWidget(this);
    m_list = new QListWidget(m_stack);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setContentsMargins(8, 4, 8, 4);
    // Lets the view measure one row and use that size for the rest, which holds because
    // rebuildList gives each row the same size hint.
    m_list->setUniformItemSizes(true);
    m_list->setIconSize(QSize(18, 18));
    m_list->setSpacing(2);
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->installEventFilter(this);
    m_empty = new UnavailableView(QStringLiteral("No matches"), QStringLiteral("magnifyingglass"), m_stack);
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);
    column->addWidget(m_stack, 1);

    m_footer = new QWidget(this);
    auto *footerColumn = new QVBoxLayout(m_footer);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    footerColumn->setSpacing(0);
    footerColumn->addWidget(rule(m_footer));
    auto *footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(12, 8, 12, 8);
    m_count = new QLabel(m_footer);
    m_count->setTextFormat(Qt::PlainText);
    QPalette countPalette = m_count->palette();
    countPalette.setColor(QPalette::WindowText, secondaryColor(countPalette));
    m_count->setPalette(countPalette);
    m_clear = new QPushButton(QStringLiteral("Clear"), m_footer);
    m_clear->setFlat(true);
    m_clear->setAutoDefault(false);
    footerRow->addWidget(m_count);
    footerRow->addStretch(1);
    footerRow->addWidget(m_clear);
    footerColumn->addLayout(footerRow);
    column->addWidget(m_footer);

    column->addWidget(rule(this));
    // In the platform's order; Escape cancels, Return adds.
    auto *buttons = new QDialogButtonBox(this);
    buttons->setContentsMargins(12, 10, 12, 12);
    auto *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setAutoDefault(false);
    m_add = buttons->addButton(QStringLiteral("Add"), QDialogButtonBox::AcceptRole);
    viewstyle::makePrimary(m_add);
    column->addWidget(buttons);

    // An index outside the list falls back to the current scope, so it changes nothing but still
    // rebuilds the rows.
    connect(m_scopePicker, &SegmentedPicker::activated, this,
            [this](int index) { setScope(scopes().value(index, m_scope)); });
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuildList(); });
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { toggle(item->data(kJobRole).toString()); });
    connect(m_clear, &QPushButton::clicked, this, &JobPickerView::clearSelection);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_add, &QPushButton::clicked, this, &JobPickerView::add);

    // Comes after the widgets are made, because rebuildList and the refreshState it calls use the
    // list, the stack, the picker, the footer and Add.
    rebuildList();
    m_search->setFocus();
}

QList<JobPickerView::Scope> JobPickerView::scopes() const
{
    if (m_category)
        return {Scope::category, Scope::all, Scope::history};
    return {Scope::all, Scope::history};
}

// A scope that is not on offer is ignored, such as Scope::category when no category was given, so
// m_scope always has a segment to show.
void JobPickerView::setScope(Scope scope)
{
    if (!scopes().contains(scope))
        return;
    m_scope = scope;
    rebuildList();
}

QString JobPickerView::search() const { return m_search->text(); }

void JobPickerView::setSearch(const QString &text) { m_search->setText(text); }

QStringList JobPickerView::scopeList() const
{
    switch (m_scope) {
    case Scope::category:
        return m_category ? MaintenanceJobCatalog::jobs(*m_category) : QStringList();
    case Scope::all:
        return MaintenanceJobCatalog::all();
    case Scope::history:
        return m_history;
    }
    return {};
}

// Keeps the jobs that contain the trimmed search text, ignoring case and leaving their order
// alone. Searching for "oil" would keep "Oil change" and "Engine oil" but drop "Brakes"; an empty
// search keeps everything.
QStringList JobPickerView::filtered() const
{
    const QString needle = trimmedHorizontally(search(), LineBreaks::trim);
    const QStringList jobs = scopeList();
    if (needle.isEmpty())
        return jobs;
    QStringList out;
    for (const QString &job : jobs)
        if (job.contains(needle, Qt::CaseInsensitive))
            out << job;
    return out;
}

// removeOne reports whether it found the job, so one call both tests and unticks. New ticks go at
// the end, which makes m_selected the order of ticking. Every row with that name is refreshed, in
// case the list holds it more than once.
void JobPickerView::toggle(const QString &job)
{
    if (!m_selected.removeOne(job))
        m_selected.append(job);
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->data(kJobRole).toString() == job)
            refreshRow(m_list->item(i));
    refreshState();
}

// Also drops ticks on jobs that the current scope or search does not show.
void JobPickerView::clearSelection()
{
    m_selected.clear();
    for (int i = 0; i < m_list->count(); ++i)
        refreshRow(m_list->item(i));
    refreshState();
}

// Return in the list can get here with nothing ticked, past the disabled button, so an empty
// selection leaves the dialog open. Otherwise the jobs are passed on in the order they were
// ticked.
void JobPickerView::add()
{
    if (m_selected.isEmpty())
        return;
    if (m_onAdd)
        m_onAdd(m_selected);
    accept();
}

// Each of the two icons is drawn on first use and then shared by the rows until rebuildList resets
// the pair.
const QIcon &JobPickerView::rowIcon(bool ticked)
{
    QIcon &icon = m_rowIcons[ticked ? 1 : 0];
    if (!icon.isNull())
        return icon;
    const QColor tint = ticked ? palette().color(QPalette::Highlight) : secondaryColor(palette());
    const QString symbol = ticked ? QStringLiteral("checkmark.circle.fill") : untickedSymbol();
    // On the highlighted row the symbol takes the highlight's text colour:
    // a tick in the highlight's own colour would not show there.
    const QIcon normal = IconProvider::icon(symbol, tint);
    const QIcon selected = IconProvider::icon(symbol, palette().color(QPalette::HighlightedText));
    const QSize size = m_list->iconSize();
    // Pixmaps for both normal and double density keep the symbol sharp on either kind of screen.
    for (const qreal ratio : {1.0, 2.0}) {
        icon.addPixmap(normal.pixmap(size, ratio), QIcon::Normal);
        icon.addPixmap(selected.pixmap(size, ratio), QIcon::Selected);
    }
    return icon;
}

void JobPickerView::refreshRow(QListWidgetItem *item)
{
    const bool ticked = m_selected.contains(item->data(kJobRole).toString());
    item->setIcon(rowIcon(ticked));
    // The tick is only an icon, so its state is also put into words for screen readers.
    item->setData(Qt::AccessibleDescriptionRole,
                  ticked ? QStringLiteral("selected") : QStringLiteral("not selected"));
}

// Replaces all rows and takes each tick from m_selected again, through refreshRow.
void JobPickerView::rebuildList()
{
    // Deletes the items, so no QListWidgetItem pointer may be kept across a rebuild.
    m_list->clear();
    // Drawn again from the palette the list has now.
    m_rowIcons[0] = QIcon();
    m_rowIcons[1] = QIcon();
    const QStringList jobs = filtered();
    for (const QString &job : jobs) {
        // Giving the list as parent appends the item and makes the list its owner.
        auto *item = new QListWidgetItem(job, m_list);
        item->setData(kJobRole, job);
        item->setSizeHint(QSize(0, 28));
        refreshRow(item);
    }
    if (jobs.isEmpty()) {
        if (m_scope == Scope::history)
            m_empty->setContent(QStringLiteral("No history yet"), QStringLiteral("clock.arrow.circlepath"));
        else
            m_empty->setContent(QStringLiteral("No matches"), QStringLiteral("magnifyingglass"));
        m_stack->setCurrentWidget(m_empty);
    } else {
        m_stack->setCurrentWidget(m_list);
    }
    refreshState();
}

void JobPickerView::refreshState()
{
    // The position depends on the scopes on offer: All is segment 1 with a category and segment 0
    // without one.
    m_scopePicker->setCurrentIndex(int(scopes().indexOf(m_scope)));
    // Always enabled: an empty Recent scope must not trap the user there.
    m_footer->setVisible(!m_selected.isEmpty());
    m_count->setText(Clock::locale().toString(qint64(m_selected.size())) + QStringLiteral(" selected"));
    m_add->setEnabled(!m_selected.isEmpty());
}

bool JobPickerView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return Sheet::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Arrow and Enter keys on the numeric keypad carry KeypadModifier, so that flag is ignored.
    // Keys held with Shift, Ctrl or Alt are not plain and go to the base class.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Down leaves the search for the list, on its first row unless a row
    // is current already.
    if (watched == m_search && plain && key->key() == Qt::Key_Down && m_list->count() > 0
        && m_stack->currentWidget() == m_list) {
        if (!m_list->currentItem())
            m_list->setCurrentRow(0);
        m_list->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (watched == m_list && plain) {
        switch (key->key()) {
        case Qt::Key_Up:
            // Up from the first row goes back to the search.
            if (m_list->currentRow() <= 0) {
                // currentRow is -1 when no row is current, so Up returns to the search in that
                // case too. From any lower row the list handles the key itself.
                m_search->setFocus(Qt::BacktabFocusReason);
                return true;
            }
            break;
        case Qt::Key_Space:
            // Space ticks the current row, as a click does.
            if (m_list->currentItem()) {
                toggle(m_list->currentItem()->data(kJobRole).toString());
                return true;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Return adds what is ticked; with nothing ticked yet, the
            // current row.
            if (m_selected.isEmpty() && m_list->currentItem())
                toggle(m_list->currentItem()->data(kJobRole).toString());
            // The key is consumed even when add finds nothing to hand over, so it does not go on
            // to the list or the dialog.
            add();
            return true;
        default:
            break;
        }
    }
    return Sheet::eventFilter(watched, event);
}

} // namespace dulvo
