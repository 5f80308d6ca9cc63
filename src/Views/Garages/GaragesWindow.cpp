/*
 * Shows the stored garages as clickable rows, or a prompt when there are none, and opens an editor
 * sheet to add or change one. Data runs in a circle: saves and removals hand a whole new list to
 * AppSettings, whose settingsChanged signal for the garages key makes rebuild() create the rows
 * afresh. The handlers leave the rows alone, so the view follows changes made elsewhere in the
 * same way. Rows carry their position in the stored list, which holds until the next rebuild,
 * while removals go by the garage's id.
 */
#include "Views/Garages/GaragesWindow.h"

#include "Platform/IconProvider.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Garages/GarageBook.h"
#include "Views/Components/Sheets/GarageDetailView.h"
#include "Views/Components/Sheets/Sheet.h"
#include "Views/Components/Lists/UnavailableView.h"
#include "Views/Style/Style.h"
#include "Services/Common/TextRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace dulvo {

using viewstyle::TextStyle;
using viewstyle::plainLabel;

namespace {

// The garage's position in the settings list, written by rebuild() and read back on click,
// activation and context menu.
constexpr int kGarageIndexRole = Qt::UserRole + 1;

QLabel *symbolLabel(const QString &symbol, int size, const QColor &colour, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setPixmap(IconProvider::pixmap(symbol, size, colour, parent->devicePixelRatioF()));
    return l;
}

// At most `lines` lines of `width`, the last one cut with an ellipsis.
QString elided(const QString &whole, const QFont &font, int width, int lines)
{
    const QString text = viewstyle::shownPart(whole, width, lines);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList out;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const QString piece = text.mid(line.textStart(), line.textLength());
        // If text is left over after the last allowed line, everything from that line's start is
        // elided as one piece, which puts the ellipsis at its end. When two lines cover characters
        // 0 to 29 and 30 to 44 of 50, the second is made from 30 to 49. Other lines are trimmed,
        // as a wrapped line can end in a blank.
        if (i == lines - 1 && line.textStart() + line.textLength() < text.size())
            out.append(viewstyle::elided(QFontMetrics(font), text.mid(line.textStart()), Qt::ElideRight, width));
        else
            out.append(trimmedHorizontally(piece, LineBreaks::trim));
    }
    layout.endLayout();
    return out.join(u'\n');
}

// One garage of the list: symbol, name, address, phone and e-mail, services,
// and a chevron that says the row opens the editor.
QWidget *garageRow(const Garage &garage, int width, QWidget *parent)
{
    auto *row = new QWidget(parent);
    // Mouse events pass through to the list below, which needs them for itemClicked and the
    // context menu.
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(12);
    layout->setAlignment(Qt::AlignTop);

    const QFont base = row->font();
    const QPalette pal = row->palette();
    auto *icon = symbolLabel(QStringLiteral("wrench.and.screwdriver"),
                             QFontMetrics(viewstyle::font(TextStyle::headline, QFont::Normal, base)).height(),
                             viewstyle::orange(), row);
    icon->setFixedWidth(20);
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    layout->addWidget(icon, 0, Qt::AlignTop);

    // Left margin 8, icon 20, two gaps of 12, 16 set aside for the chevron and right margin 8 make
    // 76, so a row 438 wide leaves 362 for text. The numbers must follow the margins, spacing and
    // icon width set above. The floor of 80 keeps the width positive in a very narrow row.
    const int textWidth = std::max(80, width - 8 - 20 - 12 - 12 - 16 - 8);
    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    column->addWidget(plainLabel(garage.displayName(), viewstyle::font(TextStyle::headline, QFont::Normal, base),
                                 QColor(), row));
    const QString address = garage.addressLine();
    if (!address.isEmpty()) {
        const QFont captionFont = viewstyle::font(TextStyle::caption, QFont::Normal, base);
        column->addWidget(plainLabel(elided(address, captionFont, textWidth, 2), captionFont,
                                     viewstyle::secondary(pal), row));
    }
    const bool hasPhone = !isBlank(garage.phone);
    const bool hasEmail = !isBlank(garage.email);
    // A phone or e-mail of blanks counts as missing. Without either, the whole line is left out
    // and adds no gap.
    if (hasPhone || hasEmail) {
        const QFont contactFont = viewstyle::font(TextStyle::caption2, QFont::Normal, base);
        const int glyph = QFontMetrics(contactFont).height();
        auto *contacts = new QHBoxLayout;
        contacts->setSpacing(12);
        auto addContact = [&](const QString &symbol, const QString &text) {
            auto *pair = new QHBoxLayout;
            pair->setSpacing(3);
            pair->addWidget(symbolLabel(symbol, glyph, viewstyle::secondary(pal), row));
            pair->addWidget(plainLabel(text, contactFont, viewstyle::secondary(pal), row));
            contacts->addLayout(pair);
        };
        if (hasPhone)
            addContact(QStringLiteral("phone.fill"), garage.phone);
        if (hasEmail)
            addContact(QStringLiteral("envelope.fill"), garage.email);
        contacts->addStretch(1);
        column->addLayout(contacts);
    }
    if (!garage.services.isEmpty()) {
        const QFont servicesFont = viewstyle::font(TextStyle::caption2, QFont::Normal, base);
        const QString summary = garagebook::servicesSummary(garage.services);
        column->addWidget(plainLabel(viewstyle::elided(QFontMetrics(servicesFont), summary, Qt::ElideRight, textWidth),
                                     servicesFont, viewstyle::tertiary(pal), row));
    }
    layout->addLayout(column, 1);
    const int chevron = QFontMetrics(viewstyle::font(TextStyle::caption, QFont::Normal, base)).height();
    layout->addWidget(symbolLabel(QStringLiteral("chevron.right"), chevron, viewstyle::tertiary(pal), row), 0,
                      Qt::AlignVCenter);
    return row;
}

} // namespace

