// Maintenance records imported into a store: what is stored, left out or
// asked about first, and that an import is stored whole or not at all.

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Interchange/CsvCells.h"
#include "Services/Interchange/CsvImport.h"
#include "Services/Interchange/CsvReader.h"
#include "Services/Interchange/ImportError.h"
#include "Services/Interchange/ImportFile.h"
#include "Services/Interchange/JsonImport.h"
#include "Services/Maintenance/MaintenanceBackfill.h"
#include "Services/Maintenance/MaintenanceExporter.h"
#include "Services/Maintenance/MaintenanceImporter.h"
#include "Services/Maintenance/MaintenanceRecordDraft.h"
#include "Services/Maintenance/MaintenanceRecordService.h"
#include "Services/Report/VehicleReport.h"
#include "support/MaintenanceFiles.h"
#include "support/StoreFixture.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <optional>

using namespace dulvo;
using namespace dulvo::test;
using namespace Qt::StringLiterals;

namespace {

using ImportTest = MaintenanceFileTest;

TEST_F(ImportTest, TheResultNamesWhatCouldNotBeRead)
{
    // Line numbers are the file's: a quoted cell spanning lines moves them on.
    QByteArray csv = "date,mileage,cost,laborHours,notes\n"
                     "2024-03-05,\"24,31\",£89.00,1.5,\"two\nlines\"\n"
                     "2024-13-40,100,10,0,x\n"
                     "2024-03-06,100,12..5,abc,y\n"
                     "05/08/0021,100,10,0,z\n";
    for (int i = 0; i < 25; ++i)
        csv += "bad,1,1,1,z\n";
    const auto r = importFile(u"log.csv"_s, csv);
    EXPECT_EQ(r.imported, 1);
    EXPECT_EQ(r.skipped, 28);
    EXPECT_EQ(r.namedRows, 29); // every row but the one read whole
    ASSERT_EQ(r.notes.size(), MaintenanceImporter::maxNotes);
    EXPECT_EQ(r.moreNotes, 9); // 28 rows left out and 1 cell read as no value; 20 shown
    const QStringList first(r.notes.begin(), r.notes.begin() + 6);
    EXPECT_EQ(first, (QStringList{
                         u"Line 2: mileage “24,31” is not a number; used 0"_s,
                         u"Line 4: date “2024-13-40” is in none of yyyy-MM-dd, dd/MM/yyyy and MM/dd/yyyy; it was left out"_s,
                         u"Line 5: cost “12..5” is not a number; labor hours “abc” is not a number; no job, description "
                         "or cost; it was left out"_s,
                         u"Line 6: date “05/08/0021” is not from 1900 to 2100; it was left out"_s,
                         u"Line 7: date “bad” is in none of yyyy-MM-dd, dd/MM/yyyy and MM/dd/yyyy; it was left out"_s,
                         u"Line 8: date “bad” is in none of yyyy-MM-dd, dd/MM/yyyy and MM/dd/yyyy; it was left out"_s,
                     }))
        << show(r.notes);
    EXPECT_TRUE(MaintenanceImporter::resultMessage(r).endsWith(u"\n… and 9 more"_s));
    const auto events = vehicle->maintenanceEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->mileage(), 0);
    EXPECT_EQ(events[0]->cost(), Decimal(89));
    EXPECT_EQ(events[0]->currency(), u"GBP"_s);

    // A JSON file names its entries.
    const auto j = importFile(u"log.json"_s, R"({"events": [{"date": "2024-01-01", "cost": 1}, {"date": "1.1.2024"},
                                                            {"date": "2024-01-02", "description": " "}]})");
    EXPECT_EQ(j.notes, (QStringList{u"Event 2: date “1.1.2024” is in neither yyyy-MM-dd nor dd/MM/yyyy; it was left out"_s,
                                    u"Event 3: no job, description or cost; it was left out"_s}));
}

// A day the zone skipped whole has no moment: a CSV row or JSON entry on it
// is named and left out, the days either side are imported.
TEST_F(ImportTest, ADayTheZoneSkippedIsNamedAndLeftOut)
{
    const struct {
        const char *zone;
        const char *before, *skipped, *after;
        QDate first, last; // the days imported
    } cases[] = {
        {"Pacific/Kiritimati", "30/12/1994", "31/12/1994", "1995-01-01", {1994, 12, 30}, {1995, 1, 1}},
        {"Pacific/Apia", "2011-12-29", "2011-12-30", "31/12/2011", {2011, 12, 29}, {2011, 12, 31}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zone);
        Clock::setTimeZone(QTimeZone(c.zone));
        const QString skipped = QStringLiteral("date \u201C%1\u201D is a day the clocks skipped in %2; it was left out")
                                    .arg(QString::fromLatin1(c.skipped), QString::fromLatin1(c.zone));
        const QByteArray csv = QStringLiteral("date,description\n%1,Before\n%2,Skipped\n%3,After\n")
                                   .arg(c.before, c.skipped, c.after)
                                   .toUtf8();
        const QByteArray json = QStringLiteral(R"({"events": [{"date": "%1", "description": "Before"},
                                                   {"date": "%2", "description": "Skipped"},
                                                   {"date": "%3", "description": "After"}]})")
                                    .arg(c.before, c.skipped, c.after)
                                    .toUtf8();
        for (const auto &[name, bytes, note] : {std::tuple{u"days.csv"_s, csv, u"Line 3: "_s + skipped},
                                                std::tuple{u"days.json"_s, json, u"Event 2: "_s + skipped}}) {
            SCOPED_TRACE(name.toStdString());
            const auto r = importFile(name, bytes);
            EXPECT_EQ(r.imported, 2);
            EXPECT_EQ(r.skipped, 1);
            EXPECT_EQ(r.notes, QStringList{note});
            QList<QDate> days;
            for (MaintenanceEvent *e : vehicle->maintenanceEvents()) {
                days.append(Clock::localDate(e->date()));
                ctx().deleteCascading(e);
            }
            ctx().save();
            std::sort(days.begin(), days.end());
            EXPECT_EQ(days, (QList<QDate>{c.first, c.last}));
        }
    }
}

TEST_F(ImportTest, ASpreadsheetExportIsReadAsTheUserMeantIt)
{
    // Columns named as a person names them, amounts as a spreadsheet shows
    // them (points for decimals, so "1,250" groups thousands), a comma left
    // unquoted and a total at the end.
    const auto r = importFile(u"sheet.csv"_s, "Date,Mileage,Work done,Cost,Garage,Notes\n"
                                              "2021-03-01,41000,Oil change,£89.00,Kwik Fit,\n"
                                              "2021-06-01,42000,Brakes,\"£1,234.50\",Smith & Co,front\n"
                                              "5/8/21,43000,Tyres,£300.00,,\n"
                                              "2021-09-01,73,400,Wipers,£12.00,Kwik Fit,blades\n"
                                              "2021-10-01,74000,Wash,,,\n"
                                              "2021-11-01,75000,Filter,\"1,250\",,\n"
                                              "2021-12-01,76000,Bulb,89.00 €,,\n"
                                              "Total,,,\"£1,635.50\",,\n");
    EXPECT_EQ(r.imported, 4);
    EXPECT_EQ(r.skipped, 4);
    EXPECT_EQ(r.namedRows, 4) << "every row left out";
    EXPECT_EQ(r.namedLeftOut, 4);
    EXPECT_EQ(r.notes, (QStringList{
                           u"Column “Work done” was not read"_s,
                           u"Line 4: date “5/8/21” is in none of yyyy-MM-dd, dd/MM/yyyy and MM/dd/yyyy; it was left out"_s,
                           u"Line 5 has 7 cells, the header 6 (a comma inside an unquoted value?); it was left out"_s,
                           u"Line 6: no job, description or cost; it was left out"_s,
                           u"Line 9: date “Total” looks like a total of the rows above; date “Total” is in none of "
                           "yyyy-MM-dd, dd/MM/yyyy and MM/dd/yyyy; it was left out"_s,
                       }))
        << show(r.notes);
    const auto events = vehicle->maintenanceEvents();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0]->cost(), Decimal(89));
    EXPECT_EQ(events[0]->currency(), u"GBP"_s);
    EXPECT_EQ(events[0]->workshopName(), u"Kwik Fit"_s);
    EXPECT_EQ(events[1]->cost(), *Decimal::parse("1234.50"));
    EXPECT_EQ(events[1]->notes(), u"front"_s);
    EXPECT_EQ(events[2]->cost(), Decimal(1250));
    EXPECT_EQ(events[3]->cost(), Decimal(89));
    EXPECT_EQ(events[3]->currency(), u"EUR"_s);

    // A currency column says what the amounts are in; a cost marked with
    // another currency is not taken as one in the record's.
    const auto withCurrency = importFile(u"eur.csv"_s, "date,description,cost,currency\n"
                                                           "2022-01-01,Wash,£5,EUR\n2022-01-02,Wash,£6,\n");
    EXPECT_EQ(withCurrency.imported, 2);
    EXPECT_EQ(withCurrency.notes, QStringList{u"Line 2: cost “£5” is in GBP, not EUR; used 0"_s}) << show(withCurrency.notes);
    EXPECT_EQ(vehicle->maintenanceEvents()[4]->currency(), u"EUR"_s);
    EXPECT_EQ(vehicle->maintenanceEvents()[4]->cost(), Decimal(0));
    EXPECT_EQ(vehicle->maintenanceEvents()[5]->currency(), u"GBP"_s);
}

