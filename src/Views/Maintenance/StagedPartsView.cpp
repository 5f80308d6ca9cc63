/*
 * Edits the parts staged on a maintenance record draft, with one row of widgets for each staged
 * usage. The draft holds the quantities; a row keeps only the id of its usage and looks it up when
 * needed. An edited quantity is written to the draft first, then the row's signal makes the view
 * refresh all figures and emit changed(). Attaching or removing a part changes the draft, after
 * which refresh() matches the rows to it. While a quantity field holds refused text, its subtotal
 * and the section's total show a dash.
 */
#include "Views/Maintenance/StagedPartsView.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/IconProvider.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/ValueBounds.h"
#include "Views/Components/Fields/MeasureFields.h"
#include "Views/Maintenance/InventoryPickerView.h"
#include "Views/Style/Style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dulvo {

using namespace viewstyle;

namespace {

QLabel *mutedLabel(const QString &text, TextStyle style, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setFont(font(style, QFont::Normal, parent->font()));
    setTextColor(label, secondary(parent->palette()));
    return label;
}

QFont digitsFont(TextStyle style, const QFont &base)
{
    QFont f = font(style, QFont::Normal, base);
    f.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
    return f;
}

// What a figure worked out from a refused quantity shows.
const QString kUnknownFigure = QStringLiteral("\u2014");

// The width at which `field` shows the widest quantity it takes whole, in its
// usual frame and in the thicker one of a refused text.
int quantityFieldWidth(QLineEdit *field)
{
    // Reads the field's font, frame and margins, so these have to be set before the call.
    const QFontMetrics metrics(field->font());
    int text = 0;
    // The bound itself may be short in print while the value just below it needs more digits: if
    // it were 1000, 999.99 would be the wider text. Both are measured.
    for (double widest : {bounds::kMaxQuantity, bounds::kMaxQuantity - 0.01})
        text = std::max(text, metrics.horizontalAdvance(QuantityField::format(widest, 2)));
    // The line edit's own margin on either side and its cursor.
    const int inner = text + 2 * 2 + 1;
    QStyleOptionFrame option;
    option.initFrom(field);
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    option.features = QStyleOptionFrame::None;
    const QMargins margins = field->textMargins() + field->contentsMargins();
    const int framed = field->style()
                           ->sizeFromContents(QStyle::CT_LineEdit, &option,
                                              QSize(inner + margins.left() + margins.right(), metrics.height()), field)
                           .width();
    // The refused look: a 2 px border and 3 px of padding on either side.
    const int refused = inner + 2 * (2 + 3) + margins.left() + margins.right();
    // Taking the larger keeps the field's width fixed when its text is refused. For a text of 50
    // px, inner is 55 and the refused look needs 65 plus margins.
    return std::max(framed, refused);
}

// The width of the widest short unit label, so that units of any kind take
// one column.
int unitColumnWidth(const QLabel *label)
{
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (InventoryUnit unit : allCases<InventoryUnit>())
        widest = std::max(widest, metrics.horizontalAdvance(shortLabel(unit)));
    return widest;
}

} // namespace

// ---- StagedUsageRow ----------------------------------------------------------------------

