/*
 * Drops down a menu of garages and shows one garage's phone, e-mail and website as buttons. The
 * picker never links a garage itself: a menu entry only emits a signal, and the owner answers by
 * calling setGarageID(), after which refresh() redraws the label, its colour and the ticks. The
 * contact row works from its own copy of a garage and builds a link anew at each click. Links
 * leave through one opener shared by the whole process, which setUrlOpener() can replace.
 */
#include "Views/Maintenance/GaragePicker.h"

#include "Platform/IconProvider.h"
#include "Services/Garages/ContactLinks.h"
#include "Views/Components/Behaviours/Mnemonics.h"
#include "Views/Style/Style.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>

namespace dulvo {

// ---- GaragePicker ------------------------------------------------------------------------

GaragePicker::GaragePicker(QWidget *parent) : QToolButton(parent), m_menu(new QMenu(this))
{
    // A press opens the menu straight away, so the button has no click action of its own to
    // handle.
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The chevron goes after the name.
    setLayoutDirection(Qt::RightToLeft);
    setMenu(m_menu);
    setAccessibleName(QStringLiteral("Garage"));
    connect(m_menu, &QMenu::aboutToShow, this, &GaragePicker::rebuildMenu);
    refresh();
}

void GaragePicker::setGarages(const QList<Garage> &garages)
{
    m_garages = garages;
    refresh();
}

void GaragePicker::setGarageID(const std::optional<QUuid> &id)
{
    m_garageID = id;
    refresh();
}

bool GaragePicker::showsNone() const
{
    // This is wider than having no id: an id whose garage has left the list counts as none too.
    // The tick in rebuildMenu() looks at the id alone, so in that case the label reads "None"
    // while no entry is ticked.
    if (!m_garageID)
        return true;
    for (const Garage &g : m_garages)
        if (g.id == *m_garageID)
            return false;
    return true;
}

QString GaragePicker::labelText() const
{
    if (m_garageID)
        for (const Garage &g : m_garages)
            if (g.id == *m_garageID)
                return g.displayName();
    return QStringLiteral("None");
}

void GaragePicker::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    // Only the icon has its colour baked in. The label's grey is a palette() reference in the
    // style sheet, so it needs no work here.
    if (event->type() == QEvent::PaletteChange)
        setIcon(IconProvider::icon(QStringLiteral("chevron.up.chevron.down"), viewstyle::secondary(palette())));
}

void GaragePicker::refresh()
{
    // A tool button reads "&" as a shortcut mark, so "Brake & Clutch" would lose its sign without
    // the escape.
    setText(escapeMnemonics(labelText()));
    QString sheet = QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }");
    if (showsNone())
        sheet += QStringLiteral(" QToolButton { color: palette(placeholder-text); }");
    // Setting a style sheet makes Qt style the widget again, so an unchanged one is skipped;
    // refresh() runs after each setter.
    if (sheet != styleSheet())
        setStyleSheet(sheet);
    setIcon(IconProvider::icon(QStringLiteral("chevron.up.chevron.down"), viewstyle::secondary(palette())));
    setIconSize(QSize(10, 10));
    rebuildMenu();
}

void GaragePicker::rebuildMenu()
{
    // Clearing deletes the menu's own actions, and their connections go with them, so repeated
    // rebuilds don't stack up handlers.
    m_menu->clear();
    const QIcon check = IconProvider::icon(QStringLiteral("checkmark"));

    QAction *none = m_menu->addAction(QStringLiteral("None (type below)"));
    if (!m_garageID)
        none->setIcon(check);
    connect(none, &QAction::triggered, this, [this] { emit noneChosen(); });

    if (!m_garages.isEmpty()) {
        m_menu->addSeparator();
        for (const Garage &g : m_garages) {
            QAction *a = m_menu->addAction(escapeMnemonics(g.displayName()));
            if (m_garageID && g.id == *m_garageID)
                a->setIcon(check);
            // The garage is captured by copy, so the entry still has its own when m_garages is
            // replaced.
            connect(a, &QAction::triggered, this, [this, g] { emit garageChosen(g); });
        }
    }

    m_menu->addSeparator();
    QAction *add = m_menu->addAction(IconProvider::icon(QStringLiteral("plus")),
                                     QStringLiteral("Add new garage…"));
    connect(add, &QAction::triggered, this, [this] { emit addGarageRequested(); });
}

