#pragma once

// The sheet in which the user adds an entry to a vehicle's shopping list or
// edits one: item, quantity and estimated price, supplier and notes. It works
// on its own draft; nothing is written until the confirm button saves the
// entry in one unit of work. A failed save is reported ("save shopping list
// item") with the sheet kept open, so a retry applies once. Cancel writes
// nothing.

#include "Services/Planning/ShoppingListItemDraft.h"

#include "Views/Components/Sheets/Sheet.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace dulvo {

class FormFooter;

class DecimalField;
class DefaultsStore;
class ErrorReporter;
class ModelContext;
class QuantityField;
class ShoppingListItem;
class Vehicle;

class ShoppingListFormView : public Sheet {
    Q_OBJECT
public:
    ShoppingListFormView(ModelContext &ctx, ErrorReporter &errors, DefaultsStore &defaults, Vehicle *vehicle,
                         ShoppingListItem *item, QWidget *parent = nullptr);

    const ShoppingListItemDraft &draft() const { return m_draft; }
    QString titleText() const; // "New Shopping Item" / "Edit Shopping Item"
    bool save();

    QLineEdit *nameField() const { return m_name; }
    QuantityField *quantityField() const { return m_quantity; }
    QPushButton *confirmButton() const { return m_confirm; }

private:
    void build();
    void refresh();

    ModelContext &m_ctx;
    ErrorReporter &m_errors;
    Vehicle *m_vehicle;
    ShoppingListItem *m_editing;
    ShoppingListItemDraft m_draft;

    QLineEdit *m_name = nullptr;
    QuantityField *m_quantity = nullptr;
    QPushButton *m_confirm = nullptr;
    FormFooter *m_footer = nullptr;
};

} // namespace dulvo
