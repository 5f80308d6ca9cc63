// The sectioned list page that the inventory, shopping and to-do tabs are
// built on: which content it shows, its refresh while hidden, the row
// buttons (a disabled one does nothing) and the selection it keeps.

#include "Views/Components/Lists/ListHeader.h"
#include "Views/Components/Lists/SectionedListPage.h"
#include "Views/Components/Lists/UnavailableView.h"
#include "support/StoreFixture.h"
#include "support/WidgetSupport.h"

#include <QApplication>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

using namespace dulvo;
using namespace dulvo::test;

namespace {

using Thing = ShoppingListItem;

// The values differ from the button positions 0 and 1, so a signal that carried the position in
// place of the action would fail the test.
enum ThingAction { edit = 7, remove = 9 };

// A bought item's Delete button is disabled.
class ThingDelegate : public TypedRowDelegate<Thing> {
public:
    ThingDelegate() : TypedRowDelegate(40, nullptr) {}

protected:
    std::vector<RowAction> actions(const Thing &thing, const QPalette &) const override
    {
        const bool canRemove = !thing.isPurchased();
        return {rowpaint::editAction(edit), {QStringLiteral("trash"), Qt::red, QStringLiteral("Delete"), canRemove, remove}};
    }
    // Painting is left empty because these tests work from row geometry, signals and model
    // contents, never from pixels.
    void paintRow(QPainter *, const QStyleOptionViewItem &, const Thing &, const std::vector<RowAction> &,
                  qreal) const override
    {
    }
};

// Both sections are appended even when one has no records; the model then leaves out that
// section's header too, so two empty vectors give an empty list.
std::vector<SectionedListModel::Entry> entriesOf(std::vector<Thing *> first, std::vector<Thing *> second = {})
{
    std::vector<SectionedListModel::Entry> entries;
    SectionedListModel::appendSection(entries, QStringLiteral("tray"), QStringLiteral("First"), first, 0);
    SectionedListModel::appendSection(entries, QStringLiteral("tray"), QStringLiteral("Second"), second, 1);
    return entries;
}

class SectionedListPageTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        page = std::make_unique<SectionedListPage>(new ThingDelegate, QStringLiteral("Things"));
        page->resize(600, 400);
    }
    // The records are declared before the page, so the page, which holds pointers to them, is
    // destroyed first.
    Thing a, b, c;
    std::unique_ptr<SectionedListPage> page;
};

TEST_F(SectionedListPageTest, ContentFollowsRecordsAndMatches)
{
    struct Case {
        const char *what;
        bool noMatchesState;
        bool hasRecords;
        bool anyShown;
        enum { empty, noMatches, list } shows;
    };
    // The second and third rows differ only in whether addNoMatchesState() was called. Without
    // that state the page falls back to the list, empty as it is.
    const Case cases[] = {
        {"no records", true, false, false, Case::empty},
        {"records, none passes", true, true, false, Case::noMatches},
        {"records, none passes, no such state", false, true, false, Case::list},
        {"records shown", true, true, true, Case::list},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SectionedListPage p(new ThingDelegate, QStringLiteral("Things"));
        if (c.noMatchesState)
            p.addNoMatchesState();
        // hasRecords is passed beside the entries because empty entries alone can't tell "nothing
        // stored" from "nothing passes the filter".
        p.showEntries(c.anyShown ? entriesOf({&a}, {&b}) : entriesOf({}), c.hasRecords);
        QWidget *expected = c.shows == Case::empty       ? static_cast<QWidget *>(p.emptyState())
                          : c.shows == Case::noMatches ? static_cast<QWidget *>(p.noMatchesState())
                                                       : p.listView();
        EXPECT_EQ(p.currentContent(), expected);
        // isHidden() reads the widget's own flag. isVisible() would be false throughout, since p
        // itself is never shown.
        EXPECT_EQ(p.header()->isHidden(), !c.hasRecords);
    }
    page->showEntries(entriesOf({&a, &b}, {&c}), true);
    EXPECT_EQ(page->shownRecords<Thing>(), std::vector<Thing *>({&a, &b, &c}));
    EXPECT_EQ(page->sectionTitles(), QStringList({"First", "Second"}));
    page->showEntries(entriesOf({}, {&c}), true);
    EXPECT_EQ(page->sectionTitles(), QStringList({"Second"})) << "an empty section has no header";
}

TEST_F(SectionedListPageTest, RefreshesWhileShownAndOnceWhenShownAgain)
{
    // The counter stands in for a real reload, so the test sees when the page asks for one and how
    // often.
    int refreshes = 0;
    page->refreshFrom(ctx(), [&] { ++refreshes; });
    EXPECT_EQ(refreshes, 1) << "at once";
    page->show();
    QApplication::processEvents();
    Build::vehicle(ctx());
    ctx().save();
    QApplication::processEvents();
    // Only an increase is required, which leaves open how many refreshes one save may cause.
    EXPECT_GT(refreshes, 1) << "a change while shown";

    page->hide();
    const int hidden = refreshes;
    // Two separate saves happen while the page is hidden, so the single refresh expected later
    // shows that missed changes are merged into one.
    Build::vehicle(ctx(), "Mazda", "MX-5");
    ctx().save();
    Build::vehicle(ctx(), "Fiat", "Panda");
    ctx().save();
    QApplication::processEvents();
    EXPECT_EQ(refreshes, hidden) << "nothing while hidden";
    page->show();
    QApplication::processEvents();
    EXPECT_EQ(refreshes, hidden + 1) << "once on showing again";
    page->hide();
    page->show();
    QApplication::processEvents();
    EXPECT_EQ(refreshes, hidden + 1) << "no change, no refresh";
}

