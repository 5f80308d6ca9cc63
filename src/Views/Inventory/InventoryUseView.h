#pragma once

// The sheet that records one direct use of an inventory item: when, how
// much, at what mileage, an optional note, and optionally a DIY maintenance
// record for the same use. Nothing is written until "Use"; the use is saved
// in one unit of work, and a failed save is reported ("log inventory usage")
// with the sheet kept open, so a retry applies once.

#include "Services/Inventory/InventoryUseDraft.h"

#include "Views/Components/Sheets/Sheet.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QTextEdit;

namespace dulvo {

class FormFooter;

class AutoAdvanceDateField;
class ErrorReporter;
class IntegerField;
class InventoryItem;
class ModelContext;
class QuantityField;
class Vehicle;

class InventoryUseView : public Sheet {
    Q_OBJECT
public:
    InventoryUseView(ModelContext &ctx, ErrorReporter &errors, Vehicle *vehicle, InventoryItem *item,
                     QWidget *parent = nullptr);

    const InventoryUseDraft &draft() const { return m_draft; }
    QString titleText() const; // "Use " and the item's name

    // Records the use and closes; on failure reports and stays open.
    bool performUse();

    QuantityField *quantityField() const { return m_quantity; }
    QLabel *onHandLabel() const { return m_onHand; }
    QLabel *afterUseLabel() const { return m_afterUse; }
    QCheckBox *linkToggle() const { return m_link; }
    QComboBox *categoryPicker() const { return m_category; }
    QTextEdit *descriptionField() const { return m_description; }
    QTextEdit *noteField() const { return m_note; }
    QPushButton *confirmButton() const { return m_confirm; }

private:
    void build();
    void refresh();

    ModelContext &m_ctx;
    ErrorReporter &m_errors;
    Vehicle *m_vehicle;
    InventoryItem *m_item;
    InventoryUseDraft m_draft;

    QLabel *m_onHand = nullptr;
    QLabel *m_afterUse = nullptr;
    AutoAdvanceDateField *m_date = nullptr;
    QuantityField *m_quantity = nullptr;
    IntegerField *m_mileage = nullptr;
    QTextEdit *m_note = nullptr;
    QCheckBox *m_link = nullptr;
    QFormLayout *m_linkForm = nullptr;
    QComboBox *m_category = nullptr;
    QWidget *m_jobs = nullptr;
    QTextEdit *m_description = nullptr;
    QLabel *m_linkFooter = nullptr;
    QPushButton *m_confirm = nullptr;
    FormFooter *m_footer = nullptr;
};

} // namespace dulvo
