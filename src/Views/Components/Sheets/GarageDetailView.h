#pragma once

// The sheet in which one garage of the garages book is created or edited:
// name, address, contact details and the services it offers (chips picked
// from the suggestions or typed in). It works on its own copy and hands the
// finished garage back through `onSave`; it never writes the preferences.
// Save hands back the garage exactly as typed and closes (a text longer than
// its bound is refused with its field's name and holds Save back); Delete (only when
// `onDelete` is given) runs it and closes; Cancel and Escape drop every edit.

#include "Services/Garages/Garage.h"

#include "Views/Components/Fields/TextField.h"
#include "Views/Components/Sheets/Sheet.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace dulvo {

class ChipBoard;
class FormFooter;
class ServiceChip;

class GarageDetailView : public Sheet {
    Q_OBJECT
public:
    // `isNew` picks the title ("New garage" / "Edit garage") and hides the
    // subtitle. Without `onDelete` there is no Delete button.
    GarageDetailView(const Garage &garage, bool isNew, std::function<void(const Garage &)> onSave,
                     std::function<void()> onDelete = {}, QWidget *parent = nullptr);

    // The working copy as it stands.
    const Garage &draft() const { return m_draft; }
    QString customService() const;
    bool isNew() const { return m_isNew; }

    // Actions of the controls, callable directly.
    void addCustomService();
    void removeService(const QString &service);
    void addSuggestion(const QString &service);
    void openEmail();
    void openWebsite();
    void save();
    void deleteGarage();

    // The controls, for tests and accessibility.
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *emailField() const { return m_email; }
    QLineEdit *websiteField() const { return m_website; }
    QLineEdit *customServiceField() const { return m_customField; }
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *deleteButton() const { return m_deleteButton; }
    QToolButton *openEmailButton() const { return m_openEmail; }
    QToolButton *openWebsiteButton() const { return m_openWebsite; }
    QToolButton *addServiceButton() const { return m_addService; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    // The chips shown as the garage's services and as suggestions (a chip
    // clicked under the pointer shows its new look before it moves).
    QStringList selectedChipTexts() const;
    QStringList suggestedChipTexts() const;
    bool suggestionsShown() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildForm();
    QWidget *buildFooter();
    QWidget *section(const QString &title, const QList<QWidget *> &content);
    QWidget *plainField(const QString &label, QLineEdit *field);
    QWidget *linkField(const QString &label, QLineEdit *field, QToolButton *open);
    void rebuildChips();
    void toggleChip(ServiceChip *chip);
    void refreshState();

    Garage m_draft;
    bool m_isNew;
    std::function<void(const Garage &)> m_onSave;
    std::function<void()> m_onDelete;

    QLabel *m_subtitle = nullptr;
    TextField *m_name = nullptr;
    TextField *m_street = nullptr;
    TextField *m_borough = nullptr;
    TextField *m_city = nullptr;
    TextField *m_postCode = nullptr;
    TextField *m_phone = nullptr;
    TextField *m_email = nullptr;
    TextField *m_website = nullptr;
    QToolButton *m_openEmail = nullptr;
    QToolButton *m_openWebsite = nullptr;
    ChipBoard *m_chipBoard = nullptr;
    bool m_chipsPending = false; // a chip changed under the pointer
    QWidget *m_selectedChips = nullptr;
    QWidget *m_suggestedBlock = nullptr;
    QWidget *m_suggestedChips = nullptr;
    TextField *m_customField = nullptr;
    QToolButton *m_addService = nullptr;
    QPushButton *m_saveButton = nullptr;
    FormFooter *m_footer = nullptr;
    QPushButton *m_deleteButton = nullptr;
};

} // namespace dulvo