TEST_F(ImportTest, AFileWithCellsReadAsNoValueIsStoredOnlyOnceTheUserSaysSo)
{
    // Enough rows for several chunks, the cell that cannot be read in a
    // later chunk than the first: nothing of the file may stay behind.
    QByteArray csv = "date,mileage,description\n";
    for (int i = 1; i <= 4500; ++i)
        csv += "2024-01-01," + (i == 4200 ? QByteArray("4200 km") : QByteArray::number(i)) + ",Service\n";
    const QString path = write(u"log.csv"_s, csv);
    const QDateTime stamped = vehicle->updatedDate();

    const MaintenanceImporter::Stored asked = storeFile(path, ImportFallbacks::ask);
    EXPECT_FALSE(asked.stored);
    EXPECT_EQ(asked.result.namedRows, 1);
    EXPECT_EQ(asked.result.imported, 0);
    EXPECT_EQ(asked.result.notes,
              QStringList{u"Line 4201: mileage “4200 km” is in km, not in the vehicle's mi; used 0"_s});
    EXPECT_EQ(MaintenanceImporter::question(asked.result),
              u"1 row of this file is named below. “Import the Others” leaves it out; “Import All” imports it as "
              "described."_s);
    EXPECT_EQ(asked.result.notesAhead.toStringList(),
              QStringList{u"Line 4201: mileage “4200 km” is in km, not in the vehicle's mi; 0 will be used"_s});
    EXPECT_EQ(storedRows("MaintenanceEvent"), 0);
    EXPECT_EQ(vehicle->updatedDate(), stamped);

    // Import the Others: every row but the one named.
    const MaintenanceImporter::Stored others = storeFile(path, ImportFallbacks::leaveOut);
    EXPECT_TRUE(others.stored);
    EXPECT_EQ(others.result.imported, 4499);
    EXPECT_EQ(others.result.skipped, 1);
    EXPECT_EQ(others.result.notes,
              QStringList{u"Line 4201: mileage “4200 km” is in km, not in the vehicle's mi; it was left out"_s});
    EXPECT_EQ(storedRows("MaintenanceEvent"), 4499);

    // Import All: every row, as the question said.
    const MaintenanceImporter::Stored anyway = storeFile(path, ImportFallbacks::store);
    EXPECT_TRUE(anyway.stored);
    EXPECT_EQ(anyway.result.imported, 4500);
    EXPECT_EQ(storedRows("MaintenanceEvent"), 8999);
    EXPECT_EQ(vehicle->maintenanceEvents().back()->mileage(), 4500);

    // A file without such cells is stored at once.
    const MaintenanceImporter::Stored clean =
        storeFile(write(u"clean.csv"_s, "date,cost\n2024-02-01,10\n"), ImportFallbacks::ask);
    EXPECT_TRUE(clean.stored);
    EXPECT_EQ(storedRows("MaintenanceEvent"), 9000);
}

TEST_F(ImportTest, ARecordTheEditorWouldRefuseIsLeftOutAndNamed)
{
    // One case per rule of the editor a file can break; the good records
    // around it are stored.
    const struct {
        const char *rule;
        QByteArray csvRow; // date,mileage,description,cost,laborHours
        const char *jsonFields;
        QString note;
    } cases[] = {
        {"something entered", "2024-01-02,100, ,,1", R"("mileage": 100, "description": " ")",
         u"no job, description or cost; it was left out"_s},
        {"mileage not below zero", "2024-01-02,-1,Service,,", R"("mileage": -1, "description": "Service")",
         u"mileage -1 is below zero; it was left out"_s},
        {"cost not below zero", "2024-01-02,100,Service,-5.50,", R"("description": "Service", "cost": -5.50)",
         u"cost -5.5 is below zero; it was left out"_s},
        {"labor hours not below zero", "2024-01-02,100,Service,,-2", R"("description": "Service", "laborHours": -2)",
         u"labor hours -2 is below zero; it was left out"_s},
    };
    int stored = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule);
        const auto csv = importFile(u"log.csv"_s, "date,mileage,description,cost,laborHours\n"
                                                  "2024-01-01,10,Oil,,\n" + c.csvRow + "\n2024-01-03,20,Tyres,,\n");
        EXPECT_EQ(csv.imported, 2);
        EXPECT_EQ(csv.skipped, 1);
        EXPECT_EQ(csv.notes, QStringList{u"Line 3: "_s + c.note}) << show(csv.notes);

        const auto json = importFile(u"log.json"_s, R"({"events": [{"date": "2024-01-01", "description": "Oil"},
                                                                   {"date": "2024-01-02", )" + QByteArray(c.jsonFields)
                                                        + R"(}, {"date": "2024-01-03", "cost": 1}]})");
        EXPECT_EQ(json.imported, 2);
        EXPECT_EQ(json.skipped, 1);
        EXPECT_EQ(json.notes, QStringList{u"Event 2: "_s + c.note}) << show(json.notes);
        stored += 4;
        EXPECT_EQ(storedRows("MaintenanceEvent"), stored);
    }
    for (const MaintenanceEvent *e : vehicle->maintenanceEvents())
        EXPECT_TRUE(MaintenanceRecordDraft::forRecord(*e).isValid());
}

