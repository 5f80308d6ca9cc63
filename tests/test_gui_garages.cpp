// The garages book: its list rules, the window's add, edit and delete through
// the preferences, the garage editor's fields, services and links, and the
// one shared window.

#include "Controllers/GaragesWindowController.h"
#include "Platform/DefaultsStore.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Garages/GarageBook.h"
#include "Views/Components/Sheets/GarageDetailView.h"
#include "Views/Garages/GaragesWindow.h"
#include "Views/Components/Fields/ServiceChip.h"
#include "support/WidgetSupport.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace dulvo;

namespace {

// Leaves the id as Garage() sets it. The list tests below depend on two calls giving different
// ids, while a copy keeps the id of the garage it was copied from.
Garage garage(const QString &name, const QStringList &services = {})
{
    Garage g;
    g.name = name;
    g.services = services;
    return g;
}

// Clicks the chip of `service` shown as `style` in the garage editor: a
// suggestion is taken, a service of the garage's is removed. False when the
// editor shows no such chip.
bool clickChip(GarageDetailView &editor, ServiceChip::Style style, const QString &service)
{
    // Set from inside the wait's predicate, which captures it by reference, so it is still null
    // when the wait times out.
    ServiceChip *shown = nullptr;
    // Chips made afresh show on the next turn of the event loop.
    if (!QTest::qWaitFor([&] {
            // The children are looked up again on each poll, because a click can replace the chips
            // and a list taken earlier would miss the new ones. Hidden chips are passed over.
            for (ServiceChip *chip : editor.findChildren<ServiceChip *>())
                if (chip->isVisible() && chip->chipStyle() == style && chip->service() == service)
                    shown = chip;
            return shown != nullptr;
        }, 5000))
        return false;
    // The result is that of the click, so a chip that was found but could not be clicked also
    // gives false.
    return test::click(shown);
}

// Reduces a list to its names in order, so one comparison checks membership and order together and
// a failure prints readable text. Ids and services are not compared.
QStringList names(const QList<Garage> &garages)
{
    QStringList out;
    for (const Garage &g : garages)
        out.append(g.name);
    return out;
}

TEST(GarageBookRules, ListChangesKeepOrder)
{
    const Garage a = garage("A"), b = garage("B"), c = garage("C");
    const QList<Garage> list{a, b, c};

    EXPECT_EQ(names(garagebook::appended(list, garage("D"))), QStringList({"A", "B", "C", "D"}));

    // A copy keeps the id of B, and that is how replaced() finds the entry although the name
    // differs: B2 takes the second place, between A and C.
    Garage edited = b;
    edited.name = "B2";
    EXPECT_EQ(names(garagebook::replaced(list, edited)), QStringList({"A", "B2", "C"}));
    // The stranger has an id of its own that matches no entry, so the list comes back as it was;
    // replaced() does not append.
    EXPECT_EQ(garagebook::replaced(list, garage("stranger")), list);

    // Shares its id with A under another name. Removing by that id must drop both entries, not
    // just the first: A, B, A twin, C becomes B, C.
    Garage twin = a;
    twin.name = "A twin";
    EXPECT_EQ(names(garagebook::removed({a, b, twin, c}, a.id)), QStringList({"B", "C"}));
    EXPECT_EQ(garagebook::removed(list, QUuid::createUuid()), list);
}

TEST(GarageBookRules, ServicesSummary)
{
    // The separator is a middle dot with a space on either side. The count of services left out is
    // joined with it too, as if it were one more name.
    const QString dot = QStringLiteral(" \u00B7 ");
    const struct {
        QStringList services;
        QString expected;
    } cases[] = {
        {{}, ""},
        {{"MOT"}, "MOT"},
        {{"A", "B", "C", "D"}, "A" + dot + "B" + dot + "C" + dot + "D"},
        {{"A", "B", "C", "D", "E", "F"}, "A" + dot + "B" + dot + "C" + dot + "D" + dot + "+2"},
    };
    // The joined services name the failing row. Four services are listed in full; six give the
    // first four and "+2", the number left out.
    for (const auto &c : cases)
        EXPECT_EQ(garagebook::servicesSummary(c.services), c.expected) << c.services.join(',').toStdString();
}

// Gives each test its own preferences file in a temporary folder, so the garage list starts empty
// and nothing carries over from one test to the next.
class GaragesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<DefaultsStore>(dir.filePath("defaults.json"));
        settings = std::make_unique<AppSettings>(*defaults);
    }
    // Opens the editor through the window, with a click on Add or on the
    // garage's row, and returns it.
    GarageDetailView *openEditor(GaragesWindow &window, int index = -1)
    {
        // Clicks and row rectangles need a window that is on screen. A window already shown by an
        // earlier call is used as it is.
        if (!window.isVisible()) {
            window.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        }
        // The default index of -1 means Add; from 0 up it is a row. visualItemRect() answers in
        // viewport coordinates, so the click goes to the viewport and not to the list widget.
        QListWidget *list = window.list();
        if (index < 0)
            EXPECT_TRUE(test::click(test::buttonShowing(&window, "Add")));
        else
            EXPECT_TRUE(test::click(list->viewport(), list->visualItemRect(list->item(index)).center()));
        // Any editor the window still holds satisfies this wait. After closing one, let the event
        // loop turn before calling again, or the old editor may be returned. On a timeout the
        // result is null.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.editor() != nullptr; }, 5000));
        return window.editor();
    }

    // Members are destroyed in reverse order: the settings go before the store they were built on,
    // and the folder holding the store's file goes last.
    QTemporaryDir dir;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<AppSettings> settings;
};