GaragesWindow::GaragesWindow(AppSettings &settings, QWidget *parent) : QWidget(parent), m_settings(settings)
{
    setWindowTitle(QStringLiteral("Garage"));
    // As tall as the screen lets it be; the list scrolls.
    setFixedWidth(460);
    // The size must be settled before rebuild() runs below, because row widths are worked out from
    // width() while the window is not yet shown.
    resize(460, std::min(560, Sheet::room(nullptr).height()));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildHeader());
    root->addWidget(viewstyle::divider(this));

    m_stack = new QStackedWidget(this);
    m_emptyState = buildEmptyState();
    m_stack->addWidget(m_emptyState);

    m_list = new QListWidget(m_stack);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setSpacing(2);
    m_list->setAccessibleName(tr("Garages"));
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { editGarage(item->data(kGarageIndexRole).toInt()); });
    // Activation covers the keyboard. Where a click also activates, both signals arrive and the
    // second does nothing, as openEditor() returns while a sheet exists.
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { editGarage(item->data(kGarageIndexRole).toInt()); });
    connect(m_list, &QWidget::customContextMenuRequested, this, &GaragesWindow::showContextMenu);
    m_stack->addWidget(m_list);
    root->addWidget(m_stack, 1);

    // Keys other than the garages one are ignored, which spares the rows a needless rebuild.
    connect(&m_settings, &AppSettings::settingsChanged, this, [this](const QString &key) {
        if (key == SettingsKey::garages)
            rebuild();
    });
    // Fills the list for the first time, without waiting for a change signal. The stack and both
    // its pages must exist by now.
    rebuild();
}

QWidget *GaragesWindow::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(12);
    row->addWidget(symbolLabel(QStringLiteral("wrench.and.screwdriver.fill"),
                               QFontMetrics(viewstyle::font(TextStyle::title2, QFont::Normal, font())).height(),
                               viewstyle::orange(), header));
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(plainLabel(tr("Garages"), viewstyle::font(TextStyle::title3, QFont::DemiBold, font()), QColor(),
                                 header));
    column->addWidget(plainLabel(tr("Your trusted workshops"), viewstyle::font(TextStyle::caption, QFont::Normal, font()),
                                 viewstyle::secondary(palette()), header));
    row->addLayout(column);
    row->addStretch(1);
    auto *add = new QPushButton(IconProvider::icon(QStringLiteral("plus")), tr("Add"), header);
    connect(add, &QPushButton::clicked, this, &GaragesWindow::addGarage);
    row->addWidget(add);
    return header;
}

QWidget *GaragesWindow::buildEmptyState()
{
    auto *empty = new UnavailableView(tr("No garages yet"), QStringLiteral("building.2"), this);
    empty->setMessage(tr("Add your trusted workshop to keep contact details handy."));
    // The one prominent action of the empty book.
    QPushButton *add = empty->addButton(tr("Add garage"), UnavailableView::Prominence::prominent);
    add->setIcon(IconProvider::icon(QStringLiteral("plus"), palette().color(QPalette::HighlightedText)));
    add->setObjectName(QStringLiteral("addGarageButton"));
    connect(add, &QPushButton::clicked, this, &GaragesWindow::addGarage);
    return empty;
}