TEST_F(ImportTest, TheBoundsOfTheEditorLeaveARecordOutUnderTheFilesNames)
{
    // The bounds the editor checks, as the import names them; an
    // appointment's place is its workshop, whoever the file says did it.
    const QByteArray longText(1001, 'x');
    const QByteArray longNotes(100001, 'x');
    const struct {
        const char *rule;
        QByteArray row; // date,status,performedBy,workshopName,jobs,description,cost,currency,laborHours,notes
        QString note;   // empty: imported
    } cases[] = {
        {"an appointment's place", "2024-01-02,appointment,diy," + longText + ",,Visit,,,,",
         u"Workshop: longer than 1,000 characters"_s},
        {"a garage's workshop", "2024-01-02,,garage," + longText + ",,Visit,,,,",
         u"Workshop: longer than 1,000 characters"_s},
        // The editor keeps none for work done oneself; the import keeps the
        // file's, within the store's bound.
        {"a DIY record's workshop", "2024-01-02,,diy," + longText + ",,Visit,,,,",
         u"Workshop: longer than 1,000 characters"_s},
        {"description", "2024-01-02,,,,,\"" + longNotes + "\",,,,", u"Description: longer than 100,000 characters"_s},
        {"notes", "2024-01-02,,,,,Visit,,,,\"" + longNotes + "\"", u"Notes: longer than 100,000 characters"_s},
        {"a job's name", "2024-01-02,,,," + longText + ",,,,,", u"Jobs: longer than 1,000 characters"_s},
        {"labour hours", "2024-01-02,,,,,Visit,,,1000000000,", u"Labor hours: outside 0 to 10,000"_s},
        {"cost", "2024-01-02,,,,,Visit,1000000000000000000,GBP,,", u"Cost: outside 0 to 1,000,000,000,000"_s},
        {"cost just above", "2024-01-02,,,,,Visit,1000000000000.01,GBP,,", u"Cost: outside 0 to 1,000,000,000,000"_s},
        {"cost at the bound", "2024-01-02,,,,,Visit,1000000000000.00,GBP,,", QString()},
        {"jobs only in the description", "2024-01-02,,,,,Oil change,,GBP,,", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule);
        const int before = storedRows("MaintenanceEvent");
        const auto r = importFile(u"log.csv"_s, "date,status,performedBy,workshopName,jobs,description,cost,currency,"
                                                "laborHours,notes\n" + c.row + "\n");
        EXPECT_EQ(r.imported, c.note.isEmpty() ? 1 : 0);
        EXPECT_EQ(r.notes, c.note.isEmpty() ? QStringList() : QStringList{u"Line 2: "_s + c.note + u"; it was left out"_s})
            << show(r.notes);
        EXPECT_EQ(storedRows("MaintenanceEvent"), before + r.imported);
    }
    for (const MaintenanceEvent *e : vehicle->maintenanceEvents())
        EXPECT_TRUE(MaintenanceRecordDraft::forRecord(*e).isValid());
}

TEST_F(ImportTest, MileagesWithGroupingAndTheVehiclesUnitAreRead)
{
    const auto r = importFile(u"log.csv"_s, "date,mileage,description\n"
                                            "2024-01-01,\"40,120\",Oil\n"
                                            "2024-02-01,41 020 mi,Tyres\n"
                                            "2024-03-01,42 000 km,Wipers\n");
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(r.namedRows, 1);
    EXPECT_EQ(r.notes, QStringList{u"Line 4: mileage “42 000 km” is in km, not in the vehicle's mi; used 0"_s});
    const auto events = vehicle->maintenanceEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]->mileage(), 40120);
    EXPECT_EQ(events[1]->mileage(), 41020);
    EXPECT_EQ(events[2]->mileage(), 0);
}

TEST_F(ImportTest, RowsAsSpreadsheetsWriteThem)
{
    // Rows of empty cells below the data are blank lines, not rows left out;
    // a row shifted by an unquoted comma is left out.
    const auto r = importFile(u"log.csv"_s,
                              "date,mileage,category,status,jobs,description,cost,currency,performedBy,"
                              "workshopName,laborHours,notes\n"
                              "2024-01-01,1000,engine,completed,,Oil, filter and plug,50.00,GBP,diy,,,\n"
                              "2024-02-01,1100,engine,completed,,Oil and filter,50.00,GBP,diy,,,\n"
                              ",,,,,,,,,,,\n"
                              " , ,\"\",,,,,,,,,,,,,,,,\n"
                              ",,,,,,,,,,,\n");
    EXPECT_EQ(r.imported, 1);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(r.notes,
              QStringList{u"Line 2: cost “filter and plug” is not a number; currency “50.00” is not a currency code; "
                          "performer “GBP” is neither diy nor garage; the cells from cost on stand one column to the "
                          "right (a comma inside an unquoted value?); it was left out"_s})
        << show(r.notes);
    const auto events = vehicle->maintenanceEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->currency(), u"GBP"_s);
    EXPECT_EQ(events[0]->eventDescription(), u"Oil and filter"_s);
}

// A header that ends in empty cells names no columns there, and empty cells
// past them change nothing: a row shifted by an unquoted comma is left out,
// not stored with its cells in the wrong fields.
TEST_F(ImportTest, EmptyCellsAtTheEndOfTheHeaderAreNoColumns)
{
    const QByteArray header = "Date,Mileage,Category,Status,Jobs,Description,Cost,Currency,PerformedBy,"
                              "WorkshopName,LaborHours,Notes,Receipt No,\n";
    const struct {
        const char *name;
        QByteArray rows;
        int imported;
        QString leftOut;
    } cases[] = {
        {"rows end at the last named column",
         "2022-09-01,43000,engine,completed,,Oil and filter,45.00,GBP,diy,,,,R1\n"
         "2022-10-01,43500,engine,completed,,Oil, filter and plug,50.00,GBP,diy,,,,\n"
         "2022-11-01,44000,engine,completed,,Plugs,30.00,GBP,diy,,,,R3\n",
         2, u"Line 3: cost “filter and plug” is not a number; currency “50.00” is not a currency code; performer “GBP” "
         "is neither diy nor garage; the cells from cost on stand one column to the right (a comma inside an "
         "unquoted value?); it was left out"_s},
        {"rows as wide as the header",
         "2022-09-01,43000,engine,completed,,Oil and filter,45.00,GBP,diy,,,,R1,\n"
         "2022-10-01,43500,engine,completed,,Oil, filter and plug,50.00,GBP,diy,,,,,\n"
         "2022-11-01,44000,engine,completed,,Plugs,30.00,GBP,diy,,,,R3,\n",
         2, u"Line 3: cost “filter and plug” is not a number; currency “50.00” is not a currency code; performer “GBP” "
         "is neither diy nor garage; the cells from cost on stand one column to the right (a comma inside an "
         "unquoted value?); it was left out"_s},
        {"a value beyond the last named column",
         "2022-09-01,43000,engine,completed,,Oil and filter,45.00,GBP,diy,,,,R1,\n"
         "2022-10-01,43500,engine,completed,,Oil, filter,50.00,GBP,diy,,,,R2\n"
         "2022-11-01,44000,engine,completed,,Plugs,30.00,GBP,diy,,,,R3,\n",
         2, u"Line 3 has 14 cells, the header 13 (a comma inside an unquoted value?); it was left out"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = storedRows("MaintenanceEvent");
        const auto r = importFile(u"log.csv"_s, header + c.rows);
        EXPECT_EQ(r.imported, c.imported);
        EXPECT_EQ(r.skipped, 1);
        EXPECT_EQ(r.notes, (QStringList{u"Column “Receipt No” was not read"_s, c.leftOut})) << show(r.notes);
        EXPECT_EQ(storedRows("MaintenanceEvent"), before + c.imported);
        for (MaintenanceEvent *e : vehicle->maintenanceEvents()) {
            EXPECT_EQ(e->currency(), u"GBP"_s);
            EXPECT_EQ(e->performedBy(), PerformedBy::diy);
            EXPECT_NE(e->cost(), Decimal(0));
        }
    }
}

// Costs and mileages as sheets of other conventions write them: Indian
// grouping and signs, Swiss francs, signs after the number, the local sign
// of the row's own dollar; a German date column and the British spelling of
// labour in the header.
TEST_F(ImportTest, CostsInTheUsualLocalFormsAreRead)
{
    const auto r = importFile(u"log.csv"_s, "Datum,Mileage,Description,Cost,Currency,Labour Hours\n"
                                            "2024-01-01,\"1,24,000\",Service,\"₹1,23,456.50\",INR,1.5\n"
                                            "2024-01-02,\"1,25,000\",Oil,₹100,INR,\n"
                                            "2024-01-03,125500,Filter,Rs. 450,INR,\n"
                                            "2024-01-04,126000,Pads,\"Rs 1,200.00\",INR,2\n"
                                            "2024-01-05,126500,Wipers,\"1,23,456\",INR,\n"
                                            "2024-01-06,127000,Vignette,Fr. 12.95,CHF,\n"
                                            "2024-01-07,127500,Tyres,SFr. 45.00,,\n"
                                            "2024-01-08,128000,Wash,5 €,EUR,\n"
                                            "2024-01-09,128500,Toll,C$5,CAD,\n"
                                            "2024-01-10,129000,Parking,5$,CAD,\n");
    EXPECT_EQ(r.imported, 10);
    EXPECT_TRUE(r.notes.isEmpty()) << show(r.notes);
    const struct {
        qint64 mileage;
        const char *cost;
        const char *currency;
        double hours = 0;
    } expected[] = {{124000, "123456.50", "INR", 1.5}, {125000, "100", "INR"},  {125500, "450", "INR"},
                    {126000, "1200", "INR", 2},        {126500, "123456", "INR"}, {127000, "12.95", "CHF"},
                    {127500, "45", "CHF"},             {128000, "5", "EUR"},      {128500, "5", "CAD"},
                    {129000, "5", "CAD"}};
    const auto events = vehicle->maintenanceEvents();
    ASSERT_EQ(events.size(), std::size(expected));
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i]->mileage(), expected[i].mileage);
        EXPECT_EQ(events[i]->cost(), *Decimal::parse(expected[i].cost));
        EXPECT_EQ(events[i]->currency(), QString::fromLatin1(expected[i].currency));
        EXPECT_EQ(events[i]->laborHours(), expected[i].hours);
    }
}

