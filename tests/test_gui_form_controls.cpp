// The shared form controls every editor is built from: number fields that
// keep what was typed or refuse it, the footer that names the reason and
// holds Save back, dates that do not exist, the typed time, suggestions from
// the keyboard, links that can be opened, chips that stay under the pointer,
// and the contrast of text on the application's palette.

#include "Platform/Clock.h"
#include "Services/Garages/GarageBook.h"
#include "Services/Common/ValueBounds.h"
#include "Views/Components/Fields/AutoAdvanceDateField.h"
#include "Views/Components/Fields/ComboField.h"
#include "Views/Components/Sheets/FormFooter.h"
#include "Views/Components/Sheets/GarageDetailView.h"
#include "Views/Components/Fields/MeasureFields.h"
#include "Views/Components/Fields/NumberFields.h"
#include "Views/Components/Fields/SegmentedTimeEdit.h"
#include "Views/Components/Fields/ServiceChip.h"
#include "Views/Style/Style.h"
#include "support/WidgetSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace dulvo;

// GoogleTest finds PrintTo by argument-dependent lookup. QString lives in the global namespace, so
// this overload must too; inside the unnamed namespace below it would not be found. It puts quotes
// round the text, so that an empty string or a trailing space shows in a failure message.
void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The zone is named so that expected times do not depend on the machine's own zone. The clock and
// the dates built in these tests share it, which lets them be compared as instants.
const QTimeZone kLondon(QByteArrayLiteral("Europe/London"));

// Pins the application-wide clock settings for the length of a test and puts them back after it.
// The expected texts depend on this: "1,234.50" with a comma for thousands, and dates written day
// first. A subclass with its own SetUp must call this one before it builds any field.
class FormControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setTimeZone(kLondon);
        Clock::setLocale(QLocale(QStringLiteral("en_GB")));
    }
    // The zone and locale are shared by the whole process, so without the reset they would carry
    // over into whichever test runs next.
    void TearDown() override { Clock::reset(); }

    // Replaces the field's text as a user would: select all, type.
    static void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        field->selectAll();
        // keyClicks with an empty string sends no key at all and would leave the old text
        // standing. Backspace removes the selection instead, which is how a user empties a field.
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
    }
};

// --- Number fields and the footer ---------------------------------------------