StagedUsageRow::StagedUsageRow(MaintenanceRecordDraft &draft, const QUuid &rowId, QWidget *parent)
    : QWidget(parent), m_draft(draft), m_rowId(rowId)
{
    // The id has to name a usage already in the draft, and that usage has to have an item, as both
    // are read at once. refresh() meets the first condition by taking ids from the staged list.
    const StagedUsage *row = usage();
    InventoryItem *item = row->item;

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(12);

    auto *symbol = new QLabel(this);
    symbol->setFixedWidth(24);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(IconProvider::pixmap(icon(item->category()), 18, accent(palette()),
                                           devicePixelRatioF()));
    layout->addWidget(symbol);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_name = plainLabel(item->name(), this);
    m_name->setFont(viewstyle::font(TextStyle::callout, QFont::Medium, font()));
    texts->addWidget(m_name);
    // Only the parts that are filled in are joined, so no separator dangles beside a missing brand
    // or number. With neither, the label is hidden and takes no height.
    QStringList ids;
    for (const QString &part : {item->brand(), item->partNumber()})
        if (!part.isEmpty())
            ids << part;
    m_detail = mutedLabel(ids.join(QStringLiteral(" \u00B7 ")), TextStyle::caption, this);
    m_detail->setVisible(!ids.isEmpty());
    texts->addWidget(m_detail);
    // Left empty here, as are the other changing figures; refreshFigures() fills them in.
    m_stock = mutedLabel(QString(), TextStyle::caption2, this);
    texts->addWidget(m_stock);
    layout->addLayout(texts, 1);

    m_pack = new QPushButton(row->packShortcutLabel(), this);
    m_pack->setFont(viewstyle::font(TextStyle::caption, QFont::Normal, font()));
    // In a dialog, an auto-default button can be pressed by Return typed in a field, which would
    // add a pack by accident.
    m_pack->setAutoDefault(false);
    m_pack->setVisible(row->showsPackShortcut());
    layout->addWidget(m_pack);

    auto *quantityBox = new QHBoxLayout;
    quantityBox->setSpacing(4);
    m_quantity = new QuantityField(2, this);
    // The bound of every quantity, for an appointment's planned parts too.
    m_quantity->setMaximum(bounds::kMaxQuantity);
    m_quantity->setRequired(true);
    m_quantity->setValue(row->quantity);
    m_quantity->setFrame(true);
    m_quantity->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_quantity->setFont(digitsFont(TextStyle::body, font()));
    // Comes after the frame and font are set, because the width is measured from them.
    m_quantity->setFixedWidth(quantityFieldWidth(m_quantity));
    m_quantity->setAccessibleName(QStringLiteral("Quantity"));
    m_unit = mutedLabel(shortLabel(item->unit()), TextStyle::caption, this);
    m_unit->setFixedWidth(unitColumnWidth(m_unit));
    quantityBox->addWidget(m_quantity);
    quantityBox->addWidget(m_unit);
    layout->addLayout(quantityBox);

    m_subtotal = mutedLabel(QString(), TextStyle::callout, this);
    m_subtotal->setFont(digitsFont(TextStyle::callout, font()));
    // Its width is the column's, set by the section (setSubtotalWidth), so
    // the quantity field stays where it is whatever the subtotal shows.
    m_subtotal->setFixedWidth(80);
    m_subtotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_subtotal);

    m_remove = new QToolButton(this);
    m_remove->setAutoRaise(true);
    m_remove->setIcon(IconProvider::icon(QStringLiteral("minus.circle.fill"), red()));
    m_remove->setIconSize(QSize(16, 16));
    m_remove->setToolTip(QStringLiteral("Remove"));
    m_remove->setAccessibleName(QStringLiteral("Remove ") + item->name());
    layout->addWidget(m_remove);

    // Text that is no number is refused with its reason (the editor's
    // footer names it and holds Save back) and kept as typed.
    connect(m_quantity, &QuantityField::valueEdited, this, [this](double value) {
        // Looked up on each edit, since the staged list can change during the row's life. It is
        // null once the usage has been removed, while the row itself still waits to be deleted.
        StagedUsage *r = usage();
        if (!r)
            return;
        // Written before the signal goes out: the listeners work out their figures from the draft,
        // not from the field.
        r->quantity = value;
        emit quantityChanged();
    });
    // A refused text turns the figures worked out from it into "—", and
    // the text taken again brings them back.
    connect(m_quantity, &CheckedLineEdit::problemChanged, this, [this] { emit quantityChanged(); });
    connect(m_pack, &QPushButton::clicked, this, &StagedUsageRow::addPack);
    // The row doesn't remove itself. The view takes the usage out of the draft and then drops the
    // row.
    connect(m_remove, &QToolButton::clicked, this, [this] { emit removeRequested(m_rowId); });
}

