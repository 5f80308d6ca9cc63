/*
 * Builds and runs the form that edits a working copy of one garage, m_draft. Typing in a field
 * writes straight into the draft and then calls refreshState, which brings the subtitle, Save and
 * the small buttons in line with it. Services change through the chips or the custom field, and
 * rebuildChips redraws both chip areas from the draft. The header, form and footer must exist
 * before the first rebuildChips and refreshState, as those use widgets from all of them. The
 * outcome reaches the caller only through the callbacks run by save and deleteGarage.
 */
#include "Views/Components/Sheets/GarageDetailView.h"

#include "Views/Components/Sheets/FormFooter.h"
#include "Views/Components/Sheets/FormSheet.h"

#include "Platform/IconProvider.h"
#include "Services/Garages/ContactLinks.h"
#include "Services/Common/TextRules.h"
#include "Services/Garages/GarageBook.h"
#include "Views/Components/Fields/ServiceChip.h"
#include "Views/Style/Style.h"
#include "Views/Components/Sheets/FlowLayout.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace dulvo {

using viewstyle::TextStyle;
using viewstyle::plainLabel;

namespace {

// The button shows no text, so the tooltip doubles as its accessible name. `parent` must not be
// null: its palette supplies the tint, which is read once, when the button is made.
QToolButton *symbolButton(const QString &symbol, const QString &tip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIcon(IconProvider::icon(symbol, viewstyle::accent(parent->palette())));
    b->setIconSize(QSize(18, 18));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The column of a field box: the caption, which names the field for
// accessibility and moves focus to it. The caller adds the field after it.
QVBoxLayout *captionedColumn(QWidget *box, const QString &label, QLineEdit *field, const QFont &font,
                             const QColor &colour)
{
    // Constructing the layout with `box` installs it there, so `box` must not have a layout yet.
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    QLabel *caption = plainLabel(label, font, colour, box);
    caption->setBuddy(field);
    field->setAccessibleName(label);
    column->addWidget(caption);
    return column;
}

void clearChips(QWidget *host)
{
    // findChildren returns a list of its own, so detaching chips inside the loop does not disturb
    // the iteration.
    for (ServiceChip *chip : host->findChildren<ServiceChip *>(Qt::FindDirectChildrenOnly)) {
        // A chip may be the sender of the click being handled.
        chip->hide();
        // Detached now rather than on deletion: deleteLater waits for the event loop, and until
        // then the chip would still be found among the host's children by selectedChipTexts and
        // suggestedChipTexts.
        chip->setParent(nullptr);
        chip->deleteLater();
    }
}

} // namespace

// `garage` is copied, so edits never touch the caller's object. `onSave` may be empty; save then
// only closes the sheet.
GarageDetailView::GarageDetailView(const Garage &garage, bool isNew, std::function<void(const Garage &)> onSave,
                                   std::function<void()> onDelete, QWidget *parent)
    : Sheet(parent), m_draft(garage), m_isNew(isNew), m_onSave(std::move(onSave)),
      m_onDelete(std::move(onDelete))
{
    setWindowModality(Qt::WindowModal);
    setUpEditorSheet(this, isNew ? tr("New garage") : tr("Edit garage"), QSize(460, 580), m_draft, [this] {
        auto *root = new QVBoxLayout(this);
        root->setContentsMargins(0, 0, 0, 0);
        root->setSpacing(0);
        root->addWidget(buildHeader());
        root->addWidget(viewstyle::divider(this));
        // The form alone has a stretch, so it takes the spare height and scrolls while the header
        // and footer stay in place.
        root->addWidget(buildForm(), 1);
        root->addWidget(viewstyle::divider(this));
        root->addWidget(buildFooter());

        rebuildChips();
        refreshState();
        m_name->setFocus();
    }, SizeGrip::none);
}

QWidget *GarageDetailView::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(12);

