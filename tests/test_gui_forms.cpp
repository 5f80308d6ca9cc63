// The shared form controls (combo field, date field, attachment picker) and
// the vehicle form's model.

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Vehicles/CarDatabase.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Vehicles/VehicleService.h"
#include "Views/Vehicles/VehicleFormViewModel.h"
#include "support/PhotoBytes.h"
#include "support/StoreFixture.h"
#include "support/WindowKeys.h"
#include "support/WidgetSupport.h"
#include "Views/Components/Fields/AttachmentPicker.h"
#include "Views/Components/Sheets/AttachmentPreview.h"
#include "Views/Components/Fields/AutoAdvanceDateField.h"
#include "Views/Components/Fields/ComboField.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace dulvo;
using dulvo::test::WindowKeys;
using dulvo::test::imageBytes;

// Readable failure messages.
void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
// GoogleTest finds these overloads by argument-dependent lookup, which searches the global
// namespace of the Qt types. Moved into the anonymous namespace below, they would no longer be
// found. An invalid date prints as nothing, since its ISO text is empty.
void PrintTo(const QDate &d, std::ostream *os) { *os << d.toString(Qt::ISODate).toStdString(); }
// The bar between the entries keeps texts that hold spaces, such as "FORD Transit", apart in a
// failure message.
void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace {

const QTimeZone kLondon(QByteArrayLiteral("Europe/London"));

// --- Vehicle form model ------------------------------------------------------

class VehicleFormModelTest : public ::testing::Test {
protected:
    // Pins the process-wide clock, so "now" is one exact value and the current year is 2025. The
    // default year and purchase date and the upper year bound in the tests below all follow from
    // it. TearDown resets it so that later tests are not left in 2025.
    void SetUp() override
    {
        Clock::setTimeZone(kLondon);
        Clock::setNow(QDateTime(QDate(2025, 6, 15), QTime(14, 30), kLondon));
    }
    void TearDown() override { Clock::reset(); }

    // Must be declared before `defaults`, whose initialiser asks it for a path. Members are
    // destroyed in reverse order, so the folder also outlasts the store that points into it.
    QTemporaryDir dir;
    DefaultsStore defaults{dir.filePath(QStringLiteral("defaults.json"))};
};

TEST_F(VehicleFormModelTest, NewVehicleStartsFromFixedValuesAndThePreferences)
{
    AppSettings settings(defaults);
    VehicleFormViewModel vm(nullptr, settings);
    EXPECT_EQ(vm.editing(), nullptr);
    EXPECT_EQ(vm.year(), 2025);
    // Exact equality can hold only because the clock stands still between making the model and
    // this line.
    EXPECT_EQ(vm.purchaseDate(), Clock::now());
    EXPECT_EQ(vm.transmission(), Transmission::manual);
    EXPECT_EQ(vm.mileageUnit(), MileageUnit::miles);
    EXPECT_EQ(vm.fuelType(), FuelType::petrol);
    EXPECT_EQ(vm.purchaseCurrency(), QStringLiteral("GBP"));
    // One line covers several fields: the sum stands for three numbers that start at 0, and the
    // joined text below is empty only if each of its parts is.
    EXPECT_EQ(vm.mileage() + vm.purchaseMileage() + vm.engineDisplacementCC(), 0);
    EXPECT_TRUE(vm.purchasePrice().isZero());
    EXPECT_TRUE((vm.make() + vm.model() + vm.trim() + vm.engineCode() + vm.vin()
                 + vm.registrationPlate() + vm.colour())
                    .isEmpty());
    EXPECT_FALSE(vm.photoData().has_value());
    // A new form has neither make nor model, and both are required, so it cannot be saved as it
    // opens.
    EXPECT_FALSE(vm.isValid());
}

// Stored preference texts are matched exactly, case included, and each falls back on its own. In
// the third row "Kilometers" gives miles, while "electric" and "USD" beside it are still taken.
// CHF is refused here as a default, though a vehicle stored with CHF keeps it when edited.
TEST_F(VehicleFormModelTest, PreferenceTextsThatAreNoValueFallBack)
{
    const struct {
        const char *unit, *fuel, *currency; // nullptr: not stored
        MileageUnit wantUnit;
        FuelType wantFuel;
        const char *wantCurrency;
    } cases[] = {
        {"kilometers", "diesel", "EUR", MileageUnit::kilometers, FuelType::diesel, "EUR"},
        {"km", "Diesel", "CHF", MileageUnit::miles, FuelType::petrol, "GBP"},
        {"Kilometers", "electric", "USD", MileageUnit::miles, FuelType::electric, "USD"},
        {nullptr, nullptr, nullptr, MileageUnit::miles, FuelType::petrol, "GBP"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.unit ? c.unit : "(none)");
        // The store is shared by all rows, so a null has to remove the key. Otherwise the last row
        // would still find "electric" and "USD" from the row before it and not the fallbacks.
        const auto put = [&](QLatin1StringView key, const char *value) {
            if (value)
                defaults.setString(QString(key), QString::fromUtf8(value));
            else
                defaults.remove(QString(key));
        };
        put(SettingsKey::defaultMileageUnit, c.unit);
        put(SettingsKey::defaultFuelType, c.fuel);
        put(SettingsKey::defaultCurrency, c.currency);
        // Made anew for each row, once the store holds that row's texts, so nothing read for an
        // earlier row can carry over.
        AppSettings settings(defaults);
        VehicleFormViewModel vm(nullptr, settings);
        EXPECT_EQ(vm.mileageUnit(), c.wantUnit);
        EXPECT_EQ(vm.fuelType(), c.wantFuel);
        EXPECT_EQ(vm.purchaseCurrency(), QString::fromUtf8(c.wantCurrency));
    }
}

TEST_F(VehicleFormModelTest, Validation)
{
    AppSettings settings(defaults);
    // Each row makes one change to a valid Ford Focus, so a refusal can only come from that
    // change. Limits are tested on both sides: 9,999,999 passes and 10,000,000 fails; with the
    // clock in 2025 the last year taken is 2025 + 2 = 2027. Texts count as empty when they hold
    // only whitespace, line breaks included.
    const struct {
        const char *what;
        std::function<void(VehicleFormViewModel &)> change;
        bool valid;
    } cases[] = {
        {"make and model", [](auto &) {}, true},
        {"make of spaces", [](auto &vm) { vm.setMake(QStringLiteral("   ")); }, false},
        {"empty model", [](auto &vm) { vm.setModel(QString()); }, false},
        {"model of line breaks", [](auto &vm) { vm.setModel(QStringLiteral("\n\t ")); }, false},
        {"make with spaces around", [](auto &vm) { vm.setMake(QStringLiteral(" Ford ")); }, true},
        {"mileage -1", [](auto &vm) { vm.setMileage(-1); }, false},
        {"purchase mileage -1", [](auto &vm) { vm.setPurchaseMileage(-1); }, false},
        {"mileage 0", [](auto &vm) { vm.setMileage(0); }, true},
        {"mileage 9,999,999", [](auto &vm) { vm.setMileage(9999999); }, true},
        {"mileage 10,000,000", [](auto &vm) { vm.setMileage(10000000); }, false},
        {"mileage 2^63-1", [](auto &vm) { vm.setMileage(std::numeric_limits<qint64>::max()); }, false},
        {"make of 1,000 characters", [](auto &vm) { vm.setMake(QString(1000, QChar(u'M'))); }, true},
        {"make of 1,001 characters", [](auto &vm) { vm.setMake(QString(1001, QChar(u'M'))); }, false},
        {"VIN of 1,001 characters", [](auto &vm) { vm.setVin(QString(1001, QChar(u'V'))); }, false},
        {"year 1899", [](auto &vm) { vm.setYear(1899); }, false},
        {"year 1900", [](auto &vm) { vm.setYear(1900); }, true},
        {"this year + 2", [](auto &vm) { vm.setYear(2027); }, true},
        {"this year + 3", [](auto &vm) { vm.setYear(2028); }, false},
        {"displacement -1", [](auto &vm) { vm.setEngineDisplacementCC(-1); }, false},
        {"displacement 30,000", [](auto &vm) { vm.setEngineDisplacementCC(30000); }, true},
        {"displacement 30,001", [](auto &vm) { vm.setEngineDisplacementCC(30001); }, false},
        {"price -1", [](auto &vm) { vm.setPurchasePrice(Decimal(-1)); }, false},
        {"price 10^12", [](auto &vm) { vm.setPurchasePrice(Decimal(1000000000000)); }, true},
        {"price 10^12 + 0.01", [](auto &vm) { vm.setPurchasePrice(*Decimal::parse("1000000000000.01")); }, false},
    };
    for (const auto &c : cases) {
        VehicleFormViewModel vm(nullptr, settings);
        vm.setMake(QStringLiteral("Ford"));
        vm.setModel(QStringLiteral("Focus"));
        // Runs after the make and model are set, so rows that blank or lengthen one of them
        // replace the valid value.
        c.change(vm);
        EXPECT_EQ(vm.isValid(), c.valid) << c.what;
    }

    // The current year is read at each test, not when the model was made.
    VehicleFormViewModel vm(nullptr, settings);
    vm.setMake(QStringLiteral("Ford"));
    vm.setModel(QStringLiteral("Focus"));
    vm.setYear(2028);
    EXPECT_FALSE(vm.isValid());
    // No setter is called here: only the clock moves. The bound becomes 2026 + 2 = 2028, so the
    // year refused a line earlier is now accepted.
    Clock::setNow(QDateTime(QDate(2026, 1, 1), QTime(0, 0), kLondon));
    EXPECT_TRUE(vm.isValid());
}

// Listeners are told of every setter call, not only of real changes. The second "Ford" repeats the
// value and the empty photo equals the initial state, so a signal sent only on change would count
// 1 here instead of 3.
TEST_F(VehicleFormModelTest, EveryAssignmentNotifies)
{
    AppSettings settings(defaults);
    VehicleFormViewModel vm(nullptr, settings);
    QSignalSpy spy(&vm, &VehicleFormViewModel::changed);
    vm.setMake(QStringLiteral("Ford"));
    vm.setMake(QStringLiteral("Ford"));
    vm.setPhotoData(std::nullopt);
    EXPECT_EQ(spy.count(), 3);
}

// Adds a store on disk to the model tests. As a member of the derived class, the container is
// destroyed before the base's temporary folder, so the database is closed before its file is
// removed.
class VehicleFormSaveTest : public VehicleFormModelTest {
protected:
    void SetUp() override
    {
        // The override hides the base version, so it must be called by hand. Without it the clock
        // would run on and the comparisons with Clock::now() would fail.
        VehicleFormModelTest::SetUp();
        container = ModelContainer::open(dir.filePath(QStringLiteral("dulvo.sqlite")));
    }
    // Asks the current container each time. A reference or a Vehicle pointer obtained earlier must
    // not be used once the container has been reset.
    ModelContext &context() { return container->mainContext(); }

    std::unique_ptr<ModelContainer> container;
};

// Saving trims every text, tabs and line breaks included, but upper-cases only the VIN and the
// registration plate. The trim "st-line X" and the engine code "m1da" keep their case.
TEST_F(VehicleFormSaveTest, NewVehicleIsTrimmedUpperCasedAndInserted)
{
    AppSettings settings(defaults);
    VehicleFormViewModel vm(nullptr, settings);
    vm.setMake(QStringLiteral(" Ford "));
    vm.setModel(QStringLiteral("Focus\n"));
    vm.setTrim(QStringLiteral("  st-line X "));
    vm.setEngineCode(QStringLiteral(" m1da "));
    vm.setVin(QStringLiteral(" wf0xxxgcdx1a23456\t"));
    vm.setRegistrationPlate(QStringLiteral(" ab12 cde "));
    vm.setColour(QStringLiteral(" Metallic Silver "));
    vm.setYear(2019);
    vm.setMileage(42000);
    vm.setPurchaseMileage(30000);
    vm.setPurchasePrice(*Decimal::parse("12499.99"));
    vm.setPurchaseCurrency(QStringLiteral("EUR"));
    vm.setPhotoData(test::imageBytes("PNG", QSize(8, 8)));
    ASSERT_TRUE(vm.isValid());

    // The form model does not write to the store itself: it hands over a draft and the vehicle
    // being edited. With none being edited, as here, save() inserts a new one.
    Vehicle *v = VehicleService::save(context(), vm.editing(), vm.draft());
    ASSERT_NE(v, nullptr);
    // The form does not turn into an edit of the vehicle it has just created, so editing() stays
    // null after the save.
    EXPECT_EQ(vm.editing(), nullptr);
    EXPECT_FALSE(context().hasChanges());

    EXPECT_EQ(context().fetchCount<Vehicle>(), 1);
    EXPECT_EQ(v->make(), QStringLiteral("Ford"));
    EXPECT_EQ(v->model(), QStringLiteral("Focus"));
    EXPECT_EQ(v->trim(), QStringLiteral("st-line X"));
    EXPECT_EQ(v->engineCode(), QStringLiteral("m1da"));
    EXPECT_EQ(v->vin(), QStringLiteral("WF0XXXGCDX1A23456"));
    EXPECT_EQ(v->registrationPlate(), QStringLiteral("AB12 CDE"));
    EXPECT_EQ(v->colour(), QStringLiteral("Metallic Silver"));
    EXPECT_EQ(v->year(), 2019);
    EXPECT_EQ(v->mileage(), 42000);
    EXPECT_EQ(v->purchaseMileage(), 30000);
    EXPECT_EQ(v->purchasePrice(), *Decimal::parse("12499.99"));
    EXPECT_EQ(v->purchaseCurrency(), QStringLiteral("EUR"));
    // The purchase date was never set in this test, so this is the model's starting value passed
    // through the draft.
    EXPECT_EQ(v->purchaseDate(), Clock::now());
    EXPECT_EQ(v->photoData(), test::imageBytes("PNG", QSize(8, 8)));
    // The form keeps its own values.
    EXPECT_EQ(vm.make(), QStringLiteral(" Ford "));
}

TEST_F(VehicleFormSaveTest, EditCopiesAsStoredAndSavingWritesEveryField)
{
    // Stored directly, past the form, so the make keeps its spaces and the plate its lower case.
    // That lets the test tell copying, which leaves them alone, from saving, which tidies them.
    Vehicle *v = context().create<Vehicle>(
        QStringLiteral(" Ford "), QStringLiteral("Focus"), QString(), 2015, QString(), 1596,
        QString(), QStringLiteral("ab12 cde"), Transmission::automatic, QString(),
        FuelType::diesel, 80000, MileageUnit::kilometers, Clock::now().addYears(-3), 20000,
        Decimal(9000), QStringLiteral("CHF"));
    v->setPhotoData(test::imageBytes("PNG", QSize(9, 9)));
    context().save();
    // Taken before the clock moves, for the comparison at the end.
    const QDateTime created = v->createdDate();

    AppSettings settings(defaults);
    VehicleFormViewModel vm(v, settings);
    EXPECT_EQ(vm.editing(), v);
    EXPECT_EQ(vm.make(), QStringLiteral(" Ford ")); // untrimmed, as stored
    EXPECT_EQ(vm.registrationPlate(), QStringLiteral("ab12 cde"));
    EXPECT_EQ(vm.year(), 2015);
    EXPECT_EQ(vm.mileageUnit(), MileageUnit::kilometers);
    EXPECT_EQ(vm.fuelType(), FuelType::diesel);
    EXPECT_EQ(vm.transmission(), Transmission::automatic);
    EXPECT_EQ(vm.purchaseCurrency(), QStringLiteral("CHF"));
    EXPECT_EQ(vm.photoData(), test::imageBytes("PNG", QSize(9, 9)));

    vm.setMileage(79000); // lower than stored: taken as entered
    vm.setPhotoData(std::nullopt);
    // Moves the clock on, so that the updated date matches "now" only if the save rewrites it,
    // while the creation date must stay where it was.
    Clock::advance(60'000);
    // The same pointer comes back and the count stays at 1: an edit changes the stored vehicle in
    // place and adds no second one.
    EXPECT_EQ(VehicleService::save(context(), vm.editing(), vm.draft()), v);
    EXPECT_FALSE(context().hasChanges());

    EXPECT_EQ(context().fetchCount<Vehicle>(), 1);
    EXPECT_EQ(v->make(), QStringLiteral("Ford"));
    EXPECT_EQ(v->registrationPlate(), QStringLiteral("AB12 CDE"));
    EXPECT_EQ(v->mileage(), 79000);
    EXPECT_EQ(v->purchaseCurrency(), QStringLiteral("CHF"));
    EXPECT_FALSE(v->photoData().has_value());
    EXPECT_EQ(v->updatedDate(), Clock::now());
    EXPECT_EQ(v->createdDate(), created);
}

TEST_F(VehicleFormSaveTest, RetryAfterAFailedSaveAddsTheVehicleOnce)
{
    AppSettings settings(defaults);
    VehicleFormViewModel vm(nullptr, settings);
    vm.setMake(QStringLiteral("Dacia"));
    vm.setModel(QStringLiteral("Sandero"));
    {
        // Writes are refused only while this object lives. The inner block ends it, so the retry
        // further down meets a working store.
        test::WriteFailure refuse(*container, "Vehicle");
        EXPECT_THROW(VehicleService::save(context(), vm.editing(), vm.draft()), StoreError);
    }
    // The failed insert has to be dropped from the context as well as from the store. Left
    // pending, it would be written along with the retry, and the count would become 2.
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(context().fetchCount<Vehicle>(), 0);
    EXPECT_EQ(vm.make(), QStringLiteral("Dacia")); // the form keeps what was typed

    Vehicle *saved = VehicleService::save(context(), vm.editing(), vm.draft());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(context().fetchCount<Vehicle>(), 1);
    // Closing and reopening the file shows that the vehicle reached the disk and is not just held
    // in memory. `saved` belongs to the old context and must not be touched from here on.
    container.reset();
    container = ModelContainer::open(dir.filePath(QStringLiteral("dulvo.sqlite")));
    EXPECT_EQ(context().fetchCount<Vehicle>(), 1);
}

TEST(VehicleCatalogue, ShippedWithTheApplication)
{
    CarDatabase &db = VehicleFormViewModel::carDatabase();
    EXPECT_TRUE(db.makeNames().contains(QStringLiteral("Ford")));
    // The lookup trims the make and ignores case for accented letters too: " škoda " with spaces
    // and a small š still finds the models.
    EXPECT_TRUE(db.models(QStringLiteral(" škoda ")).contains(QStringLiteral("Octavia")));
    EXPECT_FALSE(db.colours().isEmpty());
}

// --- Combo field -------------------------------------------------------------

// The menu's entries as shown: texts, "-" for a divider, a leading "!" for an
// inert entry.
QStringList menuEntries(ComboField &field)
{
    // The menu is opened as a user would open it, so the entries read are those on show. popup()
    // returns at once, whereas exec() would block the test until the menu closed.
    QMenu *menu = field.menu();
    menu->popup(field.mapToGlobal(QPoint(0, field.height())));
    QStringList out;
    for (QAction *a : menu->actions()) {
        // The text is the action's raw text, so a doubled ampersand is seen here as two characters
        // although the screen shows one.
        if (a->isSeparator())
            out << QStringLiteral("-");
        else
            out << (a->isEnabled() ? QString() : QStringLiteral("!")) + a->text();
    }
    menu->hide();
    return out;
}

// Chosen to cover a plain match for "ford", one in capitals, one inside a word, and one name that
// does not match. The order is not alphabetical, so any sorting would show.
const QStringList kFords{QStringLiteral("Ford"), QStringLiteral("FORD Transit"),
                         QStringLiteral("Bradford"), QStringLiteral("Fiat")};

TEST(ComboFieldFilter, ContainsTheTrimmedTextIgnoringCaseInTheCallersOrder)
{
    // Spaces, tabs and the no-break space are cut from both ends before matching, but line breaks
    // are not. QString::trimmed() would remove those as well and so would not pass the "ford\n"
    // row, where the break stays part of the text sought and nothing contains it.
    const struct {
        const char *typed;
        QStringList want;
    } cases[] = {
        {"ford", {"Ford", "FORD Transit", "Bradford"}},
        {"  ford  ", {"Ford", "FORD Transit", "Bradford"}},
        {"\tFORD\u00A0", {"Ford", "FORD Transit", "Bradford"}},
        {"", kFords},
        {"   ", kFords},
        {"ford\n", {}}, // line breaks are not trimmed
        {"xyz", {}},
        {"fi", {"Fiat"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ComboField::filtered(QString::fromUtf8(c.typed), kFords), c.want) << c.typed;

    // Case is ignored for accented letters, but accents count: "škoda" finds "ŠKODA", while a
    // plain e does not match ë.
    const QStringList accented{QStringLiteral("Citroën"), QStringLiteral("ŠKODA")};
    EXPECT_EQ(ComboField::filtered(QStringLiteral("citroen"), accented), QStringList());
    EXPECT_EQ(ComboField::filtered(QStringLiteral("škoda"), accented),
              QStringList{QStringLiteral("ŠKODA")});
}

TEST(ComboFieldMenu, ShowsMatchesNoticesAndClear)
{
    // The two notices differ: "No suggestions" means the list itself is empty, "No matches" that
    // the typed text left nothing of it. Clear depends on the raw text, not the trimmed one, so
    // three spaces list every make and still offer Clear.
    const struct {
        const char *typed;
        QStringList suggestions;
        QStringList entries;
    } cases[] = {
        {"", {}, {"!No suggestions"}},
        {"abc", {}, {"!No suggestions", "-", "Clear"}},
        {"", kFords, {"Ford", "FORD Transit", "Bradford", "Fiat"}},
        {"  ford  ", kFords, {"Ford", "FORD Transit", "Bradford", "-", "Clear"}},
        {"   ", kFords, {"Ford", "FORD Transit", "Bradford", "Fiat", "-", "Clear"}},
        {"xyz", kFords, {"!No matches", "-", "Clear"}},
        {"", {"Rock & Roll"}, {"Rock && Roll"}}, // an ampersand is no shortcut mark
    };
    for (const auto &c : cases) {
        ComboField field(QString::fromUtf8(c.typed), c.suggestions, QStringLiteral("Make"));
        EXPECT_EQ(menuEntries(field), c.entries) << c.typed;
    }
}

TEST(ComboFieldMenu, ListsAtMostEightyInTheCallersOrder)
{
    QStringList many;
    for (int i = 0; i < 200; ++i)
        many << QStringLiteral("Model %1").arg(i);
    ComboField field(QString(), many, QString());
    const QStringList entries = menuEntries(field);
    // Exactly 80 also shows that no divider or Clear is added, since the field is empty. The
    // entries run from "Model 0" to "Model 79".
    ASSERT_EQ(entries.size(), 80);
    EXPECT_EQ(entries, many.mid(0, 80));
}

TEST(ComboFieldMenu, TypingChoosingAndClearingWriteTheText)
{
    ComboField field(QString(), kFords, QStringLiteral("Ford, BMW, Toyota…"));
    field.show();
    EXPECT_EQ(field.lineEdit()->placeholderText(), QStringLiteral("Ford, BMW, Toyota…"));
    QSignalSpy spy(&field, &ComboField::textChanged);

    QTest::keyClicks(field.lineEdit(), QStringLiteral("  ford  "));
    EXPECT_EQ(field.text(), QStringLiteral("  ford  ")); // the spaces stay in the field
    // Two spaces, four letters and two spaces make eight keys, with one signal for each.
    EXPECT_EQ(spy.count(), 8);

    // The padded text still matches "Ford", and choosing it replaces the whole text, spaces
    // included, rather than inserting at the cursor.
    ASSERT_TRUE(test::chooseFromMenu(field.dropDownButton(), QStringLiteral("Ford")));
    EXPECT_EQ(field.text(), QStringLiteral("Ford"));
    EXPECT_EQ(spy.last().at(0).toString(), QStringLiteral("Ford"));

    ASSERT_TRUE(test::chooseFromMenu(field.dropDownButton(), QStringLiteral("Clear")));
    EXPECT_EQ(field.text(), QString());
    EXPECT_EQ(spy.last().at(0).toString(), QString());
    EXPECT_EQ(menuEntries(field), kFords); // and no "Clear" any more
}

// --- Date field --------------------------------------------------------------

class DateFieldTest : public ::testing::Test {
protected:
    // Puts the date field above a plain line edit that gives the focus somewhere to go. Focus
    // lands only in an active window, hence the wait before it is set. If one of these assertions
    // fails, GoogleTest skips the test's body, so no keys are sent to a field without focus.
    void SetUp() override
    {
        Clock::setTimeZone(kLondon);
        auto *column = new QVBoxLayout(&window);
        field = new AutoAdvanceDateField(start, &window);
        next = new QLineEdit(&window);
        column->addWidget(field);
        column->addWidget(next);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The reason matters: arriving by Tab starts at the day, while Qt::BacktabFocusReason,
        // used further down, starts at the year.
        field->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(field->hasFocus());
    }
    void TearDown() override { Clock::reset(); }

    // The field's value is a moment with a time of day; the tests mostly compare only its calendar
    // day.
    QDate typedDate() const { return Clock::localDate(field->date()); }

    // Parts that a test does not type keep the values given here: day 15, June, 2023. The time of
    // 10:30 is there to show that typing a date leaves it alone.
    const QDateTime start{QDate(2023, 6, 15), QTime(10, 30), kLondon};
    // Owns the field and the line edit through Qt's parent links, so the two pointers below are
    // never deleted by hand.
    QWidget window;
    AutoAdvanceDateField *field = nullptr;
    QLineEdit *next = nullptr;
};

// A part is finished by its second digit, by a first digit that cannot begin a longer value, or by
// a separator. In "472024" no day starts with 4 and no month with 7, so each ends at once and 2024
// is the year. In "5//2024" the 5 ends the day, the first slash is swallowed, and the second
// leaves the month at June. In "31/1/2025" the 31 is held although June has only 30 days.
TEST_F(DateFieldTest, TypingSequences)
{
    const struct {
        const char *typed;
        QDate want;
    } cases[] = {
        {"25122024", QDate(2024, 12, 25)},
        {"25/12/2024", QDate(2024, 12, 25)}, // separators after full parts are swallowed
        {"25-12-2024", QDate(2024, 12, 25)},
        {"25.12.2024", QDate(2024, 12, 25)},
        {"2512 2024", QDate(2024, 12, 25)},
        {"5/3/2024", QDate(2024, 3, 5)},
        {"5 3 2024", QDate(2024, 3, 5)},
        {"31/1/2025", QDate(2025, 1, 31)}, // the day waits for its month
        {"0103/1999", QDate(1999, 3, 1)},
        {"01022025", QDate(2025, 2, 1)},
        {"25122024/", QDate(2024, 12, 25)}, // nothing moves on from the year
        {"5//2024", QDate(2024, 6, 5)},     // a second separator ends the month
        // A first digit no second could follow completes its part.
        {"5122024", QDate(2024, 12, 5)},
        {"472024", QDate(2024, 7, 4)},
        {"3/122024", QDate(2024, 12, 3)}, // a day of 3 may go on: its separator ends it
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // Each row starts from the same date. Moving the focus away and back by Tab returns to the
        // day, since the previous row ended in the year.
        field->setDate(start);
        next->setFocus();
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(field, QString::fromUtf8(c.typed));
        EXPECT_EQ(typedDate(), c.want);
        EXPECT_TRUE(field->isAcceptable()) << field->problem().toStdString();
        EXPECT_EQ(field->selectedText(), field->text()); // the run ended: the next date replaces it
        EXPECT_EQ(field->date().time(), QTime(10, 30)); // only the day is edited
    }
}

TEST_F(DateFieldTest, ReportsEachChangeAndShowsTheSelectedPart)
{
    QSignalSpy spy(field, &SegmentedDateEdit::dateChanged);
    // 25 fills the day and 12 the month, and each moves the selection on, which leaves the
    // untouched year 2023 selected.
    QTest::keyClicks(field, QStringLiteral("2512"));
    EXPECT_EQ(field->text(), QStringLiteral("25/12/2023"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("2023"));
    // The exact number of signals is left open, as steps on the way may report too. What counts is
    // that the last one carries the field's present date.
    ASSERT_GE(spy.count(), 1);
    EXPECT_EQ(spy.last().at(0).toDateTime(), field->date());
    EXPECT_EQ(typedDate(), QDate(2023, 12, 25));
}

// What is shown and what the field reports part ways when a year is refused: the text keeps the
// typed digits, while date() stays at the last accepted value, 15 June 2023.
TEST_F(DateFieldTest, TheYearTakesFourDigitsFrom1900To2100)
{
    const struct {
        const char *typed; // into the year, reached with Shift+Tab
        bool accepted;
    } cases[] = {
        {"2026", true}, {"1900", true}, {"2100", true}, {"1899", false},
        {"2101", false}, {"0026", false}, {"26", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        field->setDate(start);
        next->setFocus();
        field->setFocus(Qt::BacktabFocusReason);
        QTest::keyClicks(field, QString::fromUtf8(c.typed));
        // "0026" and "26" both read as 26 and are both shown as "0026"; a short year is never
        // completed to 2026. Below 1000 the message asks for four digits, whereas 1899 and 2101
        // get the range message.
        const int year = QString::fromUtf8(c.typed).toInt();
        EXPECT_EQ(field->text(), QStringLiteral("15/06/") + QString::number(year).rightJustified(4, u'0'));
        EXPECT_EQ(field->isAcceptable(), c.accepted);
        EXPECT_EQ(typedDate(), c.accepted ? QDate(year, 6, 15) : QDate(2023, 6, 15));
        const QString reason = year < 1000 ? QStringLiteral("Type the year in four digits")
                                           : QStringLiteral("The year must be from 1900 to 2100");
        EXPECT_EQ(field->problem(), c.accepted ? QString() : reason);
        next->setFocus(); // leaving keeps what was typed
        EXPECT_EQ(field->isAcceptable(), c.accepted);
    }

    // Four digits make the year; a fifth starts it afresh, refused until it is one.
    field->setFocus(Qt::BacktabFocusReason);
    // 2024 is accepted on the fourth key, then the 5 replaces it and is padded to "0005".
    QTest::keyClicks(field, QStringLiteral("20245"));
    EXPECT_EQ(field->text(), QStringLiteral("15/06/0005"));
    EXPECT_FALSE(field->isAcceptable());

    // A stored date outside those years is shown refused.
    field->setDate(QDateTime(QDate(26, 12, 3), QTime(10, 30), kLondon));
    // QDate takes a year as written, so 26 means the year 26. The field shows it as stored and
    // does not shift it to 2026.
    EXPECT_EQ(field->text(), QStringLiteral("03/12/0026"));
    EXPECT_FALSE(field->isAcceptable());
}

TEST_F(DateFieldTest, ArrowsMoveWithinTheThreeParts)
{
    // The ends do not wrap. Left on the day stays on the day, and of the three Right keys that
    // follow, two reach the year and the third changes nothing.
    QTest::keyClick(field, Qt::Key_Left);
    EXPECT_EQ(field->currentSection(), SegmentedDateEdit::DaySection);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(field, Qt::Key_Right);
    EXPECT_EQ(field->currentSection(), SegmentedDateEdit::YearSection);
    QTest::keyClick(field, Qt::Key_Left);
    // The 1 counts as January straight away, although a second digit could still make it 10, 11 or
    // 12.
    QTest::keyClicks(field, QStringLiteral("1"));
    EXPECT_EQ(typedDate(), QDate(2023, 1, 15));
    QTest::keyClick(field, Qt::Key_Right);
    QTest::keyClicks(field, QStringLiteral("2024"));
    EXPECT_EQ(typedDate(), QDate(2024, 1, 15));
}

TEST_F(DateFieldTest, TabMovesTheFocusOnAndShiftTabComesBackToTheYear)
{
    WindowKeys keys(field);
    // A 2 could still become 20 to 29, so the day is unfinished when Tab is pressed. Leaving the
    // field keeps it as the 2nd.
    keys.type(QStringLiteral("2"));
    keys.tab();
    EXPECT_TRUE(next->hasFocus());
    EXPECT_EQ(typedDate(), QDate(2023, 6, 2));
    keys.backtab();
    ASSERT_TRUE(field->hasFocus());
    // Typed straight after Shift+Tab, the four digits replace the whole year, which shows that the
    // year was selected; day and month stay as they were.
    keys.type(QStringLiteral("2025"));
    EXPECT_EQ(typedDate(), QDate(2025, 6, 2));
}

// A pause ends the typed run, not the digits of a part that more digits
// may still make one the field takes: a date typed a digit at a time, however
// slowly, is the date typed.
TEST_F(DateFieldTest, APauseEndsTheRunButNotADigitByDigitEntry)
{
    WindowKeys keys(field);
    keys.type(QStringLiteral("2"));
    // Longer than the field's limit of 1.5 s, so the run is over. The 2 is kept all the same,
    // because it can still grow into a day; with the 5 it makes 25 and not the 5th.
    keys.pause(2000);
    keys.type(QStringLiteral("5"));
    EXPECT_EQ(typedDate(), QDate(2023, 6, 25));
    EXPECT_EQ(field->currentSection(), SegmentedDateEdit::MonthSection);

    // A year begun, a pause, then four digits: the four are the year.
    keys.type(QStringLiteral("1220"));
    // At this point the month is 12 and the year holds only its first two digits, 20.
    keys.pause(2000);
    keys.type(QStringLiteral("2026"));
    // Simply adding the new digits to the old 20 would have filled the year with 2020 after two
    // keys and then started again with 26.
    EXPECT_EQ(typedDate(), QDate(2026, 12, 25));

    // Digits that no more can make a year the field takes start afresh.
    keys.type(QStringLiteral("26"));
    // 26 can only lead to 2600 to 2699, all beyond 2100, so unlike the 20 above it is dropped
    // after the pause.
    EXPECT_FALSE(field->isAcceptable());
    keys.pause(2000);
    keys.type(QStringLiteral("1999"));
    EXPECT_EQ(typedDate(), QDate(1999, 12, 25));
}

TEST_F(DateFieldTest, AGapOfExactlyTheLimitIsNoPause)
{
    // Keys exactly 1.5 s apart are one run: a whole date from the month.
    WindowKeys keys(field, AutoAdvanceDateField::pauseMSecs);
    // Leaves the day for the month. Typed there as one run, "15/03/2024" is still read as a whole
    // date, so the 15 goes to the day and not to the month.
    keys.key(Qt::Key_Right);
    keys.type(QStringLiteral("15/03/2024"));
    EXPECT_EQ(typedDate(), QDate(2024, 3, 15));
    EXPECT_TRUE(field->isAcceptable());

    // A moment more between keys, and each begins a run of its own: the
    // month takes 15, refused, and the year 2026.
    keys.key(Qt::Key_Right);
    for (const QChar c : QStringLiteral("15/03/2026")) {
        keys.pause(1);
        keys.type(QString(c));
    }
    // The first 15 is the day left from the date typed before; the second is the refused month.
    EXPECT_EQ(field->text(), QStringLiteral("15/15/2026"));
    EXPECT_FALSE(field->isAcceptable());
}

// Setting a date equal to the current one must not restart the entry, or a form that hands the
// field's own value back after each key would break typing. Had the equal date reset the day here,
// the 5 would have given 5 June instead of the 25th.
TEST_F(DateFieldTest, TheFormsValueIsShownUnlessItIsAlreadyThere)
{
    QTest::keyClicks(field, QStringLiteral("2"));
    field->setDate(field->date()); // equal: the half-typed day stays
    QTest::keyClicks(field, QStringLiteral("5"));
    EXPECT_EQ(typedDate(), QDate(2023, 6, 25));

    // A different date does replace what is shown, even while the field has the focus.
    field->setDate(QDateTime(QDate(2020, 1, 1), QTime(8, 0), kLondon));
    EXPECT_EQ(field->text(), QStringLiteral("01/01/2020"));
}

// --- Attachment picker -------------------------------------------------------

class AttachmentPickerTest : public ::testing::Test {
protected:
    // The file is closed when `f` goes out of scope on return, so the bytes are complete before
    // the caller uses the path. Writing to a name used before replaces its content. EXPECT is used
    // because the ASSERT macros work only in functions that return void.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString p = dir.filePath(name);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return p;
    }

    // Chooses `path` the user's way: a click on the picker's button (its pick
    // button when empty, Change… when it holds a file) and the path typed
    // into the file dialog that opens.
    static bool choose(AttachmentPicker &picker, const QString &path)
    {
        picker.show();
        // Buttons are found by object name throughout these tests, so renaming one in the picker
        // breaks them even if nothing visible changes.
        auto *button = picker.findChild<QAbstractButton *>(
            picker.showsAttachment() ? QStringLiteral("changeButton") : QStringLiteral("pickButton"));
        // The click is handed over as a function, so that the helper can run it and answer the
        // dialog which it opens.
        return test::answerFileDialogOpenedBy([&] { return test::click(button); }, path);
    }

    // Opens the preview with a click on the thumbnail; null when none opens.
    static AttachmentPreviewSheet *preview(AttachmentPicker &picker)
    {
        picker.show();
        auto *thumb = picker.findChild<QAbstractButton *>(QStringLiteral("thumbnailButton"));
        if (!test::click(thumb))
            return nullptr;
        // The sheet is found because it is a child of the picker. It remains the picker's, so
        // callers may close it but must not delete it.
        return picker.findChild<AttachmentPreviewSheet *>();
    }

    // A one-page PDF whose page measures `points`.
    QByteArray pdfBytes(QSizeF points)
    {
        const QString p = dir.filePath(QStringLiteral("made.pdf"));
        {
            // The painter is declared after the writer and so ends first. Both are gone when the
            // block closes, which completes the document before it is read back.
            QPdfWriter writer(p);
            writer.setPageSize(QPageSize(points, QPageSize::Point));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            QPainter painter(&writer);
            // At QPdfWriter's default 1200 dots per inch, 100 units are about 6 points, so only a
            // small corner of the page is blue and the rest stays unpainted.
            painter.fillRect(QRect(0, 0, 100, 100), Qt::blue);
        }
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    // Tells which kind of attachment the picker believes it holds. The label is used unchecked, so
    // it has to exist in the picker.
    static QString kindText(AttachmentPicker &picker)
    {
        return picker.findChild<QLabel *>(QStringLiteral("kindLabel"))->text();
    }

    QTemporaryDir dir;
};

TEST_F(AttachmentPickerTest, ImageIsAttachedUnchangedAndPreviewed)
{
    const QByteArray jpeg = imageBytes("JPG");
    AttachmentPicker picker(QStringLiteral("Add vehicle photo"), false, 80);
    QSignalSpy changed(&picker, &AttachmentPicker::dataChanged);
    EXPECT_FALSE(picker.showsAttachment());

    ASSERT_TRUE(choose(picker, writeFile(QStringLiteral("photo.jpg"), jpeg)));
    // One choice gives one signal, and the data equals the file byte for byte: the image is not
    // encoded again on the way in.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(picker.data(), jpeg);
    ASSERT_TRUE(picker.showsAttachment());
    EXPECT_EQ(picker.thumbnail().size(), QSize(40, 20)); // an image keeps its own size
    EXPECT_EQ(kindText(picker), QStringLiteral("Image attached"));

    auto *thumb = picker.findChild<QAbstractButton *>(QStringLiteral("thumbnailButton"));
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->toolTip(), QStringLiteral("Click to preview"));
    picker.show();
    QTest::mouseClick(thumb, Qt::LeftButton);
    auto *sheet = picker.findChild<AttachmentPreviewSheet *>();
    // Stops the test here if no sheet opened, since the pointer is used right after.
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->content(), AttachmentPreviewSheet::Content::Image);

    // The copy holds the bytes as attached, under a name that fits them.
    EXPECT_EQ(AttachmentPreview::proposedFileName(jpeg), QStringLiteral("attachment.jpg"));
    const QString copy = dir.filePath(QStringLiteral("copy.jpg"));
    ASSERT_TRUE(sheet->saveCopy(copy));
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), jpeg);

    // Close sits in the platform's button box; Escape closes as it does.
    auto *close = sheet->findChild<QPushButton *>(QStringLiteral("closeButton"));
    ASSERT_NE(close, nullptr);
    auto *box = qobject_cast<QDialogButtonBox *>(close->parentWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->buttonRole(close), QDialogButtonBox::RejectRole);
    ASSERT_TRUE(sheet->isVisible());
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(AttachmentPickerTest, PdfShowsItsFirstPageScaledToTwiceTheThumbnail)
{
    // The page is twice as high as it is wide, which shows that the scaling keeps its shape. Twice
    // the thumbnail size of 60 is 120, so 1200 points come down to 120 pixels and 600 to 60.
    const QByteArray pdf = pdfBytes(QSizeF(600, 1200));
    AttachmentPicker picker(QStringLiteral("Attach receipt"), true, 60);
    ASSERT_TRUE(choose(picker, writeFile(QStringLiteral("receipt.pdf"), pdf)));
    EXPECT_EQ(picker.data(), pdf);
    ASSERT_TRUE(picker.showsAttachment());
    EXPECT_EQ(picker.thumbnail().size(), QSize(60, 120));
    // This is the far corner, well away from the blue patch. A PDF page has no background of its
    // own, so white here shows that the picker lays one beneath it.
    EXPECT_EQ(picker.thumbnail().pixelColor(59, 119), QColor(Qt::white)); // on paper white
    EXPECT_EQ(kindText(picker), QStringLiteral("PDF attached"));
    EXPECT_EQ(AttachmentPreview::proposedFileName(pdf), QStringLiteral("attachment.pdf"));

    AttachmentPreviewSheet *sheet = preview(picker);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->content(), AttachmentPreviewSheet::Content::Pdf);
    sheet->close();

    // A control for images only still shows a PDF it is given as one.
    AttachmentPicker photoOnly(QStringLiteral("Add vehicle photo"), false, 60);
    // setData() takes the bytes as they are; the images-only setting limits what can be attached
    // from a file, as the filters below show.
    photoOnly.setData(pdf);
    EXPECT_EQ(kindText(photoOnly), QStringLiteral("PDF attached"));
    EXPECT_TRUE(photoOnly.nameFilters().join(QString()).contains(QStringLiteral("*.png")));
    EXPECT_FALSE(photoOnly.nameFilters().join(QString()).contains(QStringLiteral("*.pdf")));
    EXPECT_TRUE(picker.nameFilters().join(QString()).contains(QStringLiteral("*.pdf")));
}

TEST_F(AttachmentPickerTest, AFileThatCannotBeShownKeepsTheAttachmentAndIsReportedWithWhy)
{
    const QByteArray png = imageBytes("PNG");
    const QByteArray jpeg = imageBytes("JPG", QSize(64, 64));
    // Left uninitialised because the loop below writes every byte.
    QByteArray noise(256 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same noise on each run. The unsigned arithmetic wraps by definition,
    // and the top byte is used because the low bits of such a generator repeat quickly.
    quint32 seed = 7;
    for (char &c : noise)
        c = char((seed = seed * 1664525u + 1013904223u) >> 24);
    // The first two bytes mark the data as a JPEG, so it is reported as a damaged image. Noise
    // without them, in "noise.jpg", is not taken for an image at all.
    const QByteArray corruptJpeg = jpeg.left(2) + noise.left(jpeg.size()); // a JPEG start, then noise
    struct Case {
        // Three meanings in one field: null is a file that does not exist, an empty text is the
        // folder, and anything else is a file to write with `bytes`.
        const char *file; // none: the path names no readable file
        QByteArray bytes;
        bool allowsPDF;
        // An empty text means that the message is not compared word for word, only required not to
        // be empty.
        const char *why;
    };
    // The content decides, not the file name: "noise.jpg" is not an image in spite of its ending.
    // The kind is judged before the document is opened, so the same broken PDF is refused as a PDF
    // where only images are allowed and as unopenable where PDFs are. At four bytes a pixel, 20000
    // × 20000 would take about 1.6 GB.
    const Case cases[] = {
        {nullptr, {}, true, "gone.png: No such file or directory"},
        {"", {}, true, ""}, // the folder itself
        {"notes.txt", "Service at 60,000 miles", false, "notes.txt: Not an image."},
        {"notes.txt", "Service at 60,000 miles", true, "notes.txt: Neither an image nor a PDF document."},
        {"empty.jpg", {}, false, "empty.jpg: Not an image."},
        {"noise.jpg", noise, false, "noise.jpg: Not an image."},
        {"broken.jpg", corruptJpeg, false, "broken.jpg: The image is damaged or incomplete."},
        {"cut.jpg", jpeg.left(120), false, "cut.jpg: The image is damaged or incomplete."},
        {"huge.png", test::announcedPng(20000, 20000), false,
         "huge.png: The image is too large to open (20000 \u00D7 20000 pixels)."},
        {"receipt.pdf", "%PDF-1.4 broken", false,
         "receipt.pdf: A PDF document; only an image can be attached here."},
        {"receipt.pdf", "%PDF-1.4 broken", true, "receipt.pdf: A PDF document that cannot be opened."},
    };
    for (const Case &c : cases) {
        // The null test has to come first, as the next condition reads the first character.
        const QString path = !c.file ? dir.filePath(QStringLiteral("gone.png"))
                             : !*c.file ? dir.path()
                                        : writeFile(QString::fromLatin1(c.file), c.bytes);
        SCOPED_TRACE(path.toStdString() + (c.allowsPDF ? " (PDF allowed)" : ""));
        // Declared before the picker, which is given a pointer to it, so it is destroyed after the
        // picker.
        ErrorReporter reporter;
        AttachmentPicker picker(QStringLiteral("Attach"), c.allowsPDF, 60);
        picker.setErrorReporter(&reporter);
        // Gives the picker something to lose. It is set before the spies exist, so they count only
        // what the failed attempt sends.
        picker.setData(png);
        QSignalSpy changed(&picker, &AttachmentPicker::dataChanged);
        QSignalSpy failed(&picker, &AttachmentPicker::errorOccurred);

        // A file gone, or a folder, cannot be chosen in the dialog; it can
        // still be gone by the time the chosen file is read.
        if (!c.file || !*c.file)
            EXPECT_FALSE(picker.attachFile(path));
        else
            ASSERT_TRUE(choose(picker, path));
        EXPECT_EQ(picker.data(), png);
        EXPECT_TRUE(picker.showsAttachment());
        EXPECT_EQ(changed.count(), 0);
        // Asserted, not just expected, because the lines below read the value.
        ASSERT_TRUE(reporter.current().has_value());
        EXPECT_EQ(reporter.current()->title(), QStringLiteral("Couldn't attach file"));
        if (*c.why)
            EXPECT_EQ(reporter.current()->message, QString::fromUtf8(c.why));
        else
            EXPECT_FALSE(reporter.current()->message.isEmpty());
        // One failure is announced once, with the name of the action as the signal's argument; the
        // full reason goes to the reporter.
        ASSERT_EQ(failed.count(), 1);
        EXPECT_EQ(failed.first().at(0).toString(), QStringLiteral("attach file"));
    }
}

TEST_F(AttachmentPickerTest, FailedCopyIsReported)
{
    ErrorReporter reporter;
    AttachmentPicker picker(QStringLiteral("Attach"), true, 60);
    picker.setErrorReporter(&reporter);
    picker.setData(imageBytes("PNG"));
    AttachmentPreviewSheet *sheet = preview(picker);
    ASSERT_NE(sheet, nullptr);
    // The folders on this path do not exist, so the copy cannot be created. The sheet returns
    // false, and the failure reaches the reporter that was given to the picker.
    EXPECT_FALSE(sheet->saveCopy(dir.filePath(QStringLiteral("no/such/folder/copy.png"))));
    ASSERT_TRUE(reporter.current().has_value());
    EXPECT_EQ(reporter.current()->action, QStringLiteral("save attachment"));
    sheet->close();
}

TEST_F(AttachmentPickerTest, RemoveClearsTheAttachment)
{
    AttachmentPicker picker(QStringLiteral("Attach"), true, 60);
    picker.setData(imageBytes("PNG"));
    // Made after setData(), so the single signal counted below belongs to the removal.
    QSignalSpy changed(&picker, &AttachmentPicker::dataChanged);
    picker.show();
    auto *remove = picker.findChild<QAbstractButton *>(QStringLiteral("removeButton"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), QStringLiteral("Remove attachment"));
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_FALSE(picker.data().has_value());
    EXPECT_FALSE(picker.showsAttachment());
    EXPECT_EQ(changed.count(), 1);
    // With nothing attached there is no preview to open, so the helper returns null.
    EXPECT_EQ(preview(picker), nullptr);
}

TEST_F(AttachmentPickerTest, BytesThatCannotBePicturedShowThePickButton)
{
    // The header, catalogue and page tree are there, but the tree holds no pages, so there is no
    // first page to picture even if the document opens.
    const QByteArray noPages =
        "%PDF-1.4\n1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\n"
        "2 0 obj <</Type /Pages /Kids [] /Count 0>> endobj\n"
        "trailer <</Root 1 0 R>>\n%%EOF\n";
    // The range goes from no bytes at all, through "%PD", one character short of a PDF's opening
    // mark, to a broken PDF, an empty one and plain text.
    const QByteArray blobs[] = {QByteArray(), QByteArray("%PD"), QByteArray("%PDF broken"),
                                noPages, QByteArray("not an image")};
    for (const QByteArray &blob : blobs) {
        SCOPED_TRACE(blob.left(12).toStdString());
        AttachmentPicker picker(QStringLiteral("Attach"), true, 60);
        picker.setData(blob);
        EXPECT_FALSE(picker.showsAttachment());
        // An optional equals a plain value only when it holds one, so even the empty array is kept
        // as data and is not treated as nothing attached.
        EXPECT_EQ(picker.data(), blob); // kept until changed
        auto *pick = picker.findChild<QAbstractButton *>(QStringLiteral("pickButton"));
        ASSERT_NE(pick, nullptr);
        // The label given to the constructor is the pick button's text.
        EXPECT_EQ(pick->text(), QStringLiteral("Attach"));
    }
    // The preview says so when it cannot show the bytes.
    AttachmentPreviewSheet sheet(QByteArray("not an image"));
    // The sheet can be built from such bytes without a picker; it then reports that it has nothing
    // to show.
    EXPECT_EQ(sheet.content(), AttachmentPreviewSheet::Content::Nothing);
}

} // namespace