// ---- GarageQuickContact ------------------------------------------------------------------

namespace {

std::function<void(const QUrl &)> &urlOpener()
{
    // Created on first use and shared by every contact row.
    static std::function<void(const QUrl &)> opener = [](const QUrl &url) {
        QDesktopServices::openUrl(url);
    };
    return opener;
}

QToolButton *contactButton(const QString &symbol, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The accent and the font are taken from the parent once, when the button is made.
    b->setIcon(IconProvider::icon(symbol, viewstyle::accent(parent->palette())));
    b->setIconSize(QSize(12, 12));
    b->setFont(viewstyle::font(viewstyle::TextStyle::caption, QFont::Normal, parent->font()));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The browser symbol, or the globe where the provider has no browser glyph.
QString browserSymbol()
{
    const QString safari = QStringLiteral("safari");
    if (IconProvider::glyphCodepoint(safari) || !IconProvider::themeIconName(safari).isEmpty())
        return safari;
    return QStringLiteral("globe");
}

void openIfAny(const std::optional<QUrl> &url)
{
    // Opens nothing when the text made no link, or when an empty function was set as the opener.
    if (url && urlOpener())
        urlOpener()(*url);
}

} // namespace

void GarageQuickContact::setUrlOpener(std::function<void(const QUrl &)> opener)
{
    urlOpener() = std::move(opener);
}

// The buttons can take this widget as their parent in the initialiser list because the QWidget
// base is built before the members.
GarageQuickContact::GarageQuickContact(QWidget *parent)
    : QWidget(parent), m_phone(contactButton(QStringLiteral("phone.fill"), this)),
      m_email(contactButton(QStringLiteral("envelope.fill"), this)),
      m_website(contactButton(browserSymbol(), this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(m_phone);
    row->addWidget(m_email);
    row->addWidget(m_website);
    row->addStretch(1);
    m_website->setText(QStringLiteral("Website"));
    connect(m_phone, &QToolButton::clicked, this, &GarageQuickContact::openTel);
    connect(m_email, &QToolButton::clicked, this, &GarageQuickContact::openMail);
    connect(m_website, &QToolButton::clicked, this, &GarageQuickContact::openWeb);
    refresh();
}

void GarageQuickContact::setGarage(const Garage &garage)
{
    m_garage = garage;
    refresh();
}

void GarageQuickContact::refresh()
{
    m_phone->setText(escapeMnemonics(m_garage.phone));
    m_email->setText(escapeMnemonics(m_garage.email));
    m_phone->setVisible(ContactLinks::hasContent(m_garage.phone));
    m_email->setVisible(ContactLinks::hasContent(m_garage.email));
    m_website->setVisible(ContactLinks::hasContent(m_garage.website));
    // Shown as written, but only a text that makes a link can be opened.
    m_phone->setEnabled(ContactLinks::tel(m_garage.phone).has_value());
    m_email->setEnabled(ContactLinks::mail(m_garage.email).has_value());
    m_website->setEnabled(ContactLinks::web(m_garage.website).has_value());
}

// These can be called without the buttons, so each one makes its link again and relies on
// openIfAny() when there is none.
void GarageQuickContact::openTel() { openIfAny(ContactLinks::tel(m_garage.phone)); }
void GarageQuickContact::openMail() { openIfAny(ContactLinks::mail(m_garage.email)); }
void GarageQuickContact::openWeb() { openIfAny(ContactLinks::web(m_garage.website)); }

} // namespace dulvo