StagedUsage *StagedUsageRow::usage() const { return m_draft.row(m_rowId); }

void StagedUsageRow::addPack()
{
    StagedUsage *r = usage();
    // Checked here as well as through the button's enabled state, which is only as fresh as the
    // last refreshFigures().
    if (!r || !r->canAddPack())
        return;
    r->addPack();
    // The field is set directly because refreshFigures() leaves a focused one alone, and before
    // the signal because the figures depend on whether the field's text is acceptable.
    m_quantity->setValue(r->quantity);
    emit quantityChanged();
}

void StagedUsageRow::refreshFigures()
{
    const StagedUsage *r = usage();
    if (!r)
        return;
    // A used part takes no more than its item can give: the field refuses
    // more, with the reason, and the figures worked out from it show "—". A
    // planned part is held to the bound of every quantity.
    const bool used = !m_draft.isAppointment() && r->maxAllowed() < bounds::kMaxQuantity;
    // With maxAllowed() at 3, a used part may take up to 3, while the same part on an appointment
    // may take up to kMaxQuantity.
    const double bound = used ? r->maxAllowed() : bounds::kMaxQuantity;
    // Comes before the figures below, which ask whether the text is acceptable under the current
    // bound. m_bound is stored before setMaximum() because a change in the field's problem leads
    // back here through quantityChanged; the nested call then finds the bound unchanged and goes
    // no deeper.
    if (bound != m_bound) {
        m_bound = bound;
        m_quantity->setMaximum(bound, used ? r->overStockText() : QString());
    }
    m_stock->setText(r->stockText());
    // While the text is refused, the draft can still hold an earlier quantity, and a subtotal from
    // that would not match what the field shows.
    m_subtotal->setText(m_quantity->isAcceptable() ? asCurrency(r->shownSubtotal(), r->item->currency())
                                                   : kUnknownFigure);
    m_pack->setEnabled(m_quantity->isAcceptable() && r->canAddPack());
    // A focused field is left alone so that typing isn't disturbed, and refused text so that the
    // user can still see and correct it.
    if (!m_quantity->hasFocus() && m_quantity->isAcceptable())
        m_quantity->setValue(r->quantity);
}

bool StagedUsageRow::quantityKnown() const { return m_quantity->isAcceptable(); }

// Measured at the greatest quantity instead of the current one, so the column doesn't shift as the
// user types. If the bound were 1000, a unit price of 12.50 would reserve room for 12500.
int StagedUsageRow::widestSubtotal() const
{
    const StagedUsage *r = usage();
    const QFontMetrics metrics(m_subtotal->font());
    int widest = metrics.horizontalAdvance(kUnknownFigure);
    if (r && r->item) {
        const Decimal most = r->item->unitPrice() * decimalOrZero(bounds::kMaxQuantity);
        widest = std::max(widest, metrics.horizontalAdvance(asCurrency(most, r->item->currency())));
    }
    return widest;
}

void StagedUsageRow::setSubtotalWidth(int width) { m_subtotal->setFixedWidth(width); }

// Left to right as the widgets stand in the row; placeInTabOrder() links them in this sequence.
QList<QWidget *> StagedUsageRow::tabOrder() const { return {m_pack, m_quantity, m_remove}; }

// ---- StagedPartsView ---------------------------------------------------------------------