// Amounts are read as the cost field reads them: a cost marked with another
// currency than the row's is named, and the yen has no fractions. A currency
// left empty is named too, and takes the vehicle's; so is a sign that names
// more than one currency ("¥": the yen and the yuan), read as its usual one.
TEST_F(ImportTest, CostsAndCurrenciesAreReadAsTheEditorReadsThem)
{
    vehicle->setPurchaseCurrency(u"EUR"_s);
    ctx().save();
    const QString path = write(u"log.csv"_s, "date,description,cost,currency\n"
                                             "2024-01-01,Oil,45.00,\n"
                                             "2024-01-02,Filter,£45.00,EUR\n"
                                             "2024-01-03,Tyres,\"¥10,000\",\n"
                                             "2024-01-04,Wipers,\"10,000\",JPY\n"
                                             "2024-01-05,Bulb,£5,\n"
                                             "2024-01-06,Plugs,\"£1,568.31\",GBP\n");
    const MaintenanceImporter::Stored asked = storeFile(path, ImportFallbacks::ask);
    EXPECT_FALSE(asked.stored);
    EXPECT_EQ(storedRows("MaintenanceEvent"), 0);
    EXPECT_EQ(MaintenanceImporter::question(asked.result),
              u"3 rows of this file are named below. “Import the Others” leaves them out; “Import All” imports them "
              "as described."_s);
    EXPECT_EQ(asked.result.notesAhead.toStringList(),
              (QStringList{u"Line 2: currency is empty; the vehicle's currency will be used"_s,
                           u"Line 3: cost “£45.00” is in GBP, not EUR; 0 will be used"_s,
                           u"Line 4: cost “¥10,000” names more than one currency; JPY will be used"_s}));

    const MaintenanceImporter::Stored stored = storeFile(path, ImportFallbacks::store);
    EXPECT_EQ(stored.result.imported, 6);
    const auto events = vehicle->maintenanceEvents();
    ASSERT_EQ(events.size(), 6u);
    const struct {
        const char *cost;
        const char *currency;
    } expected[] = {{"45.00", "EUR"}, {"0", "EUR"}, {"10000", "JPY"}, {"10000", "JPY"}, {"5", "GBP"}, {"1568.31", "GBP"}};
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i]->cost(), *Decimal::parse(expected[i].cost)) << i;
        EXPECT_EQ(events[i]->currency(), QString::fromLatin1(expected[i].currency)) << i;
    }
}

// A spreadsheet program ends the header with an empty cell and pads every
// row to its width, so a row shifted by an unquoted comma has no value beyond
// the named columns; its cells do not read as their columns' types. It is
// named before anything is stored and left out whatever the answer, never
// stored with its values in the wrong fields.
TEST_F(ImportTest, AShiftedRowPaddedToTheHeadersWidthIsNamedAndNeverStored)
{
    const QString path = write(u"log.csv"_s, "Date,Mileage,Category,Status,Jobs,Description,Cost,Currency,PerformedBy,"
                                             "WorkshopName,LaborHours,Notes,Receipt No,\n"
                                             "2022-09-01,43000,engine,completed,,Oil and filter,45.00,GBP,diy,,,,R1,\n"
                                             "2022-10-01,43500,engine,completed,,Oil, filter and plug,50.00,GBP,diy,,,,\n"
                                             "2022-11-01,44000,engine,completed,,Plugs,30.00,GBP,diy,,,,R3,\n");
    const MaintenanceImporter::Stored asked = storeFile(path, ImportFallbacks::ask);
    EXPECT_FALSE(asked.stored);
    EXPECT_EQ(storedRows("MaintenanceEvent"), 0);
    EXPECT_EQ(asked.result.namedRows, 1);
    EXPECT_EQ(asked.result.notesAhead.toStringList(),
              (QStringList{u"Column “Receipt No” will not be read"_s,
                           u"Line 3: cost “filter and plug” is not a number; currency “50.00” is not a currency code; "
                           "performer “GBP” is neither diy nor garage; the cells from cost on stand one column to the "
                           "right (a comma inside an unquoted value?); it will be left out"_s}))
        << show(asked.result.notesAhead.toStringList());
    for (const ImportFallbacks answer : {ImportFallbacks::leaveOut, ImportFallbacks::store}) {
        const MaintenanceImporter::Stored stored = storeFile(path, answer);
        EXPECT_TRUE(stored.stored);
        EXPECT_EQ(stored.result.imported, 2);
        EXPECT_EQ(stored.result.skipped, 1);
    }
    EXPECT_EQ(storedRows("MaintenanceEvent"), 4);
    for (MaintenanceEvent *e : vehicle->maintenanceEvents()) {
        EXPECT_EQ(e->currency(), u"GBP"_s);
        EXPECT_EQ(e->performedBy(), PerformedBy::diy);
        EXPECT_EQ(e->workshopName(), u""_s);
        EXPECT_NE(e->cost(), Decimal(0));
    }
}