    auto *icon = new QLabel(header);
    // The icon is as tall as a line of the title2 font, so it grows and shrinks with the text
    // size.
    const int iconSize = QFontMetrics(viewstyle::font(TextStyle::title2, QFont::Normal, font())).height();
    icon->setPixmap(IconProvider::pixmap(QStringLiteral("wrench.and.screwdriver.fill"), iconSize,
                                         viewstyle::orange(), devicePixelRatioF()));
    row->addWidget(icon);

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(plainLabel(m_isNew ? tr("New garage") : tr("Edit garage"),
                                 viewstyle::font(TextStyle::title3, QFont::DemiBold, font()), QColor(), header));
    m_subtitle = plainLabel(m_draft.displayName(), viewstyle::font(TextStyle::caption, QFont::Normal, font()),
                            viewstyle::secondary(palette()), header);
    // Hidden for a new garage but still created, because refreshState sets its text after every
    // edit.
    m_subtitle->setVisible(!m_isNew);
    column->addWidget(m_subtitle);
    row->addLayout(column);
    row->addStretch(1);
    return header;
}

QWidget *GarageDetailView::buildForm()
{
    auto *scroll = new QScrollArea(this);
    // The content follows the width of the viewport. With the horizontal scroll bar off, anything
    // wider could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);

    auto makeField = [&](const QString &text) {
        auto *field = new TextField(text, content);
        field->setClearButtonEnabled(false);
        return field;
    };
    m_name = makeField(m_draft.name);
    m_street = makeField(m_draft.street);
    m_borough = makeField(m_draft.borough);
    m_city = makeField(m_draft.city);
    m_postCode = makeField(m_draft.postCode);
    m_phone = makeField(m_draft.phone);
    m_email = makeField(m_draft.email);
    m_website = makeField(m_draft.website);
    m_openEmail = symbolButton(QStringLiteral("arrow.up.right.square"), tr("Open"), content);
    m_openWebsite = symbolButton(QStringLiteral("arrow.up.right.square"), tr("Open"), content);

    // Pairs each field with the draft member it edits, so one loop wires them all. A further field
    // needs a row here and one in the list in buildFooter.
    const std::pair<TextField *, QString Garage::*> bindings[] = {
        {m_name, &Garage::name},       {m_street, &Garage::street}, {m_borough, &Garage::borough},
        {m_city, &Garage::city},       {m_postCode, &Garage::postCode}, {m_phone, &Garage::phone},
        {m_email, &Garage::email},     {m_website, &Garage::website},
    };
    // Connected after the fields were filled from the draft: refreshState uses the footer, which
    // is built later, so it must not run while the form is being made.
    for (const auto &[field, member] : bindings) {
        // Each connection keeps its own copy of the member pointer. Typing in City, for example,
        // writes m_draft.city and then refreshes the state.
        connect(field, &QLineEdit::textChanged, this, [this, member = member](const QString &text) {
            m_draft.*member = text;
            refreshState();
        });
    }
    connect(m_openEmail, &QToolButton::clicked, this, &GarageDetailView::openEmail);
    connect(m_openWebsite, &QToolButton::clicked, this, &GarageDetailView::openWebsite);

    column->addWidget(section(QStringLiteral("Company"), {plainField(QStringLiteral("Name"), m_name)}));
    column->addWidget(section(QStringLiteral("Address"),
                              {plainField(QStringLiteral("Street"), m_street),
                               plainField(QStringLiteral("Borough"), m_borough),
                               plainField(QStringLiteral("City"), m_city),
                               plainField(QStringLiteral("Post code"), m_postCode)}));
    column->addWidget(section(QStringLiteral("Contact"),
                              {plainField(QStringLiteral("Phone"), m_phone),
                               linkField(QStringLiteral("Email"), m_email, m_openEmail),
                               linkField(QStringLiteral("Website"), m_website, m_openWebsite)}));

    // Services: the garage's chips, the suggestions left, and a field for
    // anything else.
    auto *services = new ChipBoard(content);
    m_chipBoard = services;
    // Carries out the sorting that toggleChip put off while the pointer was over the board.
    // Without the check, every leave would recreate chips that have not changed.
    connect(services, &ChipBoard::pointerLeft, this, [this] {
        if (m_chipsPending)
            rebuildChips();
    });
    auto *servicesColumn = new QVBoxLayout(services);
    servicesColumn->setContentsMargins(0, 0, 0, 0);
    servicesColumn->setSpacing(10);

    m_selectedChips = new QWidget(services);
    // No member holds this layout; rebuildChips reaches it through the host's layout(), so the
    // host must keep it.
    new FlowLayout(6, 6, m_selectedChips);
    servicesColumn->addWidget(m_selectedChips);

    m_suggestedBlock = new QWidget(services);
    auto *suggestedColumn = new QVBoxLayout(m_suggestedBlock);
    suggestedColumn->setContentsMargins(0, 0, 0, 0);
    suggestedColumn->setSpacing(4);
    suggestedColumn->addWidget(plainLabel(tr("Suggested"),
                                          viewstyle::font(TextStyle::caption2, QFont::DemiBold, font()),
                                          viewstyle::tertiary(palette()), m_suggestedBlock));
    m_suggestedChips = new QWidget(m_suggestedBlock);
    new FlowLayout(6, 6, m_suggestedChips);
    suggestedColumn->addWidget(m_suggestedChips);
    servicesColumn->addWidget(m_suggestedBlock);

    auto *customRow = new QHBoxLayout;
    customRow->setSpacing(6);
    // A refused skill cannot be added; the garage's own fields hold Save back.
    m_customField = new TextField(services);
    m_customField->setPlaceholderText(tr("Add custom skill\u2026"));
    // Lets eventFilter see Return before the line edit does.
    m_customField->installEventFilter(this);
    m_addService = symbolButton(QStringLiteral("plus.circle.fill"), tr("Add custom skill"), services);
    // The custom text is not part of the draft. Only the add button depends on it, and
    // refreshState updates that button.
    connect(m_customField, &QLineEdit::textChanged, this, &GarageDetailView::refreshState);
    connect(m_addService, &QToolButton::clicked, this, &GarageDetailView::addCustomService);
    customRow->addWidget(m_customField, 1);
    customRow->addWidget(m_addService);
    servicesColumn->addLayout(customRow);

    column->addWidget(section(QStringLiteral("Services"), {services}));
    // Takes the leftover height, so the sections keep together at the top when the form is shorter
    // than the sheet.
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

// Hands the form's fields to the footer, so it must run after buildForm.
QWidget *GarageDetailView::buildFooter()
{
    m_footer = new FormFooter(tr("Save"), this);
    m_footer->setContentsMargins(20, 12, 20, 12);
    m_saveButton = m_footer->confirmButton();
    const std::pair<TextField *, QString> fields[] = {
        {m_name, QStringLiteral("Name")},         {m_street, QStringLiteral("Street")},
        {m_borough, QStringLiteral("Borough")},   {m_city, QStringLiteral("City")},
        {m_postCode, QStringLiteral("Post code")}, {m_phone, QStringLiteral("Phone")},
        {m_email, QStringLiteral("Email")},       {m_website, QStringLiteral("Website")},
    };
    // Registers each field with the name under which the footer reports it.
    for (const auto &[field, name] : fields)
        m_footer->watch(field, name);
    connect(m_footer, &FormFooter::confirmed, this, &GarageDetailView::save);
    if (m_onDelete) {
        m_deleteButton = new QPushButton(IconProvider::icon(QStringLiteral("trash"), viewstyle::deleteRed()),
                                         tr("Delete"), m_footer);
        // Within a dialog, an auto-default button with the focus becomes the one that Return
        // presses. Turning this off keeps Return from choosing Delete that way.
        m_deleteButton->setAutoDefault(false);
        QPalette p = m_deleteButton->palette();
        p.setColor(QPalette::ButtonText, viewstyle::deleteRed());
        m_deleteButton->setPalette(p);
        connect(m_deleteButton, &QPushButton::clicked, this, &GarageDetailView::deleteGarage);
        // The role lets the button box place Delete where the platform puts destructive buttons.
        // It neither accepts nor rejects, so the click needs the connection above.
        m_footer->buttonBox()->addButton(m_deleteButton, QDialogButtonBox::DestructiveRole);
    }
    return m_footer;
}

QWidget *GarageDetailView::section(const QString &title, const QList<QWidget *> &content)
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QFont titleFont = viewstyle::font(TextStyle::caption, QFont::Bold, font());
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    column->addWidget(plainLabel(title.toUpper(), titleFont, viewstyle::secondary(palette()), box));
    // addWidget moves each widget into `box`, whatever parent it was created with.
    for (QWidget *w : content)
        column->addWidget(w);
    return box;
}