TEST_F(FormControlsTest, NumberFieldsKeepWhatWasTypedOrRefuseItAndHoldSaveBack)
{
    // All four kinds of field share one dialog and one footer, so the cases also show that the
    // footer names the right field. The label given to watch() becomes the prefix of the reason,
    // as in "Cost: Cannot be negative".
    QDialog dialog;
    auto *column = new QVBoxLayout(&dialog);
    auto *amount = new AmountField(&dialog);
    amount->setCurrency(QStringLiteral("GBP"));
    auto *mileage = new IntegerField(&dialog);
    mileage->setMaximum(double(bounds::kMaxMileage)); // as every mileage field
    auto *litres = new DecimalField(2, 2, &dialog);
    litres->setMaximum(bounds::kMaxLitres);
    auto *quantity = new QuantityField(2, &dialog);
    column->addWidget(amount);
    column->addWidget(mileage);
    column->addWidget(litres);
    column->addWidget(quantity);
    auto *footer = new FormFooter(QStringLiteral("Save"), &dialog);
    footer->watch(amount, QStringLiteral("Cost"));
    footer->watch(mileage, QStringLiteral("Mileage"));
    footer->watch(litres, QStringLiteral("Litres"));
    footer->watch(quantity, QStringLiteral("Quantity"));
    column->addWidget(footer);
    dialog.show();
    // Focus events reach a field only in an active window, and the texts expected after Tab depend
    // on the field really losing focus. Hence the wait for activation, not just for the window to
    // be shown.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    // These bring the fields' different value types to text, so that one table can hold every
    // case. QString::number writes a double with six significant digits: enough for 2.5, but a
    // double of 9999999 would come out as 1e+07, so the mileage row relies on a whole-number type.
    const auto amountValue = [amount] { return amount->value().toString(); };
    const auto mileageValue = [mileage] { return QString::number(mileage->value()); };
    const auto litresValue = [litres] { return litres->value().toString(); };
    const auto quantityValue = [quantity] { return QString::number(quantity->value()); };
    // Each row is checked twice: value and reason straight after typing, then the text once the
    // field is left. An empty stored means the value is not compared at all, so a refused row says
    // nothing about what value() returns.
    struct Case {
        QLineEdit *field;
        std::function<QString()> value;
        const char *typed;
        const char *stored;  // the value after typing (refused text keeps Save back instead)
        const char *problem; // empty when accepted
        const char *shown;   // the text once editing ends
    };
    // Accepted text is rewritten on leaving: "£ 1,234.5" is stored as 1234.5 and shown as
    // 1,234.50. Refused text stays exactly as typed. The mileage limit is tried on both sides,
    // 9,999,999 and 10,000,000, and with twenty digits, too many for a 64-bit integer, which must
    // still give the limit as the reason. "1e5", "inf" and "nan" are there because Qt's plain
    // number parsing would take them.
    const Case cases[] = {
        {amount, amountValue, "45", "45", "", "45.00"},
        {amount, amountValue, "1e5", "", "Cost: Not a number (such as 1,234.50)", "1e5"},
        {amount, amountValue, "45abc", "", "Cost: Not a number (such as 1,234.50)", "45abc"},
        {amount, amountValue, "\u00a345.00", "45", "", "45.00"},
        {amount, amountValue, "\u00a3 1,234.5", "1234.5", "", "1,234.50"},
        {amount, amountValue, "$12", "", "Cost: Enter an amount in GBP, not USD", "$12"},
        {amount, amountValue, "EUR 12", "", "Cost: Enter an amount in GBP, not EUR", "EUR 12"},
        {amount, amountValue, "12.345", "", "Cost: At most 2 decimal places", "12.345"},
        {amount, amountValue, "-5", "", "Cost: Cannot be negative", "-5"},
        {amount, amountValue, "0.1", "0.1", "", "0.10"},
        {mileage, mileageValue, "82,500", "82500", "", "82,500"},
        {mileage, mileageValue, "-1", "", "Mileage: Cannot be negative", "-1"},
        {mileage, mileageValue, "12x", "", "Mileage: Not a whole number (such as 1,234)", "12x"},
        {mileage, mileageValue, "1.5", "", "Mileage: Whole numbers only", "1.5"},
        {mileage, mileageValue, "99999999999999999999", "", "Mileage: At most 9,999,999", "99999999999999999999"},
        {mileage, mileageValue, "10,000,000", "", "Mileage: At most 9,999,999", "10,000,000"},
        {mileage, mileageValue, "9,999,999", "9999999", "", "9,999,999"},
        {mileage, mileageValue, "1700", "1700", "", "1,700"},
        {litres, litresValue, "38.5", "38.5", "", "38.50"},
        {litres, litresValue, "10,000.01", "", "Litres: At most 10,000", "10,000.01"},
        {litres, litresValue, "inf", "", "Litres: Not a number (such as 1,234.50)", "inf"},
        {quantity, quantityValue, "2.5", "2.5", "", "2.5"},
        {quantity, quantityValue, "nan", "", "Quantity: Not a number (such as 1,234.50)", "nan"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.field, QString::fromUtf8(c.typed));
        if (*c.stored) {
            EXPECT_EQ(c.value(), QString::fromLatin1(c.stored));
        }
        EXPECT_EQ(footer->problem(), QString::fromUtf8(c.problem));
        EXPECT_EQ(footer->problemLabel()->text(), QString::fromUtf8(c.problem));
        const bool refused = *c.problem != '\0';
        EXPECT_EQ(footer->confirmButton()->isEnabled(), !refused);
        // The field carries its own sign of refusal: a tooltip is present exactly when the text is
        // refused, in step with the disabled button.
        EXPECT_EQ(c.field->toolTip().isEmpty(), !refused);
        QTest::keyClick(c.field, Qt::Key_Tab); // leaving the field ends its editing
        EXPECT_EQ(c.field->text(), QString::fromUtf8(c.shown));
        // The footer watches all four fields at once, so a refused text left behind would still be
        // reported in the next row. "1" is accepted by every one of them.
        if (refused) // put right before the next field's case
            type(c.field, QStringLiteral("1"));
    }
}