TEST_F(SectionedListPageTest, RowButtonsReportTheirActionAndADisabledOneDoesNothing)
{
    // Buying b disables its Delete button through ThingDelegate::actions; a keeps both buttons
    // enabled.
    b.setIsPurchased(true);
    page->showEntries(entriesOf({&a, &b}), true);
    page->show();
    QApplication::processEvents();
    QSignalSpy spy(page.get(), &SectionedListPage::actionTriggered);
    QListView *list = page->listView();
    // Finds the thing's row in the model, where section headers take up rows too, then the
    // rectangle of that row in the viewport, and clicks the centre of one of its two buttons.
    // Button 0 is Edit and 1 is Delete, in the order actions() returns them.
    auto click = [&](Thing *thing, int button) {
        const QRect row = list->visualRect(page->model()->index(page->model()->rowOf(thing)));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          rowpaint::actionRects(row, 2)[std::size_t(button)].center());
    };
    click(&a, 0);
    click(&a, 1);
    click(&b, 1);
    // Three clicks give two signals: the one on b's disabled Delete reports nothing.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].value<Record *>(), &a);
    EXPECT_EQ(spy[0][1].toInt(), edit);
    EXPECT_EQ(spy[1][1].toInt(), remove);
}

// Both settings run on the same page. resetPosition() at the end of a pass clears the selection,
// so the second pass starts without one.
TEST_F(SectionedListPageTest, KeepsTheSelectedRecordAcrossARefreshWhenAsked)
{
    page->show();
    for (const bool keeps : {true, false}) {
        SCOPED_TRACE(keeps ? "keeps" : "does not keep");
        page->setKeepsSelection(keeps);
        page->showEntries(entriesOf({&a, &b}, {&c}), true);
        QListView *list = page->listView();
        // The user selects b with a click.
        const QModelIndex row = page->model()->index(page->model()->rowOf(&b));
        // The row has a valid rectangle only once the view has laid it out, and the click needs
        // that rectangle.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->visualRect(row).isValid(); }, 5000));
        ASSERT_TRUE(click(list->viewport(), list->visualRect(row).center()));
        ASSERT_EQ(page->model()->recordAt(list->currentIndex().row()), &b);
        // b moves from row 2 (header, a, b) to row 4 (header, c, header, a, b). Keeping the row
        // number would land on the second header, so the selection has to follow the record.
        page->showEntries(entriesOf({&c}, {&a, &b}), true);
        const QModelIndex current = list->currentIndex();
        // Without keeping, the view may still have a current index, but it must not be selected.
        if (keeps)
            EXPECT_EQ(page->model()->recordAt(current.row()), &b);
        else
            EXPECT_FALSE(list->selectionModel()->isSelected(current));
        page->resetPosition();
        EXPECT_FALSE(list->selectionModel()->hasSelection());
    }
}

// A long list shown from the top reaches the view a step of rows at a time,
// all of it in the end; a row put in meanwhile goes where it is put, among
// all the rows, and no step that was still to come adds any again.
TEST_F(SectionedListPageTest, ALongListReachesTheViewWholeAndTakesARowMeanwhile)
{
    page->show();
    // One record repeated makes the list long without creating 250000 of them. Only b and c are
    // unique, so the checks on position use those.
    const std::vector<Thing *> many(250000, &a);
    const int total = int(many.size()) + 3; // two headers and b
    QAbstractItemModel *viewModel = page->listView()->model();
    // Rows are told in where the view has rows already.
    QObject::connect(viewModel, &QAbstractItemModel::rowsAboutToBeInserted, page.get(),
                     [&](const QModelIndex &, int first, int) { EXPECT_LE(first, viewModel->rowCount()); });
    page->showEntries(entriesOf(many, {&b}), true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewModel->rowCount() == total; }, 10000));
    EXPECT_EQ(page->model()->recordAt(total - 1), &b);

    // No events are processed between this call and the edit below, so the edit arrives while rows
    // are still waiting to reach the view.
    page->showEntries(entriesOf(many, {&b}), true);
    page->editEntries([&](SectionedListModel &model) {
        model.insertEntry(int(model.entries().size()), {false, QString(), QString(), &c, 1});
    }, true);
    // Checked without waiting: the edit itself has to bring the view up to all 250004 rows.
    EXPECT_EQ(viewModel->rowCount(), total + 1);
    EXPECT_EQ(page->model()->recordAt(total - 1), &b);
    EXPECT_EQ(page->model()->recordAt(total), &c);
    // Gives any step left over from showEntries time to run; it must not add rows a second time.
    QTest::qWait(50);
    EXPECT_EQ(viewModel->rowCount(), total + 1);
    // The 250004 rows less two headers leave 250002 records: the repeated a, then b and c.
    EXPECT_EQ(page->model()->recordCount(), total - 1);
}

} // namespace