// The field was created as a child of the form's content; adding it to the column moves it into
// this box, below its caption.
QWidget *GarageDetailView::plainField(const QString &label, QLineEdit *field)
{
    auto *box = new QWidget(this);
    QVBoxLayout *column = captionedColumn(box, label, field, viewstyle::font(TextStyle::caption, QFont::Normal, font()),
                                          viewstyle::secondary(palette()));
    column->addWidget(field);
    return box;
}

// Like plainField, except that the field shares its row with the button that opens its link. The
// stretch of 1 gives the field all the width the button leaves.
QWidget *GarageDetailView::linkField(const QString &label, QLineEdit *field, QToolButton *open)
{
    auto *box = new QWidget(this);
    QVBoxLayout *column = captionedColumn(box, label, field, viewstyle::font(TextStyle::caption, QFont::Normal, font()),
                                          viewstyle::secondary(palette()));
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(field, 1);
    row->addWidget(open);
    column->addLayout(row);
    return box;
}

// The text still in the custom field, exactly as typed. It joins the draft only when
// addCustomService accepts it.
QString GarageDetailView::customService() const
{
    return m_customField->text();
}

// Reads the chips on screen, not the draft. Both areas are searched because a toggled chip keeps
// its place until the next rebuild: a suggestion just clicked under the pointer is still in
// m_suggestedChips but already has the selected style, so it is listed after the chips of the
// selected area.
QStringList GarageDetailView::selectedChipTexts() const
{
    QStringList out;
    for (QWidget *area : {m_selectedChips, m_suggestedChips})
        for (auto *chip : area->findChildren<ServiceChip *>(Qt::FindDirectChildrenOnly))
            if (chip->chipStyle() == ServiceChip::Style::selected)
                out.append(chip->service());
    return out;
}