StagedPartsView::StagedPartsView(MaintenanceRecordDraft &draft, Vehicle *vehicle, QWidget *parent)
    : QWidget(parent), m_draft(draft), m_vehicle(vehicle)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The grouped-section look of the rest of the form.
    m_header = plainLabel(QString(), this);
    QFont headerFont = m_header->font();
    headerFont.setWeight(QFont::DemiBold);
    m_header->setFont(headerFont);
    m_header->setForegroundRole(QPalette::PlaceholderText);
    m_header->setContentsMargins(8, 12, 0, 2);
    column->addWidget(m_header);

    auto *box = new QFrame(this);
    viewstyle::makeGroupedSection(box);
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(14, 10, 14, 10);
    boxColumn->setSpacing(10);

    m_empty = plainLabel(QStringLiteral("No items attached"), box);
    m_empty->setFont(viewstyle::font(TextStyle::callout, QFont::Normal, font()));
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    boxColumn->addWidget(m_empty);

    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(8);
    boxColumn->addLayout(m_rowsLayout);

    m_add = new QPushButton(IconProvider::icon(QStringLiteral("shippingbox"), accent(palette())),
                            QStringLiteral("Add from inventory"), box);
    makeLink(m_add, true);
    auto *addRow = new QHBoxLayout;
    addRow->addWidget(m_add);
    addRow->addStretch(1);
    boxColumn->addLayout(addRow);

    m_subtotalRow = new QWidget(box);
    auto *subtotalLayout = new QHBoxLayout(m_subtotalRow);
    subtotalLayout->setContentsMargins(0, 0, 0, 0);
    subtotalLayout->addWidget(plainLabel(QStringLiteral("Parts subtotal"), m_subtotalRow));
    subtotalLayout->addStretch(1);
    m_subtotal = plainLabel(QString(), m_subtotalRow);
    m_subtotal->setFont(digitsFont(TextStyle::callout, font()));
    subtotalLayout->addWidget(m_subtotal);
    boxColumn->addWidget(m_subtotalRow);
    column->addWidget(box);

    m_footer = plainLabel(QString(), this);
    m_footer->setWordWrap(true);
    m_footer->setFont(viewstyle::font(TextStyle::caption, QFont::Normal, font()));
    m_footer->setForegroundRole(QPalette::PlaceholderText);
    m_footer->setContentsMargins(8, 4, 8, 0);
    column->addWidget(m_footer);

    connect(m_add, &QPushButton::clicked, this, [this] { openPicker(); });
    // Has to come last, since it fills in the labels and buttons built above. Rows for parts
    // already staged are made in this call, before a caller can have connected to rowAdded.
    refresh();
}

void StagedPartsView::refresh()
{
    // Rows follow the staged list; a row kept keeps its widgets (and the
    // focus of its quantity field).
    QList<StagedUsageRow *> rows;
    for (const StagedUsage &r : m_draft.stagedUsages) {
        StagedUsageRow *row = nullptr;
        for (StagedUsageRow *existing : m_rows)
            if (existing->rowId() == r.id)
                row = existing;
        // Connections are made only when a row is created, so a kept row doesn't report each
        // change twice.
        if (!row) {
            row = new StagedUsageRow(m_draft, r.id, this);
            // At this point the new row is in neither m_rows nor the layout; both follow further
            // down.
            emit rowAdded(row);
            // The figures are brought up to date before changed() goes out, so its listeners find
            // them current.
            connect(row, &StagedUsageRow::quantityChanged, this, [this] {
                refreshFigures();
                emit changed();
            });
            connect(row, &StagedUsageRow::removeRequested, this, &StagedPartsView::remove);
        }
        rows << row;
    }
    // m_rows is still the previous list here, and whatever isn't in the new one has lost its
    // usage.
    for (StagedUsageRow *row : m_rows) {
        if (rows.contains(row))
            continue;
        // Its own button may be what asked for the removal: delete it later.
        m_rowsLayout->removeWidget(row);
        // Hidden at once, because the row stays a child of the view until the event loop deletes
        // it.
        row->hide();
        row->deleteLater();
    }
    // Inserting a row that is already in the layout moves it, so the order on screen follows the
    // staged list. After B is removed from A, B, C, A goes to 0 and C to 1.
    for (int i = 0; i < rows.size(); ++i)
        m_rowsLayout->insertWidget(i, rows[i]);
    // Replaced before the calls below, which all walk m_rows.
    m_rows = rows;
    alignColumns();
    placeInTabOrder();

    const bool appointment = m_draft.isAppointment();
    const bool none = m_draft.stagedUsages.empty();
    // Without a vehicle there is no stock to choose from, so the add button is disabled.
    const bool nothingToPick = m_vehicle ? m_draft.availableItems(*m_vehicle).empty() : true;
    m_header->setText(appointment ? QStringLiteral("Parts planned") : QStringLiteral("Parts used"));
    m_empty->setVisible(none);
    m_add->setEnabled(!nothingToPick);
    m_subtotalRow->setVisible(!none);
    // The hint about missing stock needs both conditions. If everything available is already
    // staged, the usual text about deduction stays.
    if (nothingToPick && none)
        m_footer->setText(QStringLiteral("No stock available. Add items in the Inventory tab first."));
    else if (!appointment)
        m_footer->setText(QStringLiteral("Quantities are deducted from inventory when you save."));
    else
        m_footer->setText(QStringLiteral("Planned parts are not deducted from inventory until this "
                                         "appointment is marked completed and paid."));
    refreshFigures();
}

