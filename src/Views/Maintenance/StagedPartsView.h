#pragma once

// The parts section of the maintenance editor: one row per part staged from
// the vehicle's inventory (quantity, stock line, "+1 pack" shortcut, value,
// remove button), the button that opens the inventory picker, the parts
// subtotal and a footer that says how stock is treated. It edits the
// editor's draft only; the store changes when the record is saved.

#include "Models/FieldBounds.h"
#include "Services/Maintenance/MaintenanceRecordDraft.h"

#include <QUuid>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace dulvo {

class InventoryItem;
class InventoryPickerView;
class QuantityField;
class Vehicle;

class StagedUsageRow : public QWidget {
    Q_OBJECT
public:
    StagedUsageRow(MaintenanceRecordDraft &draft, const QUuid &rowId, QWidget *parent = nullptr);

    QUuid rowId() const { return m_rowId; }
    StagedUsage *usage() const;

    // The stock line, subtotal and pack button from the row's current values,
    // the subtotal in the item's own currency. The quantity text is left
    // alone while it is being edited.
    // The subtotal shows "—" while the quantity field refuses its text.
    void refreshFigures();
    void addPack();

    // The quantity field takes its text, so the figures worked out from it
    // hold.
    bool quantityKnown() const;
    // The subtotal column: the width of the widest subtotal the row can
    // show, and the width the section gives every row.
    int widestSubtotal() const;
    void setSubtotalWidth(int width);
    // The row's controls in the order Tab reaches them.
    QList<QWidget *> tabOrder() const;

    QuantityField *quantityField() const { return m_quantity; }
    QPushButton *packButton() const { return m_pack; }
    QToolButton *removeButton() const { return m_remove; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *detailLabel() const { return m_detail; }
    QLabel *stockLabel() const { return m_stock; }
    QLabel *subtotalLabel() const { return m_subtotal; }

signals:
    void quantityChanged();
    void removeRequested(const QUuid &rowId);

private:
    MaintenanceRecordDraft &m_draft;
    QUuid m_rowId;
    QLabel *m_name;
    QLabel *m_detail;
    QLabel *m_stock;
    QPushButton *m_pack;
    QuantityField *m_quantity;
    QLabel *m_unit;
    QLabel *m_subtotal;
    QToolButton *m_remove;
    double m_bound = bounds::kMaxQuantity; // the most the quantity field takes
};

class StagedPartsView : public QWidget {
    Q_OBJECT
public:
    StagedPartsView(MaintenanceRecordDraft &draft, Vehicle *vehicle, QWidget *parent = nullptr);

    // Rebuilds the rows and texts from the draft (after a change of parts,
    // status or currency made elsewhere).
    void refresh();
    // Subtotals, the parts total and the pack buttons, rows kept; the
    // parts total shows "—" while a row's quantity is refused.
    void refreshFigures();
    // No row's quantity field refuses its text.
    bool figuresKnown() const;

    // The actions of the section.
    void attach(InventoryItem *item);
    void remove(const QUuid &rowId);
    InventoryPickerView *openPicker();

    QLabel *headerLabel() const { return m_header; }
    QLabel *footerLabel() const { return m_footer; }
    QLabel *emptyLabel() const { return m_empty; }
    QPushButton *addButton() const { return m_add; }
    QWidget *subtotalRow() const { return m_subtotalRow; }
    QLabel *subtotalLabel() const { return m_subtotal; }
    QList<StagedUsageRow *> rows() const { return m_rows; }

signals:
    // The draft's parts changed here.
    void changed();
    // A row was made for a newly staged part (its quantity field refuses
    // text that is no number).
    void rowAdded(StagedUsageRow *row);

private:
    void alignColumns();
    void placeInTabOrder();

    MaintenanceRecordDraft &m_draft;
    Vehicle *m_vehicle;
    QLabel *m_header;
    QVBoxLayout *m_rowsLayout;
    QLabel *m_empty;
    QPushButton *m_add;
    QWidget *m_subtotalRow;
    QLabel *m_subtotal;
    QLabel *m_footer;
    QList<StagedUsageRow *> m_rows;
};

} // namespace dulvo