// The mirror of selectedChipTexts: a service just switched off may still sit in the selected area,
// and is then listed before the chips of the suggested area.
QStringList GarageDetailView::suggestedChipTexts() const
{
    QStringList out;
    for (QWidget *area : {m_selectedChips, m_suggestedChips})
        for (auto *chip : area->findChildren<ServiceChip *>(Qt::FindDirectChildrenOnly))
            if (chip->chipStyle() == ServiceChip::Style::suggested)
                out.append(chip->service());
    return out;
}

// isHidden looks at the block's own hidden flag, so the answer also holds before the sheet is on
// screen, when isVisible would be false.
bool GarageDetailView::suggestionsShown() const
{
    return !m_suggestedBlock->isHidden();
}

// Changes the draft first, then the chip's look, then the arrangement. When rebuildChips runs
// here, it detaches `chip` and schedules its deletion, so nothing after that call may use the
// chip.
void GarageDetailView::toggleChip(ServiceChip *chip)
{
    // Read before the style changes, since both the edit of the draft and the new look depend on
    // the old state.
    const bool selected = chip->chipStyle() == ServiceChip::Style::selected;
    if (selected)
        garagebook::removeService(m_draft.services, chip->service());
    else
        m_draft.services.append(chip->service());
    // The chip changes its look where it is; the chips are sorted into their
    // places once the pointer has left them.
    chip->setChipStyle(selected ? ServiceChip::Style::suggested : ServiceChip::Style::selected);
    // Sorting at once would shift the chips beneath the pointer, and a second click could land on
    // a different one. With the pointer elsewhere there is no leave to wait for, so the chips are
    // sorted immediately.
    if (m_chipBoard->underMouse())
        m_chipsPending = true;
    else
        rebuildChips();
}

