#pragma once

// The garage controls of the maintenance editor: the menu that links a record
// to one of the garages of the garages book (or to none, leaving the typed
// workshop name), and the row of quick-contact buttons that call, mail or
// browse to the linked garage.

#include "Services/Garages/Garage.h"

#include <QList>
#include <QToolButton>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

namespace dulvo {

class GaragePicker : public QToolButton {
    Q_OBJECT
public:
    explicit GaragePicker(QWidget *parent = nullptr);

    void setGarages(const QList<Garage> &garages);
    void setGarageID(const std::optional<QUuid> &id);
    std::optional<QUuid> garageID() const { return m_garageID; }

    // The label: the linked garage's display name, "None" while none is
    // linked or the linked garage is no longer in the book.
    QString labelText() const;
    bool showsNone() const;

    // The menu's entries, rebuilt from the current state: "None (type
    // below)", the garages, "Add new garage…", with separators.
    QMenu *garageMenu() const { return m_menu; }

signals:
    void noneChosen();
    void garageChosen(const dulvo::Garage &garage);
    void addGarageRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void rebuildMenu();

    QList<Garage> m_garages;
    std::optional<QUuid> m_garageID;
    QMenu *m_menu;
};

// Up to three borderless buttons: the phone number, the e-mail address and
// "Website", each shown when its field holds more than spaces and tabs.
class GarageQuickContact : public QWidget {
    Q_OBJECT
public:
    explicit GarageQuickContact(QWidget *parent = nullptr);

    void setGarage(const Garage &garage);
    const Garage &garage() const { return m_garage; }

    QToolButton *phoneButton() const { return m_phone; }
    QToolButton *emailButton() const { return m_email; }
    QToolButton *websiteButton() const { return m_website; }

    // The three actions; a text that gives no safe link opens nothing.
    void openTel();
    void openMail();
    void openWeb();

    // Where links go: the desktop (QDesktopServices) unless replaced (tests).
    static void setUrlOpener(std::function<void(const QUrl &)> opener);

private:
    void refresh();

    Garage m_garage;
    QToolButton *m_phone;
    QToolButton *m_email;
    QToolButton *m_website;
};

} // namespace dulvo