TEST_F(FormControlsTest, TheFooterFollowsThePlatformButtonOrderAndTheSheetsOwnReason)
{
    QDialog dialog;
    auto *column = new QVBoxLayout(&dialog);
    auto *field = new AmountField(&dialog);
    column->addWidget(field);
    auto *footer = new FormFooter(QStringLiteral("Done"), &dialog);
    footer->watch(field, QStringLiteral("Cost"));
    column->addWidget(footer);
    QSignalSpy confirmed(footer, &FormFooter::confirmed);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    // The button box orders its buttons by role, following the platform's convention. Checking the
    // roles therefore checks the order without fixing one platform's layout.
    EXPECT_EQ(footer->buttonBox()->buttonRole(footer->confirmButton()), QDialogButtonBox::AcceptRole);
    EXPECT_EQ(footer->buttonBox()->buttonRole(footer->cancelButton()), QDialogButtonBox::RejectRole);
    EXPECT_TRUE(footer->confirmButton()->isDefault());

    // Save is held back by two independent sources: the sheet's own draft state and the watched
    // fields. The sheet's reason shows while the fields are fine, "x" in the amount takes
    // precedence over it, and the footer is clear only once the field holds "5" and the draft
    // state is true again.
    footer->setDraftState(false, QStringLiteral("Enter a name"));
    EXPECT_EQ(footer->problem(), QStringLiteral("Enter a name"));
    EXPECT_FALSE(footer->confirmButton()->isEnabled());
    type(field, QStringLiteral("x")); // a refused field comes first
    EXPECT_EQ(footer->problem().left(5), QStringLiteral("Cost:"));
    type(field, QStringLiteral("5"));
    footer->setDraftState(true);
    EXPECT_TRUE(footer->problem().isEmpty());

    // Return presses the default button; Escape cancels.
    QTest::keyClick(field, Qt::Key_Return);
    // The key goes to the field, not the button: a line edit passes Return on to its dialog, which
    // clicks the default button only if that button is enabled. That is why the same key after
    // "5x" leaves the count at 1.
    EXPECT_EQ(confirmed.count(), 1);
    type(field, QStringLiteral("5x"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(confirmed.count(), 1); // not while Save is held back
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// --- Dates and times ------------------------------------------------------------

class TypedFieldTest : public FormControlsTest {
protected:
    // The base SetUp comes first so that the zone and locale are in place before the fields are
    // built. The fields are created in the order date, time, next, which is also Qt's default Tab
    // order and is what the Tab check on the time field relies on. If activation fails here,
    // GoogleTest skips the test body.
    void SetUp() override
    {
        FormControlsTest::SetUp();
        auto *column = new QVBoxLayout(&window);
        date = new AutoAdvanceDateField(start, &window);
        time = new SegmentedTimeEdit(&window);
        time->setTime(QTime(10, 30));
        next = new QLineEdit(&window);
        column->addWidget(date);
        column->addWidget(time);
        column->addWidget(next);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The 10:30 is the time of day that must survive a change of date. In June London is an hour
    // ahead of UTC and in February it is not, so a date moved by whole days of elapsed time would
    // miss the expected result.
    const QDateTime start{QDate(2023, 6, 15), QTime(10, 30), kLondon};
    QWidget window;
    AutoAdvanceDateField *date = nullptr;
    SegmentedTimeEdit *time = nullptr;
    QLineEdit *next = nullptr;
};

TEST_F(TypedFieldTest, AnImpossibleDateIsShownAsTypedAndRefused)
{
    QSignalSpy changes(date, &SegmentedDateEdit::dateChanged);
    date->setFocus(Qt::TabFocusReason);
    // Eight digits without separators fill day, month and year in turn. 2020 is a leap year, so
    // the reason has to say 29 days, not 28.
    QTest::keyClicks(date, QStringLiteral("31022020"));
    EXPECT_EQ(date->text(), QStringLiteral("31/02/2020"));
    EXPECT_EQ(date->problem(), QStringLiteral("No such date: February 2020 has 29 days"));
    // The text and the value part company here: the field shows the impossible date while date()
    // still gives the June day it started with.
    EXPECT_EQ(Clock::localDate(date->date()).month(), 6); // never moved to the 29th
    next->setFocus();
    EXPECT_EQ(date->text(), QStringLiteral("31/02/2020")); // leaving keeps what was typed
    EXPECT_FALSE(date->isAcceptable());

    // Put right: the date is taken, with its time of day.
    date->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(date, QStringLiteral("29022020"));
    EXPECT_TRUE(date->isAcceptable());
    EXPECT_EQ(date->date(), QDateTime(QDate(2020, 2, 29), QTime(10, 30), kLondon));
    // last() on an empty list is undefined, so the count is asserted first. It is a lower bound
    // because only the final signal matters here, not how many came while typing.
    ASSERT_GE(changes.count(), 1);
    EXPECT_EQ(changes.last().at(0).toDateTime(), date->date());
}

TEST_F(TypedFieldTest, TheTimeTakesTypedDigitsLikeTheDate)
{
    // "745" is read as 7:45, and a colon or a point may end the hour. "3" gives 3:30 because only
    // the hour was typed and the minutes stay from the 10:30 set before each row.
    const struct {
        const char *typed;
        QTime want;
    } cases[] = {
        {"0930", QTime(9, 30)}, {"9:30", QTime(9, 30)}, {"745", QTime(7, 45)}, {"2359", QTime(23, 59)},
        {"09:05", QTime(9, 5)}, {"1.15", QTime(1, 15)}, {"3", QTime(3, 30)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        time->setTime(QTime(10, 30));
        // Moving the focus away and back makes each row a fresh entry, so its digits do not
        // continue the previous row's.
        next->setFocus();
        time->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(time, QString::fromUtf8(c.typed));
        EXPECT_EQ(time->time(), c.want);
    }
    next->setFocus();
    // This is the text left by the table's last row, "3", now padded to two digits. A row added at
    // the end of the table changes what is expected here.
    EXPECT_EQ(time->text(), QStringLiteral("03:30"));
    // Tab goes on to the next field.
    time->setFocus(Qt::TabFocusReason);
    QTest::keyClick(time, Qt::Key_Tab);
    EXPECT_TRUE(next->hasFocus());
}

// --- Suggestions ------------------------------------------------------------------

TEST_F(FormControlsTest, SuggestionsAppearWhileTypingAndOpenFromTheKeyboard)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *field = new ComboField(QString(), {QStringLiteral("Ford"), QStringLiteral("Ferrari"), QStringLiteral("Audi")},
                                 QString(), &window);
    column->addWidget(field);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->lineEdit()->setFocus();

    // "or" stands in the middle of "Ford" and in neither other name, so a single completion proves
    // that suggestions match anywhere in a name and not only at its start.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("or"));
    ASSERT_TRUE(field->completer()->popup()->isVisible());
    EXPECT_EQ(field->completer()->completionCount(), 1);
    EXPECT_EQ(field->completer()->currentCompletion(), QStringLiteral("Ford"));
    // An open popup takes the keyboard, so Escape is sent to it and not to the line edit. It has
    // to be closed before the menu keys are tried.
    QTest::keyClick(field->completer()->popup(), Qt::Key_Escape);

    for (const auto &[key, modifiers] : {std::pair{Qt::Key_F4, Qt::NoModifier}, {Qt::Key_Down, Qt::AltModifier}}) {
        SCOPED_TRACE(key);
        QTest::keyClick(field->lineEdit(), key, modifiers);
        ASSERT_TRUE(field->menu()->isVisible());
        EXPECT_EQ(field->menu()->actions().first()->text(), QStringLiteral("Ford"));
        // Hidden again so that the second key cannot pass on the menu the first one opened.
        field->menu()->hide();
    }
}

// --- Links and chips ----------------------------------------------------------------

TEST_F(FormControlsTest, OpenLinkButtonsWaitForATextThatMakesALink)
{
    Garage garage;
    garage.name = QStringLiteral("Kwik Fit");
    GarageDetailView editor(garage, false, [](const Garage &) {});
    editor.show();
    // A bare host name counts as a website, while text with a scheme such as "javascript:" or
    // "ftp:" leaves the button disabled although it has the form of a URL. Blanks alone count as
    // no address.
    const struct {
        QLineEdit *field;
        QToolButton *open;
        const char *typed;
        bool enabled;
    } cases[] = {
        {editor.websiteField(), editor.openWebsiteButton(), "", false},
        {editor.websiteField(), editor.openWebsiteButton(), "javascript:alert(1)", false},
        {editor.websiteField(), editor.openWebsiteButton(), "ftp://example.com", false},
        {editor.websiteField(), editor.openWebsiteButton(), "kwik-fit.com", true},
        {editor.websiteField(), editor.openWebsiteButton(), "https://kwik-fit.com/branch", true},
        {editor.emailField(), editor.openEmailButton(), "", false},
        {editor.emailField(), editor.openEmailButton(), "  ", false},
        {editor.emailField(), editor.openEmailButton(), "service@kwik-fit.com", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        test::typeInto(c.field, QString::fromUtf8(c.typed));
        EXPECT_EQ(c.open->isEnabled(), c.enabled);
    }
}

TEST_F(FormControlsTest, AClickedChipStaysUnderThePointerUntilItLeaves)
{
    Garage garage;
    garage.name = QStringLiteral("Kwik Fit");
    // One service is selected from the start, so the last check can tell that a newly taken chip
    // is placed after the existing one.
    garage.services = {QStringLiteral("Exhaust")};
    GarageDetailView editor(garage, false, [](const Garage &) {});
    editor.resize(520, 700);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));

    QList<ServiceChip *> chips = editor.findChildren<ServiceChip *>();
    ServiceChip *first = nullptr;
    for (ServiceChip *c : chips)
        if (c->chipStyle() == ServiceChip::Style::suggested && !first)
            first = c;
    ASSERT_NE(first, nullptr);
    // Positions are recorded for every chip, not just the clicked one, since a chip changing its
    // group could push its neighbours along.
    std::vector<std::pair<ServiceChip *, QRect>> before;
    for (ServiceChip *c : chips)
        before.push_back({c, c->geometry()});

    auto *board = editor.findChild<ChipBoard *>();
    ASSERT_NE(board, nullptr);
    // The pointer moves onto the chip and clicks it, through the window.
    QWindow *window = editor.windowHandle();
    const QPoint onChip = first->mapTo(&editor, first->rect().center());
    // The board's underMouse() is set by Qt's enter events, so the window is first told that the
    // pointer has come in. Synchronous delivery has this handled before the move that follows.
    QWindowSystemInterface::handleEnterEvent<QWindowSystemInterface::SynchronousDelivery>(
        window, QPointF(onChip), QPointF(editor.mapToGlobal(onChip)));
    QTest::mouseMove(window, onChip);
    ASSERT_TRUE(QTest::qWaitFor([&] { return board->underMouse(); }, 5000));
    QTest::mouseClick(window, Qt::LeftButton, {}, onChip);
    // Lets any queued re-layout run before the positions are compared; otherwise a chip that moves
    // a moment later would go unnoticed.
    QApplication::processEvents();

    EXPECT_TRUE(editor.draft().services.contains(first->service()));
    EXPECT_EQ(first->chipStyle(), ServiceChip::Style::selected);
    for (const auto &[chip, rect] : before) // nothing moved, nothing went
        EXPECT_EQ(chip->geometry(), rect) << chip->service().toStdString();
    EXPECT_TRUE(editor.selectedChipTexts().contains(first->service()));

    // Once the pointer has gone, the chips are sorted into their places.
    const QString taken = first->service();
    QTest::mouseMove(window, editor.nameField()->mapTo(&editor, editor.nameField()->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !board->underMouse(); }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(editor.selectedChipTexts(), QStringList({QStringLiteral("Exhaust"), taken}));
    EXPECT_FALSE(editor.suggestedChipTexts().contains(taken));
}

// --- Contrast ------------------------------------------------------------------------

TEST(ContrastTest, RatiosFollowTheWcagFormula)
{
    using viewstyle::contrastRatio;
    // The ratio is (lighter + 0.05) / (darker + 0.05) on relative luminance: 1.05 / 0.05 = 21 for
    // white and black. The grey 0x76 has a luminance of about 0.181, and 1.05 / 0.231 gives 4.54.
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    QColor half(Qt::black);
    half.setAlphaF(0.5);
    // A translucent colour is judged as it looks over its background. Half black on white is 127.5
    // a channel, against 128 for the grey, hence the wider tolerance.
    EXPECT_NEAR(contrastRatio(half, Qt::white), contrastRatio(QColor(0x80, 0x80, 0x80), Qt::white), 0.05);
    // The two cases need opposite corrections: the orange, about 2.5 on white, has to get darker,
    // and the dark grey, about 1.6 on black, has to get lighter.
    EXPECT_GE(contrastRatio(viewstyle::withContrast(QColor(0xF0, 0x8A, 0x00), Qt::white, 4.5), Qt::white), 4.5);
    EXPECT_GE(contrastRatio(viewstyle::withContrast(QColor(0x30, 0x30, 0x30), Qt::black, 4.5), Qt::black), 4.5);
}

TEST(ContrastTest, RowStylesAndTextsOnTheApplicationPaletteMeetAA)
{
    using namespace viewstyle;
    QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x2A, 0x2A, 0x2A));
    dark.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    // The factory hands the style over to the caller, so the smart pointer deletes it. The palette
    // is copied out of it into the table below.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const struct {
        const char *name;
        QPalette palette;
    } palettes[] = {
        {"style", fusion->standardPalette()},
        {"application", QApplication::palette()},
        {"dark", dark},
    };
    for (const auto &[name, base] : palettes) {
        SCOPED_TRACE(name);
        // Every check below is made on the adjusted palette, never on the base one, so a base
        // palette with weak colours may still pass.
        const QPalette p = accessiblePalette(base);
        for (const bool selected : {false, true}) {
            SCOPED_TRACE(selected ? "selected row" : "plain row");
            const RowColors row = rowColors(p, selected);
            EXPECT_GE(contrastRatio(row.primary, row.fill), textContrast);
            EXPECT_GE(contrastRatio(row.secondary, row.fill), textContrast);
            EXPECT_GE(contrastRatio(row.accent, row.fill), textContrast);
        }
        const QColor window = p.color(QPalette::Window);
        EXPECT_GE(contrastRatio(secondary(p), window), textContrast);
        EXPECT_GE(contrastRatio(tertiary(p), window), textContrast);
        EXPECT_GE(contrastRatio(problemText(p), window), textContrast);
        EXPECT_GE(contrastRatio(p.color(QPalette::PlaceholderText), p.color(QPalette::Base)), textContrast);
        EXPECT_GE(contrastRatio(p.color(QPalette::PlaceholderText), window), textContrast);
        // The primary button: its text on its fill, its fill on the window.
        EXPECT_GE(contrastRatio(p.color(QPalette::HighlightedText), p.color(QPalette::Highlight)), textContrast);
        // The fill has to stand out as a shape, not be read as text, so it is held to
        // largeContrast instead of textContrast.
        EXPECT_GE(contrastRatio(p.color(QPalette::Highlight), window), largeContrast);
    }
}

TEST(ContrastTest, PrimaryButtonsLookAlike)
{
    QDialog a;
    QDialog b;
    auto *fa = new FormFooter(QStringLiteral("Save"), &a);
    auto *fb = new FormFooter(QStringLiteral("Log"), &b);
    // Two empty style sheets would also be equal, so this check gives the comparison its meaning.
    EXPECT_FALSE(fa->confirmButton()->styleSheet().isEmpty());
    EXPECT_EQ(fa->confirmButton()->styleSheet(), fb->confirmButton()->styleSheet());
    EXPECT_TRUE(fb->confirmButton()->isDefault());
}

// A colour written into a style sheet comes back as the style sheet reads
// it: a colour given in alpha steps keeps its step, one given as a fraction
// keeps the step the sheet takes for that fraction written plainly.
TEST(StyleSheetColourTest, TheSheetReadsBackTheColoursAlpha)
{
    QLabel label;
    const auto readBack = [&](const QString &value) {
        label.setStyleSheet(QStringLiteral("color: %1;").arg(value));
        // The label is never shown, and a style sheet reaches a widget's palette only when the
        // widget is polished, so this is forced before reading.
        label.ensurePolished();
        return label.palette().color(QPalette::WindowText);
    };
    for (int alpha = 0; alpha <= 255; ++alpha) {
        const QColor colour(240, 138, 0, alpha);
        const QColor shown = readBack(viewstyle::sheetColour(colour));
        EXPECT_EQ(shown.alpha(), alpha) << viewstyle::sheetColour(colour).toStdString();
        // rgb() leaves the alpha out, so this compares red, green and blue alone; alpha has its
        // own check above.
        EXPECT_EQ(shown.rgb(), colour.rgb());
    }
    for (const char *fraction : {"0.2", "0.25", "0.4", "0.5", "0.7", "0.75", "0.88", "1"}) {
        QColor colour(Qt::white);
        colour.setAlphaF(QByteArray(fraction).toDouble());
        const QString plain = QStringLiteral("rgba(255, 255, 255, %1)").arg(QLatin1String(fraction));
        // Some fractions fall between two steps, such as 0.7 × 255 = 178.5. The test therefore
        // compares two colours read back from a sheet and does not assume which way Qt rounds.
        EXPECT_EQ(readBack(viewstyle::sheetColour(colour)).alpha(), readBack(plain).alpha()) << fraction;
    }
}

} // namespace