// Each cell is read as its column's type. A row with one that does not read
// is named before anything is stored, with its line, its column and what the
// cell holds; "Import the Others" leaves it out and "Import All" stores what
// the note said: the field takes what an empty cell gives.
TEST_F(ImportTest, ARowWithACellThatDoesNotReadAsItsColumnsTypeIsNamedFirst)
{
    vehicle->setPurchaseCurrency(u"EUR"_s);
    ctx().save();
    const QByteArray header = "date,category,status,description,cost,currency,performedBy,workshopName,laborHours\n";
    const struct {
        const char *name;
        QByteArray row;
        QString named; // the note as the question shows it; empty: nothing named
        // Import All's record; nullptr currency: none stored.
        const char *currency;
        const char *cost = "0";
        MaintenanceCategory category = MaintenanceCategory::other;
        PerformedBy performer = PerformedBy::diy;
    } cases[] = {
        {"a category none of its values", "2022-12-01,Engine work,,Wash,5.00,GBP,,,",
         u"Line 2: category “Engine work” is not known; Other will be used"_s, "GBP", "5.00"},
        {"a status none of its values", "2022-12-01,,done,Wash,5.00,GBP,,,",
         u"Line 2: status “done” is neither completed nor appointment; Completed will be used"_s, "GBP", "5.00"},
        {"a performer none of its values", "2022-12-01,,,Wash,5.00,GBP,me,,",
         u"Line 2: performer “me” is neither diy nor garage; DIY will be used"_s, "GBP", "5.00"},
        {"a performer none of its values, a workshop", "2022-12-01,,,Wash,5.00,GBP,GBP,Kwik Fit,",
         u"Line 2: performer “GBP” is neither diy nor garage; Garage will be used"_s, "GBP", "5.00",
         MaintenanceCategory::other, PerformedBy::garage},
        {"a currency spelt out", "2022-12-01,,,Wash,20.00,Euro,,,",
         u"Line 2: currency “Euro” is not a currency code; the vehicle's currency will be used"_s, "EUR", "20.00"},
        // A sign is read as the code it names; one that names several is
        // asked about, and read as its usual one.
        {"a currency sign", "2022-12-01,,,Wash,£45.00,£,,,", QString(), "GBP", "45.00"},
        {"a currency sign beside a cost in another", "2022-12-01,,,Wash,£12.00,€,,,",
         u"Line 2: cost “£12.00” is in GBP, not EUR; 0 will be used"_s, "EUR"},
        {"a currency sign beside a plain cost", "2022-12-01,,,Wash,7.00,€,,,", QString(), "EUR", "7.00"},
        {"the locale's sign of the dollar", "2022-12-01,,,Wash,7.00,US$,,,", QString(), "USD", "7.00"},
        {"a sign of several currencies", "2022-12-01,,,Wash,7.00,$,,,",
         u"Line 2: currency “$” names more than one currency; USD will be used"_s, "USD", "7.00"},
        {"a cost of several currencies", "2022-12-01,,,Wash,$7.00,,,,",
         u"Line 2: cost “$7.00” names more than one currency; USD will be used"_s, "USD", "7.00"},
        {"a dollar cost in a dollar row", "2022-12-01,,,Wash,$7.00,CAD,,,", QString(), "CAD", "7.00"},
        {"a dollar cost in a row in pounds", "2022-12-01,,,Wash,$7.00,GBP,,,",
         u"Line 2: cost “$7.00” is in USD, not GBP; 0 will be used"_s, "GBP"},
        {"a number as the currency", "2022-12-01,,,Wash,5,50.00,,,1.5",
         u"Line 2: currency “50.00” is not a currency code; the vehicle's currency will be used"_s, "EUR", "5"},
        // Its cells read as their columns' types, and more of them, with the
        // three cells before labour hours left out.
        {"a number as the currency, labour hours empty", "2022-12-01,,,Wash,5,50.00,,,",
         u"Line 2: currency “50.00” is not a currency code; the cells from currency on stand three columns to the "
         "left (a cell left out before them?); it will be left out"_s,
         nullptr},
        {"a cost that is no number", "2022-12-01,,,Wash,abc,GBP,,,",
         u"Line 2: cost “abc” is not a number; 0 will be used"_s, "GBP"},
        {"labour hours that are no number", "2022-12-01,,,Wash,5.00,GBP,,,two",
         u"Line 2: labor hours “two” is not a number; 0 will be used"_s, "GBP", "5.00"},
        {"a two-digit year", "03/04/22,,,Wash,5.00,GBP,,,",
         u"Line 2: date “03/04/22” is in none of yyyy-MM-dd, dd/MM/yyyy and MM/dd/yyyy; it will be left out"_s, nullptr},
        {"a time of day", "2022-04-03 10:30:00,,,Wash,5.00,GBP,,,",
         u"Line 2: date “2022-04-03 10:30:00” is in none of yyyy-MM-dd, dd/MM/yyyy and MM/dd/yyyy; it will be left out"_s,
         nullptr},
        {"dots", "03.04.2022,,,Wash,5.00,GBP,,,",
         u"Line 2: date “03.04.2022” is in none of yyyy-MM-dd, dd/MM/yyyy and MM/dd/yyyy; it will be left out"_s, nullptr},
        {"no date", ",,,Wash,5.00,GBP,,,", u"Line 2: no date; it will be left out"_s, nullptr},
        {"a grand total", "2022-12-31,,,Grand total:,1607.00,GBP,,,",
         u"Line 2: description “Grand total:” looks like a total of the rows above; it will be left out"_s, nullptr},
        {"a total in capitals", "2022-12-31,,,TOTAL,1607.00,GBP,,,",
         u"Line 2: description “TOTAL” looks like a total of the rows above; it will be left out"_s, nullptr},
        // A currency code in any letter case is kept in capitals, whether the
        // editor offers it or not; three letters that are no currency in use
        // are none.
        {"a code in small letters", "2022-12-01,,,Wash,5.00,usd,,,", QString(), "USD", "5.00"},
        {"a currency the editor does not offer", "2022-12-01,brakes,completed,Pads,5.00,CHF,garage,,", QString(),
         "CHF", "5.00", MaintenanceCategory::brakes, PerformedBy::garage},
        {"three letters that are no code", "2022-12-01,,,Wash,5.00,diy,diy,,",
         u"Line 2: currency “diy” is not a currency code; the vehicle's currency will be used"_s, "EUR", "5.00"},
        {"the code of no currency", "2022-12-01,,,Wash,5.00,XXX,,,",
         u"Line 2: currency “XXX” is not a currency code; the vehicle's currency will be used"_s, "EUR", "5.00"},
        {"gold", "2022-12-01,,,Wash,5.00,XAU,,,",
         u"Line 2: currency “XAU” is not a currency code; the vehicle's currency will be used"_s, "EUR", "5.00"},
        {"a dinar amount", "2022-12-01,,,Wash,BHD 1234.567,,,,", QString(), "BHD", "1234.567"},
        {"a dinar amount that reads two ways", "2022-12-01,,,Wash,BHD 7.250,,,,",
         u"Line 2: cost “BHD 7.250” may be 7.25 or 7250 (the file's other numbers do not show which); 7.25 will "
         "be used"_s, "BHD", "7.250"},
        // Cells that do not read in place are named; the row is not called
        // shifted unless its cells read as their columns' types off their places.
        {"a cost in brackets", "2022-12-01,,,Wash,(45.00),GBP,diy,,1.5",
         u"Line 2: cost “(45.00)” is not a number; 0 will be used"_s, "GBP"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(u"log.csv"_s, header + c.row + '\n');
        const int before = storedRows("MaintenanceEvent");
        const MaintenanceImporter::Stored asked = storeFile(path, ImportFallbacks::ask);
        EXPECT_EQ(asked.stored, c.named.isEmpty());
        EXPECT_EQ(asked.result.notesAhead.toStringList(), c.named.isEmpty() ? QStringList() : QStringList{c.named})
            << show(asked.result.notesAhead.toStringList());
        if (!c.named.isEmpty()) {
            EXPECT_EQ(storedRows("MaintenanceEvent"), before);
            EXPECT_EQ(storeFile(path, ImportFallbacks::leaveOut).result.imported, 0);
            EXPECT_EQ(storeFile(path, ImportFallbacks::store).result.imported, c.currency ? 1 : 0);
        }
        ASSERT_EQ(storedRows("MaintenanceEvent"), before + (c.currency ? 1 : 0));
        if (!c.currency)
            continue;
        const MaintenanceEvent *e = vehicle->maintenanceEvents().back();
        EXPECT_EQ(e->currency(), QString::fromLatin1(c.currency));
        EXPECT_EQ(e->cost(), *Decimal::parse(c.cost));
        EXPECT_EQ(e->category(), c.category);
        EXPECT_EQ(e->performedBy(), c.performer);
        EXPECT_EQ(e->status(), MaintenanceEventStatus::completed);
    }
}

// Dates are read by the order of day and month the file's dates show, as
// numbers are: a date written with its year last that reads both ways takes
// the file's order where its other dates show one, and is named with the day
// it would take where they show none, or both.
TEST_F(ImportTest, DatesAreReadByTheOrderTheFilesDatesShow)
{
    const QByteArray header = "date,description,cost\n";
    const struct {
        const char *name;
        QByteArray rows; // the last one's date is looked at
        QDate day;       // as stored under Import All
        QString named = {}; // its note in the question; empty: none
    } cases[] = {
        {"month first", "12/31/2023,Oil,45.00\n07/15/2024,Tyres,300.00\n03/04/2024,Wipers,9.00\n", QDate(2024, 3, 4)},
        {"day first", "31/12/2023,Oil,45.00\n03/04/2024,Wipers,9.00\n", QDate(2024, 4, 3)},
        {"no order shown", "2023-12-31,Oil,45.00\n03/04/2024,Wipers,9.00\n", QDate(2024, 4, 3),
         u"Line 3: date “03/04/2024” may be 3 Apr 2024 or 4 Mar 2024 (the file's other dates do not show which); "
         "3 Apr 2024 will be used"_s},
        {"both orders shown", "31/12/2023,Oil,45.00\n12/31/2023,Oil,45.00\n3/4/2024,Wipers,9.00\n",
         QDate(2024, 4, 3),
         u"Line 4: date “3/4/2024” may be 3 Apr 2024 or 4 Mar 2024 (the file writes dates both day first and month "
         "first); 3 Apr 2024 will be used"_s},
        {"the same day either way", "05/05/2024,Wipers,9.00\n", QDate(2024, 5, 5)},
        {"one order only makes a date", "31/12/2023,Oil,45.00\n12/30/2023,Wipers,9.00\n", QDate(2023, 12, 30)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(u"log.csv"_s, header + c.rows);
        const MaintenanceImporter::Stored asked = storeFile(path, ImportFallbacks::ask);
        EXPECT_EQ(asked.result.notesAhead.toStringList(), c.named.isEmpty() ? QStringList() : QStringList{c.named});
        if (!asked.stored) {
            EXPECT_EQ(storeFile(path, ImportFallbacks::leaveOut).result.imported, c.rows.count('\n') - 1);
            storeFile(path, ImportFallbacks::store);
        }
        ASSERT_FALSE(vehicle->maintenanceEvents().empty());
        EXPECT_EQ(vehicle->maintenanceEvents().back()->date(), Clock::startOfDay(c.day));
        for (MaintenanceEvent *e : vehicle->maintenanceEvents())
            ctx().deleteCascading(e);
        ctx().save();
    }
}

// Number cells are read by the convention the file's number cells show,
// before or after them: a mark followed by three digits ("1,250", "1.250")
// is the decimal mark where the file shows it as one and groups thousands
// where it shows the other; a cell that still reads two ways (the file shows
// no decimal mark, or both) is named with the value it would take. A mark
// that can only be a decimal mark stays one; in a mileage the mark groups.
TEST_F(ImportTest, NumbersAreReadByTheFilesConvention)
{
    QByteArray farEvidence = "date,description,cost\n2024-01-01,Filter,\"1,250\"\n";
    for (int i = 0; i < 5000; ++i)
        farEvidence += "2024-01-02,Wash,5\n";
    farEvidence += "2024-01-03,Oil,12.50\n";
    const struct {
        const char *name;
        QByteArray csv;
        std::vector<const char *> costs; // in file order
        QStringList named;               // as the question shows them
        double hours = 0;
        std::vector<qint64> mileages = {};
    } cases[] = {
        {"points elsewhere, before", "date,description,cost\n2024-01-01,Oil,12.50\n2024-01-02,Filter,\"1,250\"\n",
         {"12.50", "1250"}, {}},
        {"a pound cost among points", "date,description,cost,currency\n2024-01-01,Oil,12.00,GBP\n"
                                      "2024-01-02,Filter,\"1,250\",GBP\n",
         {"12.00", "1250"}, {}},
        {"points elsewhere, after", "date,description,cost\n2024-01-01,Filter,\"1,250\"\n2024-01-02,Wash,5\n"
                                    "2024-01-03,Oil,\"£1,234.50\"\n",
         {"1250", "5", "1234.50"}, {}},
        {"points in the same row", "date,description,cost,laborHours\n2024-01-01,Filter,\"1,250\",1.5\n",
         {"1250"}, {}, 1.5},
        {"commas elsewhere", "date,description,cost\n2024-01-01,Filter,\"1,250\"\n2024-01-02,Oil,\"12,50\"\n",
         {"1.250", "12.50"}, {}},
        // A cell the file leaves two ways is read as the user's locale reads
        // it, in every file alike: in en_GB the comma groups, the point is
        // the decimal mark.
        {"no other number shows", "date,description,cost,laborHours\n2024-01-01,Filter,\"1,250\",\"2,000\"\n"
                                  "2024-01-02,Wash,5,1\n",
         {"1250", "5"},
         {u"Line 2: cost “1,250” may be 1250 or 1.25 (the file's other numbers do not show which); 1250 will be "
          "used"_s,
          u"Line 2: labor hours “2,000” may be 2000 or 2 (the file's other numbers do not show which); 2000 will "
          "be used"_s}, 2000},
        {"a mark shown only after thousands of rows", farEvidence, {"1250"}, {}},
        {"a comma-decimal file", "date,mileage,description,cost,currency\n2024-01-01,43.000,Oil,\"12,50\",EUR\n"
                                 "2024-01-02,45.500,Filter,1.250,EUR\n2024-01-03,46000,Pads,\"1,250\",EUR\n"
                                 "2024-01-04,47000,Tyres,\"1.250,00\",EUR\n2024-01-05,48000,Discs,\"1 250,00\",EUR\n",
         {"12.50", "1250", "1.25", "1250", "1250"}, {}, 0, {43000, 45500, 46000, 47000, 48000}},
        {"a point-decimal file's mileages", "date,mileage,description,cost\n2024-01-01,43.000,Oil,12.50\n",
         {"12.50"},
         {u"Line 2: mileage “43.000” may be 43000 or 43 (the file writes decimals with a point); 43000 will be "
          "used"_s}, 0, {43000}},
        {"a file that writes decimals both ways", "date,description,cost\n2024-01-01,Oil,\"1,000\"\n"
                                                  "2024-01-02,Filter,\"12,50\"\n2024-01-03,Pads,19.99\n",
         {"1000", "12.50", "19.99"},
         {u"Line 2: cost “1,000” may be 1000 or 1 (the file writes decimals both with a point and with a comma); "
          "1000 will be used"_s}},
        {"more commas than points: the locale's reading all the same",
         "date,description,cost\n2024-01-01,Oil,\"1.000\"\n2024-01-02,Filter,\"12,50\"\n2024-01-03,Pads,\"3,5\"\n"
         "2024-01-04,Wash,19.99\n",
         {"1", "12.50", "3.5", "19.99"},
         {u"Line 2: cost “1.000” may be 1 or 1000 (the file writes decimals both with a point and with a comma); "
          "1 will be used"_s}},
        // Decimals written both ways are asked about: the cells that write
        // them as fewer of the file's cells do.
        {"a comma-decimal cost column and a point-decimal labour column",
         "date,description,cost,laborHours\n2024-01-01,Oil,\"12,50\",1.5\n2024-01-02,Filter,\"7,25\",0.5\n"
         "2024-01-03,Wash,\"3,10\",2\n",
         {"12.50", "7.25", "3.10"},
         {u"Line 2: labor hours “1.5” writes decimals with a point, the file's other numbers mostly with a comma; "
          "1.5 will be used"_s}, 1.5},
        {"a point that may group, no other number shows", "date,description,cost\n2024-01-01,Filter,1.250\n",
         {"1.25"},
         {u"Line 2: cost “1.250” may be 1.25 or 1250 (the file's other numbers do not show which); 1.25 will be "
          "used"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(u"log.csv"_s, c.csv);
        const int before = int(vehicle->maintenanceEvents().size());
        const MaintenanceImporter::Stored asked = storeFile(path, ImportFallbacks::ask);
        EXPECT_EQ(asked.stored, c.named.isEmpty());
        QStringList named = asked.result.notesAhead.toStringList();
        named.removeIf([](const QString &n) { return !n.startsWith(u"Line 2:"_s); });
        EXPECT_EQ(named, c.named) << show(asked.result.notesAhead.toStringList());
        if (!asked.stored)
            storeFile(path, ImportFallbacks::store);
        const auto events = vehicle->maintenanceEvents();
        for (std::size_t i = 0; i < c.costs.size(); ++i)
            EXPECT_EQ(events[std::size_t(before) + i]->cost(), *Decimal::parse(c.costs[i])) << i;
        if (c.hours > 0) {
            EXPECT_EQ(events[std::size_t(before)]->laborHours(), c.hours);
        }
        for (std::size_t i = 0; i < c.mileages.size(); ++i)
            EXPECT_EQ(events[std::size_t(before) + i]->mileage(), c.mileages[i]) << i;
    }
}

TEST_F(ImportTest, AColumnNotReadIsAskedAboutBeforeAnythingIsStored)
{
    const QString path = write(u"log.csv"_s, "Date,Mileage,Work done,Cost\n"
                                             "2024-01-01,1000,Interim service,89.00\n"
                                             "2024-02-01,abc,Tyres,300.00\n"
                                             "2024-13-01,1200,Wipers,12.00\n");
    const MaintenanceImporter::Stored asked = storeFile(path, ImportFallbacks::ask);
    EXPECT_FALSE(asked.stored);
    EXPECT_EQ(asked.result.unreadColumns, 1);
    EXPECT_EQ(storedRows("MaintenanceEvent"), 0);
    // Before anything is stored, the notes say what will happen.
    EXPECT_EQ(MaintenanceImporter::question(asked.result),
              u"1 column of this file will not be read. The columns read are: date (or Datum), mileage, category, "
              "status, jobs, description (or notes_short), cost, currency, performedBy (or performer), workshopName "
              "(or workshop, garage), laborHours (or labourHours, labour), notes. 2 rows of this file are named "
              "below. “Import the Others” leaves them out; "
              "“Import All” imports them as described (1 of them will be left out "
              "either way)."_s);
    EXPECT_EQ(asked.result.notesAhead.toStringList(),
              (QStringList{u"Column “Work done” will not be read"_s,
                           u"Line 3: mileage “abc” is not a number; 0 will be used"_s,
                           u"Line 4: date “2024-13-01” is in none of yyyy-MM-dd, dd/MM/yyyy and MM/dd/yyyy; it will "
                           "be left out"_s}));

    const MaintenanceImporter::Stored anyway = storeFile(path, ImportFallbacks::store);
    EXPECT_TRUE(anyway.stored);
    EXPECT_EQ(MaintenanceImporter::resultMessage(anyway.result),
              u"Imported 2 events · Skipped 1\n"
              "Column “Work done” was not read\n"
              "Line 3: mileage “abc” is not a number; used 0\n"
              "Line 4: date “2024-13-01” is in none of yyyy-MM-dd, dd/MM/yyyy and MM/dd/yyyy; it was left out"_s);
    EXPECT_EQ(storedRows("MaintenanceEvent"), 2);
}

TEST_F(ImportTest, AnImportWithNothingToWriteNeverWaitsForTheStore)
{
    // Another connection holds the store's write lock (a save in the window,
    // say): an import that has nothing to write yet does not wait for it.
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(container->path().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    QByteArray csv = "date,mileage,description\n2024-01-01,abc,Oil\n";
    for (int i = 0; i < 3000; ++i)
        csv += "2024-01-02,100,Service\n";
    const QString path = write(u"log.csv"_s, csv);
    const MaintenanceImporter::Stored asked = storeFile(path, ImportFallbacks::ask);
    EXPECT_FALSE(asked.stored);
    EXPECT_EQ(asked.result.namedRows, 1);
    const MaintenanceImporter::Stored nothing = storeFile(write(u"none.csv"_s, "date,cost\n,5\n"));
    EXPECT_TRUE(nothing.stored);
    EXPECT_EQ(nothing.result.skipped, 1);
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    // Once the lock is free, the file is stored.
    EXPECT_EQ(storeFile(path).result.imported, 3001);
}

TEST_F(ImportTest, CountsImportedAndSkippedRecords)
{
    const auto r = importFile(u"log.csv"_s, "date,mileage,cost\n"
                                            "2024-03-05,100,10\n"
                                            "05.03.2024,200,20\n"
                                            ",300,30\n"
                                            "31/12/2023,400,40\n");
    EXPECT_EQ(r.imported, 2);
    EXPECT_EQ(r.skipped, 2); // a row without a date is left out and counted
    EXPECT_EQ(MaintenanceImporter::resultMessage(r),
              u"Imported 2 events · Skipped 2\n"
              "Line 3: date “05.03.2024” is in none of yyyy-MM-dd, dd/MM/yyyy and MM/dd/yyyy; it was left out\n"
              "Line 4: no date; it was left out"_s);
    MaintenanceImporter::Result counted;
    counted.imported = 2;
    EXPECT_EQ(MaintenanceImporter::resultMessage(counted), u"Imported 2 events"_s);
    counted.imported = 1;
    EXPECT_EQ(MaintenanceImporter::resultMessage(counted), u"Imported 1 event"_s);
    EXPECT_EQ(MaintenanceImporter::failureMessage(u"File is empty"_s), u"Import failed: File is empty"_s);

    ASSERT_FALSE(ctx().hasChanges());
    const auto events = vehicle->maintenanceEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1]->date(), localDay(2023, 12, 31));
    EXPECT_EQ(vehicle->mileage(), 42000); // not raised by imported records
    EXPECT_EQ(vehicle->updatedDate(), Clock::now());
}

TEST_F(ImportTest, AFileWithNothingToStoreLeavesTheStoreAloneAndFormatsFollowTheExtension)
{
    const QDateTime stamped = vehicle->updatedDate();
    const MaintenanceImporter::Stored empty = storeFile(write(u"empty.CSV"_s, "Date,Cost\n"));
    EXPECT_TRUE(empty.stored);
    EXPECT_EQ(empty.result.imported, 0);
    EXPECT_TRUE(empty.changes.rewritten.empty());
    EXPECT_EQ(vehicle->updatedDate(), stamped); // nothing written: the store was never locked
    EXPECT_FALSE(ctx().hasChanges());

    EXPECT_EQ(importFile(u"log.Json"_s, R"({"events":[{"date":"2024-01-01","cost":5}]})").imported, 1);

    try {
        importFile(u"log.txt"_s, "date\n2024-01-01\n");
        ADD_FAILURE();
    } catch (const MaintenanceImportError &e) {
        EXPECT_EQ(e.message(), u"Unsupported file format. Use .json or .csv"_s);
    }
    try {
        storeFile(dir.filePath(u"missing.csv"_s));
        ADD_FAILURE();
    } catch (const MaintenanceImportError &e) {
        EXPECT_EQ(e.kind(), MaintenanceImportError::Kind::readFailed);
        EXPECT_FALSE(e.message().isEmpty());
    }
    EXPECT_EQ(vehicle->maintenanceEvents().size(), 1u);
}

TEST_F(ImportTest, AFailedSaveLeavesNothingHalfImported)
{
    const QDateTime stamped = vehicle->updatedDate();
    const QString path = write(u"log.csv"_s, "date,mileage,cost\n2024-01-01,1,5\n2024-01-02,2,5\n2024-01-03,3,5\n");
    {
        test::WriteFailure refuse(test::WriteFailure::EveryConnection{}, *container, "MaintenanceEvent", "INSERT",
                                  "NEW.mileage = 2");
        try {
            storeFile(path);
            ADD_FAILURE();
        } catch (const MaintenanceImportError &e) {
            EXPECT_EQ(e.kind(), MaintenanceImportError::Kind::saveFailed);
            EXPECT_TRUE(e.message().contains(u"disk says no"_s)) << e.message().toStdString();
        }
    }
    EXPECT_TRUE(vehicle->maintenanceEvents().empty());
    EXPECT_EQ(storedRows("MaintenanceEvent"), 0);
    EXPECT_EQ(vehicle->updatedDate(), stamped);

    // A retry once the store accepts it applies once.
    EXPECT_EQ(storeFile(path).result.imported, 3);
    container.reset();
    container = ModelContainer::open(dir.filePath(u"dulvo.sqlite"_s));
    EXPECT_EQ(ctx().fetchCount<MaintenanceEvent>(), 3);
}

TEST_F(ImportTest, StoringThroughAConnectionOfItsOwnIsAllOrNothingAcrossChunks)
{
    // Enough rows for several chunks, the refused one in a later chunk than
    // the first: chunks already written inside the transaction go too.
    QByteArray csv = "date,mileage,description\n";
    for (int i = 1; i <= 4500; ++i)
        csv += "2024-01-01," + QByteArray::number(i) + ",Service " + QByteArray::number(i) + "\n";
    csv += "bad,1,x\n";
    const QString path = write(u"log.csv"_s, csv);
    const QString store = container->path();
    ASSERT_TRUE(vehicle->maintenanceEvents().empty()); // the collection is read: it takes the rows in
    const QDateTime stamped = vehicle->updatedDate();
    {
        test::WriteFailure refuse(test::WriteFailure::EveryConnection{}, *container, "MaintenanceEvent", "INSERT",
                                  "NEW.mileage = 4200");
        try {
            MaintenanceImporter::store(path, vehicle->id(), vehicle->mileageUnit(), store, nullptr, ImportFallbacks::store);
            ADD_FAILURE();
        } catch (const MaintenanceImportError &e) {
            EXPECT_EQ(e.kind(), MaintenanceImportError::Kind::saveFailed);
            EXPECT_TRUE(e.message().contains(u"disk says no"_s)) << e.message().toStdString();
        }
    }
    EXPECT_EQ(storedRows("MaintenanceEvent"), 0);
    try {
        MaintenanceImporter::store(path, QUuid::createUuid(), MileageUnit::miles, store, nullptr, ImportFallbacks::store);
        ADD_FAILURE();
    } catch (const MaintenanceImportError &e) {
        EXPECT_EQ(e.kind(), MaintenanceImportError::Kind::saveFailed);
    }

    // A retry applies once; this context takes in what was committed. (The
    // row without a date is named: each run is as after Import All.)
    MaintenanceImporter::Stored stored =
        MaintenanceImporter::store(path, vehicle->id(), vehicle->mileageUnit(), store, nullptr, ImportFallbacks::store);
    EXPECT_TRUE(stored.stored);
    EXPECT_EQ(stored.result.imported, 4500);
    EXPECT_EQ(stored.result.skipped, 1);
    EXPECT_EQ(stored.result.notes.size(), 1);
    Vehicle *const same = vehicle;
    ctx().takeIn(stored.changes);
    EXPECT_EQ(ctx().fetch<Vehicle>(), std::vector<Vehicle *>{same});
    const auto events = vehicle->maintenanceEvents();
    ASSERT_EQ(events.size(), 4500u);
    EXPECT_EQ(events[4199]->mileage(), 4200);
    EXPECT_EQ(events[4199]->eventDescription(), u"Service 4200"_s);
    EXPECT_EQ(vehicle->updatedDate(), Clock::now());
    EXPECT_NE(vehicle->updatedDate(), stamped);
    EXPECT_EQ(storedRows("MaintenanceEvent"), 4500);
}

TEST_F(ImportTest, AFileIsReadBeforeTheStoreIsOpenedAndStoredOnlyInTheVehiclesOwnUnit)
{
    // Refused, or held back for a question, a file never opens the store:
    // a store that cannot be opened does not hide what is wrong with it.
    const QString notAStore = write(u"other.sqlite"_s, QByteArray(8192, 'x'));
    QString message;
    const auto refusal = [&](const QString &path, const QUuid &id, MileageUnit unit, const QString &store) {
        try {
            MaintenanceImporter::store(path, id, unit, store, nullptr, ImportFallbacks::ask);
        } catch (const MaintenanceImportError &e) {
            message = e.message();
            return std::make_optional(e.kind());
        }
        return std::optional<ImportError::Kind>();
    };
    const MileageUnit unit = vehicle->mileageUnit();
    EXPECT_EQ(refusal(write(u"bad.csv"_s, "when,what\n2024-01-01,x\n"), vehicle->id(), unit, notAStore),
              ImportError::Kind::missingHeader);
    const MaintenanceImporter::Stored held = MaintenanceImporter::store(
        write(u"held.csv"_s, "date,mileage,description\n2024-01-01,4200 km,Service\n"), vehicle->id(), unit,
        notAStore, nullptr, ImportFallbacks::ask);
    EXPECT_FALSE(held.stored);
    EXPECT_TRUE(held.result.needsAnswer());

    // Stored, it is: the store refuses, the vehicle is gone, or the file
    // was read in a unit the vehicle no longer has. Nothing is stored.
    const QString log = write(u"log.csv"_s, "date,mileage,description\n2024-01-01,4200,Service\n");
    EXPECT_EQ(refusal(log, vehicle->id(), unit, notAStore), ImportError::Kind::saveFailed);
    EXPECT_EQ(refusal(log, QUuid::createUuid(), unit, container->path()), ImportError::Kind::saveFailed);
    const MileageUnit other = unit == MileageUnit::miles ? MileageUnit::kilometers : MileageUnit::miles;
    EXPECT_EQ(refusal(log, vehicle->id(), other, container->path()), ImportError::Kind::saveFailed);
    EXPECT_EQ(message, u"The vehicle's mileage unit was changed while the file was read. Import it again."_s);
    EXPECT_EQ(storedRows("MaintenanceEvent"), 0);
    EXPECT_EQ(storeFile(log).result.imported, 1);
    EXPECT_EQ(vehicle->maintenanceEvents().front()->mileage(), 4200);
}

// A JSON entry whose words say total is named, and imported as it stands
// under Import All: such a file is no spreadsheet with a total row.
TEST_F(ImportTest, AJsonEntryThatReadsAsATotalIsTheUsersToImport)
{
    const QString path = write(u"log.json"_s, R"({"events":[{"date":"2024-01-01","cost":45},{"date":"2024-01-02","cost":60},
                                                 {"date":"2024-01-03","description":"Total","cost":105}]})");
    const MaintenanceImporter::Stored asked = storeFile(path, ImportFallbacks::ask);
    EXPECT_EQ(asked.result.notesAhead.toStringList(),
              QStringList{u"Event 3: description “Total” looks like a total of the rows above; it will be imported"_s});
    EXPECT_EQ(storeFile(path, ImportFallbacks::store).result.imported, 3);
}

TEST_F(ImportTest, ABadJsonFileAddsNothing)
{
    EXPECT_THROW(importFile(u"log.json"_s, R"({"events":[{"date":"2024-01-01","cost":1},{"date":"2024-01-02","cost":"x"}]})"),
                 MaintenanceImportError);
    EXPECT_TRUE(vehicle->maintenanceEvents().empty());
    EXPECT_FALSE(ctx().hasChanges());
    EXPECT_EQ(storedRows("MaintenanceEvent"), 0);
}

} // namespace