// Catches what the editor hands to the desktop, for every scheme it might use.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Handlers are registered for the whole process and call the slot by its name, "open".
    // Renaming the slot, or dropping Q_OBJECT, would break the call without a compile error.
    UrlCatcher()
    {
        for (const QString &scheme : schemes())
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlCatcher() override
    {
        for (const QString &scheme : schemes())
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // Used for both setting and unsetting, so the two cover the same schemes. With ftp and file in
    // the list, a link the editor should have refused is recorded here instead of reaching the
    // desktop.
    static QStringList schemes() { return {"http", "https", "mailto", "ftp", "file"}; }
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

TEST_F(GaragesTest, AddEditDeleteThroughTheWindow)
{
    GaragesWindow window(*settings);
    EXPECT_TRUE(window.showsEmptyState());
    // The window is not told to refresh: it has to follow the change in the settings by itself,
    // before the next line runs.
    settings->setGarages({garage("Mill Lane Motors"), garage("Eastbridge Tyres")});
    EXPECT_FALSE(window.showsEmptyState());
    EXPECT_EQ(window.list()->count(), 2);

    // A new garage goes last.
    GarageDetailView *editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->deleteButton(), nullptr);
    // The outer spaces are deliberate: the name is stored exactly as typed, as the next comparison
    // shows.
    test::typeInto(editor->nameField(), " Quick Fit ");
    ASSERT_TRUE(test::click(editor->saveButton()));
    EXPECT_EQ(names(settings->garages()), QStringList({"Mill Lane Motors", "Eastbridge Tyres", " Quick Fit "}));
    // The window lets go of a closed editor by the next turn of the event loop, so this wait comes
    // before the check and before the next openEditor().
    QTest::qWait(0);
    EXPECT_EQ(window.editor(), nullptr);

    // Cancelling a new garage adds nothing; cancelling an edit changes nothing.
    editor = openEditor(window);
    test::typeInto(editor->nameField(), "Never saved");
    ASSERT_TRUE(test::answer(editor, "Cancel"));
    EXPECT_TRUE(test::discardChanges(editor)) << "an editor with changes asks first";
    QTest::qWait(0);
    editor = openEditor(window, 0);
    test::typeInto(editor->nameField(), "Changed");
    ASSERT_TRUE(test::answer(editor, "Cancel"));
    EXPECT_TRUE(test::discardChanges(editor));
    EXPECT_EQ(names(settings->garages()), QStringList({"Mill Lane Motors", "Eastbridge Tyres", " Quick Fit "}));

    // An edit keeps its place.
    QTest::qWait(0);
    editor = openEditor(window, 0);
    test::typeInto(editor->nameField(), "Mill Lane Garage");
    ASSERT_TRUE(test::click(editor->saveButton()));
    EXPECT_EQ(names(settings->garages()), QStringList({"Mill Lane Garage", "Eastbridge Tyres", " Quick Fit "}));

    // Delete from the editor closes it and removes the garage.
    QTest::qWait(0);
    editor = openEditor(window, 1);
    ASSERT_NE(editor->deleteButton(), nullptr);
    ASSERT_TRUE(test::click(editor->deleteButton()));
    EXPECT_FALSE(editor->isVisible());
    // Checked without a turn of the event loop: the garage must be gone from the settings as soon
    // as the click returns.
    EXPECT_EQ(names(settings->garages()), QStringList({"Mill Lane Garage", " Quick Fit "}));

    // Deleting the rest returns to the empty state at once; the list is stored.
    for (int left = 2; left > 0; --left) {
        QTest::qWait(0);
        // Measured again on each pass, since the row that was second has moved up to the top after
        // a deletion.
        const QRect first = window.list()->visualItemRect(window.list()->item(0));
        ASSERT_TRUE(test::chooseFromContextMenu(window.list()->viewport(), first.center(), "Delete"));
        EXPECT_EQ(window.list()->count(), left - 1);
    }
    EXPECT_TRUE(window.showsEmptyState());
    // A second AppSettings on the same store sees what was written to the store, not what the
    // first object may hold in memory.
    AppSettings reread(*defaults);
    EXPECT_TRUE(reread.garages().isEmpty());
}

TEST_F(GaragesTest, StoredListSurvivesAndEditorSeesChangesFromElsewhere)
{
    GaragesWindow window(*settings);
    GarageDetailView *editor = openEditor(window);
    test::typeInto(editor->nameField(), "Eastbridge Tyres");
    ASSERT_TRUE(clickChip(*editor, ServiceChip::Style::suggested, "Tyres"));
    ASSERT_TRUE(test::click(editor->saveButton()));

    AppSettings reread(*defaults);
    ASSERT_EQ(reread.garages().size(), 1);
    EXPECT_EQ(reread.garages()[0], settings->garages()[0]);
    EXPECT_EQ(reread.garages()[0].services, QStringList({"Tyres"}));

    // A garage added elsewhere (the maintenance editor) shows at once.
    settings->setGarages(garagebook::appended(settings->garages(), garage("Added elsewhere")));
    EXPECT_EQ(window.list()->count(), 2);
}

TEST_F(GaragesTest, EditorNameAndSubtitle)
{
    Garage stored = garage("Mill Lane Motors");
    // Filled by the save callback alone, so an empty name further down proves that nothing was
    // saved.
    Garage handedBack;
    GarageDetailView editor(stored, false, [&](const Garage &g) { handedBack = g; }, [] {});
    editor.show();
    EXPECT_EQ(editor.subtitleLabel()->text(), "Mill Lane Motors");
    EXPECT_FALSE(editor.subtitleLabel()->isHidden());

    // Pasted because a typed Tab would move the focus instead of entering the field.
    test::pasteInto(editor.nameField(), " \t ");
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    EXPECT_EQ(editor.subtitleLabel()->text(), "Untitled garage");
    QTest::keyClick(editor.nameField(), Qt::Key_Return); // refused while the name is blank
    EXPECT_EQ(handedBack.name, QString());

    test::typeInto(editor.nameField(), "  Spaced Name ");
    EXPECT_TRUE(editor.saveButton()->isEnabled());
    EXPECT_EQ(editor.subtitleLabel()->text(), "Spaced Name");
    ASSERT_TRUE(test::click(editor.saveButton()));
    // Trimming is for the subtitle and the blank check; the saved name keeps its spaces. The id is
    // unchanged, which lets garagebook::replaced() find the garage to update.
    EXPECT_EQ(handedBack.name, "  Spaced Name ");
    EXPECT_EQ(handedBack.id, stored.id);

    GarageDetailView fresh(Garage(), true, [](const Garage &) {});
    EXPECT_TRUE(fresh.subtitleLabel()->isHidden());
    EXPECT_EQ(fresh.deleteButton(), nullptr);
}

TEST_F(GaragesTest, EditorServices)
{
    GarageDetailView editor(garage("G", {"mot", "Wheel balancing"}), false, [](const Garage &) {});
    editor.show();
    // A service held in any case is not suggested.
    EXPECT_EQ(editor.selectedChipTexts(), QStringList({"mot", "Wheel balancing"}));
    EXPECT_FALSE(editor.suggestedChipTexts().contains("MOT"));
    // This number depends on Garage::suggestedServices() less the services already held, so a
    // suggestion added to that list changes it.
    EXPECT_EQ(editor.suggestedChipTexts().size(), 11);

    struct Step {
        QString typed;
        QStringList services;
        QString fieldAfter;
    };
    // The steps share one editor, so each starts from the services the last one left. The first
    // text is trimmed and added; the second is already held in another case, so it only clears the
    // field; the blank one is refused and stays.
    const Step steps[] = {
        {"  Clutch work \n", {"mot", "Wheel balancing", "Clutch work"}, ""},
        {"CLUTCH WORK", {"mot", "Wheel balancing", "Clutch work"}, ""},
        {" \t ", {"mot", "Wheel balancing", "Clutch work"}, " \t "},
    };
    for (const Step &s : steps) {
        // Pasting brings in the newline and the tab as text; as key presses they would submit or
        // leave the field.
        test::pasteInto(editor.customServiceField(), s.typed);
        QTest::keyClick(editor.customServiceField(), Qt::Key_Return);
        EXPECT_EQ(editor.draft().services, s.services) << s.typed.toStdString();
        EXPECT_EQ(editor.customService(), s.fieldAfter);
        EXPECT_EQ(editor.result(), 0); // Return added the service; it did not save
    }
    // The field still holds the blank text of the last step, which is why the button is off.
    EXPECT_FALSE(editor.addServiceButton()->isEnabled());

    // A suggestion moves to the selected chips; removing a chip removes every
    // case of it and offers the suggestion again in its place.
    ASSERT_TRUE(clickChip(editor, ServiceChip::Style::suggested, "Brakes"));
    EXPECT_EQ(editor.selectedChipTexts().last(), "Brakes");
    EXPECT_FALSE(editor.suggestedChipTexts().contains("Brakes"));
    ASSERT_TRUE(clickChip(editor, ServiceChip::Style::selected, "mot"));
    EXPECT_EQ(editor.draft().services, QStringList({"Wheel balancing", "Clutch work", "Brakes"}));
    // The two indexes agree only while no service taken at this point, such as Brakes, stands
    // before MOT in suggestedServices().
    EXPECT_EQ(editor.suggestedChipTexts().indexOf("MOT"), Garage::suggestedServices().indexOf("MOT"));
    {
        // A garage stored with one service in two cases (typing refuses the
        // second) loses both with one click.
        GarageDetailView twice(garage("H", {"MOT", "mot"}), false, [](const Garage &) {});
        // clickChip() looks for visible chips, so the editor must be shown first.
        twice.show();
        ASSERT_TRUE(clickChip(twice, ServiceChip::Style::selected, "mot"));
        EXPECT_TRUE(twice.draft().services.isEmpty());
    }

    // Every suggestion taken: the block goes; the custom row stays.
    for (const QString &s : editor.suggestedChipTexts())
        ASSERT_TRUE(clickChip(editor, ServiceChip::Style::suggested, s));
    QApplication::processEvents();
    EXPECT_FALSE(editor.suggestionsShown());
    // isVisibleTo() asks whether the field itself is hidden within the editor, whatever the state
    // of the editor's own window.
    EXPECT_TRUE(editor.customServiceField()->isVisibleTo(&editor));
}

TEST_F(GaragesTest, EditorChipClickRemovesService)
{
    GarageDetailView editor(garage("G", {"Exhaust"}), false, [](const Garage &) {});
    editor.show();
    // Takes the chips straight after show() and sends the click to the widget directly, without
    // the waiting and retrying of clickChip().
    auto chips = editor.findChildren<ServiceChip *>();
    auto it = std::find_if(chips.begin(), chips.end(), [](ServiceChip *c) {
        return c->chipStyle() == ServiceChip::Style::selected && c->service() == "Exhaust";
    });
    ASSERT_NE(it, chips.end());
    QTest::mouseClick(*it, Qt::LeftButton);
    EXPECT_TRUE(editor.draft().services.isEmpty());
    EXPECT_TRUE(editor.suggestedChipTexts().contains("Exhaust"));
    QApplication::processEvents();
}

TEST_F(GaragesTest, EditorLinksOpenOnlyWebAndEncodedMail)
{
    // Made before the first click, so that no link from this test gets past it to the desktop.
    UrlCatcher catcher;

    GarageDetailView editor(garage("G"), false, [](const Garage &) {});
    editor.show();
    EXPECT_FALSE(editor.openEmailButton()->isEnabled());
    EXPECT_FALSE(editor.openWebsiteButton()->isEnabled());

    // A text without a scheme gets https, http and https are kept in any case, and other schemes
    // leave the button disabled, so the click itself returns false.
    const struct {
        QString typed;
        QString opened; // empty: nothing is opened
    } sites[] = {
        {"  millane.example ", "https://millane.example"},
        {"HTTP://millane.example/a", "HTTP://millane.example/a"},
        {"https://millane.example/?q=1", "https://millane.example/?q=1"},
        {"ftp://millane.example", ""},
        {"file:///etc/passwd", ""},
    };
    for (const auto &s : sites) {
        catcher.opened.clear();
        test::typeInto(editor.websiteField(), s.typed);
        // Only a text that makes a link can be opened.
        EXPECT_EQ(test::click(editor.openWebsiteButton()), !s.opened.isEmpty()) << s.typed.toStdString();
        if (s.opened.isEmpty()) {
            EXPECT_TRUE(catcher.opened.isEmpty()) << s.typed.toStdString();
        } else {
            ASSERT_EQ(catcher.opened.size(), 1) << s.typed.toStdString();
            // QUrl lowercases the scheme, so "HTTP" is compared as "http". section() takes the
            // part of the expected text before the first colon.
            EXPECT_EQ(catcher.opened[0].scheme().toLower(), s.opened.section(':', 0, 0).toLower());
            EXPECT_EQ(catcher.opened[0].host(), "millane.example");
        }
    }

    catcher.opened.clear();
    // In a mailto link a bare "?" starts the header fields, so the cc here would become a second
    // recipient. The outer spaces are trimmed and the inner one becomes %20.
    test::typeInto(editor.emailField(), "  service desk@mill.example?cc=x@evil.example ");
    ASSERT_TRUE(test::click(editor.openEmailButton()));
    ASSERT_EQ(catcher.opened.size(), 1);
    // The fully encoded form is needed because the default text form of a URL can show an encoded
    // space as a plain one.
    const QString mail = catcher.opened[0].toString(QUrl::FullyEncoded);
    EXPECT_TRUE(mail.startsWith("mailto:service%20desk@mill.example")) << mail.toStdString();
    EXPECT_FALSE(mail.contains('?'));
    EXPECT_FALSE(mail.contains(' '));
}

TEST_F(GaragesTest, OneSharedWindow)
{
    auto &controller = GaragesWindowController::shared();
    controller.show(*settings);
    GaragesWindow *first = controller.window();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "Garage");

    // Closing only hides the window: the same pointer is still valid and comes back on the next
    // show(). Showing it while it is already open makes no second window either.
    first->close();
    EXPECT_FALSE(first->isVisible());
    controller.show(*settings);
    EXPECT_EQ(controller.window(), first);
    EXPECT_TRUE(first->isVisible());
    controller.show(*settings);
    EXPECT_EQ(controller.window(), first);
    first->close();
}

} // namespace

#include "test_gui_garages.moc"