void StagedPartsView::refreshFigures()
{
    // Rows go first: a new bound can make a quantity acceptable or refused, and figuresKnown()
    // below depends on that.
    for (StagedUsageRow *row : m_rows)
        row->refreshFigures();
    m_subtotal->setText(figuresKnown() ? asCurrency(m_draft.partsTotal(), m_draft.currency) : kUnknownFigure);
}

bool StagedPartsView::figuresKnown() const
{
    // True for an empty list as well, so a section without rows has a total rather than a dash,
    // though its subtotal row is hidden then.
    return std::all_of(m_rows.begin(), m_rows.end(), [](const StagedUsageRow *row) { return row->quantityKnown(); });
}

void StagedPartsView::alignColumns()
{
    // 80 px is the least the column takes. Rows needing 70, 95 and 110 px all get 110, which lines
    // up the quantity fields before it.
    int width = 80;
    for (const StagedUsageRow *row : m_rows)
        width = std::max(width, row->widestSubtotal());
    for (StagedUsageRow *row : m_rows)
        row->setSubtotalWidth(width);
}

void StagedPartsView::placeInTabOrder()
{
    // Rows made after the form join the focus chain at its end; they belong
    // before "Add from inventory", after what precedes the section.
    const auto inRow = [this](const QWidget *w) {
        return std::any_of(m_rows.begin(), m_rows.end(), [w](const StagedUsageRow *row) {
            return row->isAncestorOf(w);
        });
    };
    // Walks back from the add button to the nearest widget that can take focus and isn't part of a
    // row. The chain is a ring, so arriving at the button again means there is no such widget, and
    // the order is left as it is.
    QWidget *before = m_add->previousInFocusChain();
    while (before && before != m_add && (before->focusPolicy() == Qt::NoFocus || inRow(before)))
        before = before->previousInFocusChain();
    if (!before || before == m_add)
        return;
    for (const StagedUsageRow *row : m_rows)
        for (QWidget *w : row->tabOrder()) {
            // Each widget is placed right after the one before it. Two rows give: preceding
            // widget, pack, quantity and remove of the first, the same three of the second, then
            // the add button.
            QWidget::setTabOrder(before, w);
            before = w;
        }
}

void StagedPartsView::attach(InventoryItem *item)
{
    // The draft changes first because refresh() builds the rows from it, and changed() comes last
    // so that listeners see the finished state.
    m_draft.attach(item);
    refresh();
    emit changed();
}

void StagedPartsView::remove(const QUuid &rowId)
{
    // rowId can refer to the id stored in the row being removed. It stays valid through this
    // method because refresh() only schedules that row's deletion.
    m_draft.remove(rowId);
    refresh();
    emit changed();
}

InventoryPickerView *StagedPartsView::openPicker()
{
    if (!m_vehicle)
        return nullptr;
    auto *picker = new InventoryPickerView(m_draft.availableItems(*m_vehicle),
                                           [this](InventoryItem *item) { attach(item); }, this);
    // The picker deletes itself when closed, so the returned pointer is good only until then. A
    // choice comes back later through the callback, which runs attach().
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setWindowModality(Qt::WindowModal);
    picker->open();
    return picker;
}

} // namespace dulvo