// Recreates every chip from the draft: the selected ones in the order of m_draft.services, then
// the suggestions that garagebook returns for that list. Chips are not reused, so no pointer to
// one may be kept across a call.
void GarageDetailView::rebuildChips()
{
    // Any full rebuild also settles one that was put off, so the next pointerLeft has nothing left
    // to do.
    m_chipsPending = false;
    clearChips(m_selectedChips);
    clearChips(m_suggestedChips);
    for (const QString &service : m_draft.services) {
        auto *chip = new ServiceChip(service, ServiceChip::Style::selected, m_selectedChips);
        // The chip is the sender of its own signal, so the connection ends with it and the
        // captured pointer cannot outlive it.
        connect(chip, &ServiceChip::clicked, this, [this, chip] { toggleChip(chip); });
        m_selectedChips->layout()->addWidget(chip);
    }
    const QStringList suggestions = garagebook::remainingSuggestions(m_draft.services);
    for (const QString &service : suggestions) {
        auto *chip = new ServiceChip(service, ServiceChip::Style::suggested, m_suggestedChips);
        connect(chip, &ServiceChip::clicked, this, [this, chip] { toggleChip(chip); });
        m_suggestedChips->layout()->addWidget(chip);
    }
    // Hidden widgets take neither room nor spacing in a box layout, so an empty list leaves no
    // gap. For the suggestions the whole block goes, caption included.
    m_selectedChips->setHidden(m_draft.services.isEmpty());
    m_suggestedBlock->setHidden(suggestions.isEmpty());
}

// Derives the state of the controls from the draft and the custom field. Code that changes either
// without going through a connected field has to call this itself.
void GarageDetailView::refreshState()
{
    m_subtitle->setText(m_draft.displayName());
    // The name is the only thing required here. Texts over their bound are the footer's concern,
    // through the fields it watches.
    m_footer->setDraftState(!isBlank(m_draft.name), tr("Enter the garage's name"));
    // Only a text that makes a link can be opened.
    m_openEmail->setEnabled(ContactLinks::mail(m_draft.email).has_value());
    m_openWebsite->setEnabled(ContactLinks::web(m_draft.website).has_value());
    m_addService->setEnabled(!isBlank(m_customField->text()) && m_customField->isAcceptable());
}

void GarageDetailView::addCustomService()
{
    // isAcceptable is checked here as well as in refreshState because Return reaches this method
    // without the button. The field is cleared only after the service was added; a refused text
    // stays in place so it can be corrected.
    if (m_customField->isAcceptable() && garagebook::addCustomService(m_draft.services, m_customField->text())) {
        m_customField->clear();
        rebuildChips();
    }
    refreshState();
}

// Rebuilds at once, even with the pointer over the chips, unlike toggleChip.
void GarageDetailView::removeService(const QString &service)
{
    garagebook::removeService(m_draft.services, service);
    rebuildChips();
}

// Appends the service as given, without looking for a duplicate, so the caller should pass one
// that the draft does not hold yet.
void GarageDetailView::addSuggestion(const QString &service)
{
    m_draft.services.append(service);
    rebuildChips();
}

// Can be called without the button, so it tests the link itself; an address that makes no link
// opens nothing.
void GarageDetailView::openEmail()
{
    // Fully percent-encoded, so an address can't add recipients or headers.
    if (const auto url = ContactLinks::mail(m_draft.email))
        QDesktopServices::openUrl(*url);
}

// The link is made from the draft at the time of the call, so the text typed last is the one that
// opens.
void GarageDetailView::openWebsite()
{
    // Only ever http or https.
    if (const auto url = ContactLinks::web(m_draft.website))
        QDesktopServices::openUrl(*url);
}

// canConfirm is asked again because save can be called directly, past a disabled button. The draft
// is handed over before accept closes the sheet.
void GarageDetailView::save()
{
    if (!m_footer->canConfirm())
        return;
    if (m_onSave)
        m_onSave(m_draft);
    accept();
}

// Runs the callback at once, without asking. It closes with accept, just as save does, so the
// dialog's result does not tell the two apart; only the callbacks do.
void GarageDetailView::deleteGarage()
{
    if (!m_onDelete)
        return;
    m_onDelete();
    accept();
}

bool GarageDetailView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_customField && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Return here adds the service; it does not save the garage.
            addCustomService();
            // Stops the event here. Passed on, Return would go through the line edit to the dialog
            // and press its default button.
            return true;
        }
    }
    return Sheet::eventFilter(watched, event);
}

} // namespace dulvo