GarageDetailView *GaragesWindow::editor() const
{
    return m_editor;
}

bool GaragesWindow::showsEmptyState() const
{
    // Asks the stack rather than the settings, so it reports the page on display, as last chosen
    // by rebuild().
    return m_stack->currentWidget() == m_emptyState;
}

void GaragesWindow::rebuild()
{
    const QList<Garage> &garages = m_settings.garages();
    const int scroll = m_list->verticalScrollBar()->value();
    m_list->clear();
    // The scroll bar's width is taken off whether or not it shows, so rows fit beside it when it
    // appears. With a bar 14 wide, 460 - 14 - 8 gives 438.
    const int rowWidth = width() - m_list->verticalScrollBar()->sizeHint().width() - 8;
    for (int i = 0; i < garages.size(); ++i) {
        auto *item = new QListWidgetItem(m_list);
        item->setData(kGarageIndexRole, i);
        // The item has no text of its own, since the row widget shows it; this gives assistive
        // tools a name to read.
        item->setData(Qt::AccessibleTextRole, garages[i].displayName());
        QWidget *row = garageRow(garages[i], rowWidth, m_list);
        // The list sizes a row by its item, not by the widget placed on it, so the measured height
        // has to be handed over.
        item->setSizeHint(QSize(rowWidth, row->sizeHint().height()));
        m_list->setItemWidget(item, row);
    }
    m_list->verticalScrollBar()->setValue(scroll);
    m_stack->setCurrentWidget(garages.isEmpty() ? m_emptyState : static_cast<QWidget *>(m_list));
}

void GaragesWindow::addGarage()
{
    openEditor(Garage(), true);
}

void GaragesWindow::editGarage(int index)
{
    const QList<Garage> &garages = m_settings.garages();
    // A caller's index may be out of date after a rebuild, so one outside the list is ignored.
    if (index < 0 || index >= garages.size())
        return;
    openEditor(garages[index], false);
}

void GaragesWindow::deleteGarage(int index)
{
    const QList<Garage> &garages = m_settings.garages();
    if (index < 0 || index >= garages.size())
        return;
    m_settings.setGarages(garagebook::removed(garages, garages[index].id));
}

void GaragesWindow::openEditor(const Garage &garage, bool isNew)
{
    if (m_editor)
        return; // one sheet at a time
    std::function<void(const Garage &)> onSave;
    std::function<void()> onDelete;
    if (isNew) {
        // The callbacks read the list from the settings when they run, not when the sheet opens,
        // so garages added in the meantime are kept.
        onSave = [this](const Garage &g) { m_settings.setGarages(garagebook::appended(m_settings.garages(), g)); };
    } else {
        onSave = [this](const Garage &g) { m_settings.setGarages(garagebook::replaced(m_settings.garages(), g)); };
        // Copied because garage is a reference that the callback may outlive. A new garage gets no
        // delete callback.
        const QUuid id = garage.id;
        onDelete = [this, id] { m_settings.setGarages(garagebook::removed(m_settings.garages(), id)); };
    }
    m_editor = new GarageDetailView(garage, isNew, std::move(onSave), std::move(onDelete), this);
    // Closing destroys the sheet, which resets the QPointer and lets the next openEditor()
    // through. Without this m_editor would stay set and no second sheet could open.
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor->open();
}

void GaragesWindow::showContextMenu(const QPoint &pos)
{
    QListWidgetItem *item = m_list->itemAt(pos);
    const QList<Garage> &garages = m_settings.garages();
    // Empty space below the rows gives no item, so index becomes -1 and no menu opens.
    const int index = item ? item->data(kGarageIndexRole).toInt() : -1;
    if (index < 0 || index >= garages.size())
        return;
    // The garage as it is now: the list may change while the menu is open.
    const Garage garage = garages[index];
    QMenu menu(this);
    menu.addAction(tr("&Edit"), this, [this, garage] { openEditor(garage, false); });
    menu.addSeparator();
    QAction *remove = menu.addAction(IconProvider::icon(QStringLiteral("trash")), tr("&Delete"));
    // Captures the id alone: a position could point at another garage by the time the entry is
    // chosen.
    connect(remove, &QAction::triggered, this,
            [this, id = garage.id] { m_settings.setGarages(garagebook::removed(m_settings.garages(), id)); });
    // pos is in viewport coordinates, as itemAt() expects, so it is mapped from the viewport and
    // not from the list. exec() returns once the menu has closed, so menu can live on the stack.
    menu.exec(m_list->viewport()->mapToGlobal(pos));
}

} // namespace dulvo
