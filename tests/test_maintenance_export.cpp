// Maintenance records out to files and back: the CSV export and its round
// trip, export file names, and the one-time backfill of jobs from parts.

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

// ---- CSV export -----------------------------------------------------------------------

TEST(MaintenanceExporter, ADescriptionThatRepeatsAJobIsShownOnce)
{
    // The two texts order their parts differently: pdfDetail puts the jobs first and joins them
    // with a middle dot, while the report line starts with the description. A description equal to
    // a job, ignoring letter case and outer spaces, is shown once; the PDF then keeps the job's
    // spelling and the report the description's own. In the third case only the repeated job is
    // dropped, so “Brake fluid change” still follows.
    const struct {
        QStringList jobs;
        QString description;
        QString pdf;
        QString report;
    } cases[] = {
        {{u"Interim service"_s}, u"Interim service"_s, u"Interim service"_s, u"Interim service"_s},
        {{u"Interim service"_s}, u" interim SERVICE "_s, u"Interim service"_s, u" interim SERVICE "_s},
        {{u"Interim service"_s, u"Brake fluid change"_s}, u"Interim service"_s,
         u"Interim service · Brake fluid change"_s, u"Interim service — Brake fluid change"_s},
        {{u"Interim service"_s}, u"Front pads"_s, u"Interim service — Front pads"_s,
         u"Front pads — Interim service"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        // The event belongs to no context, since both text functions need only the record itself.
        // Mileage, category and cost are filler, and just the jobs and the description vary.
        MaintenanceEvent e(localDay(2024, 1, 1), 0, MaintenanceCategory::engine, c.description, Decimal(), u"GBP"_s,
                           PerformedBy::diy);
        e.setJobs(c.jobs);
        EXPECT_EQ(MaintenanceExporter::pdfDetail(e), c.pdf);
        EXPECT_EQ(ReportText::maintenanceDescriptionLine(e), c.report);
    }
}

TEST_F(ImportTest, CsvExportWritesTheExactText)
{
    // Just after midnight in Rome is still the day before in UTC.
    const QDateTime rome(QDate(2024, 3, 5), QTime(0, 30), QTimeZone("Europe/Rome"));
    // Rome is one hour ahead of UTC in early March, so 00:30 on the 5th is 23:30 on the 4th and
    // the row has to say 2024-03-04. The day must not be read off the QDateTime in the zone it was
    // built with.
    auto *a = ctx().create<MaintenanceEvent>(rome, 12500, MaintenanceCategory::airConditioning,
                                             u"oil, filter"_s, *Decimal::parse("12.345"), u"GBP"_s,
                                             PerformedBy::garage);
    // The outer spaces are expected in the file as they stand: the export doesn't trim. Spaces
    // alone don't make a cell quoted either, whereas the comma in the description, the quotes in
    // the notes and the line break in record c do.
    a->setWorkshopName(u"  Kwik Fit  "_s);
    a->setNotes(u"said \"fine\""_s);
    a->setLaborHours(1.5);
    // Jobs share one cell, joined with a vertical bar. The parentheses in the second name need no
    // quoting.
    a->setJobs({u"AC regas"_s, u"Cabin air filter (pollen filter)"_s});
    // No jobs are set here, yet the jobs cell is expected to hold two: they come from the
    // description, which names two catalogue jobs separated by a semicolon. The description cell
    // keeps its full text as well. The negative mileage and cost are written unchanged, because
    // the export does not judge a record's values.
    auto *b = ctx().create<MaintenanceEvent>(localDay(2023, 12, 31), -3, MaintenanceCategory::engine,
                                             u"Oil filter replacement;Oil pump replacement"_s,
                                             *Decimal::parse("-12.345"), u"EUR"_s, PerformedBy::diy);
    // An empty status and, in record d, a missing one are both written as “completed”, while
    // “appointment” passes through.
    b->setStatusRawValue(u""_s);
    auto *c = ctx().create<MaintenanceEvent>(localDay(2024, 1, 2), 0, MaintenanceCategory::other,
                                             u"line one\nline two"_s, Decimal(40), u"GBP"_s, PerformedBy::garage);
    c->setStatusRawValue(u"appointment"_s);
    // 0.005 would become 0.01 or 0.00 if costs were written with two digits, so the row shows that
    // the amount is not rounded.
    auto *d = ctx().create<MaintenanceEvent>(localDay(2024, 1, 3), 1, MaintenanceCategory::tires, u""_s,
                                             *Decimal::parse("0.005"), u"GBP"_s, PerformedBy::diy);
    d->setStatusRawValue(std::nullopt);

    // An empty list still gives the header line with its line break.
    EXPECT_EQ(MaintenanceExporter::csv({}),
              u"date,mileage,category,status,jobs,description,cost,currency,performedBy,workshopName,laborHours,notes\n"_s);
    // Rows keep the order of the list passed in: the record of December 2023 stands second, after
    // the one of March 2024. Every row ends with a line break, the last one too.
    EXPECT_EQ(MaintenanceExporter::csv({a, b, c, d}),
              u"date,mileage,category,status,jobs,description,cost,currency,performedBy,workshopName,laborHours,notes\n"
              "2024-03-04,12500,air_conditioning,completed,AC regas|Cabin air filter (pollen filter),\"oil, filter\","
              "12.345,GBP,garage,  Kwik Fit  ,1.50,\"said \"\"fine\"\"\"\n"
              "2023-12-31,-3,engine,completed,Oil filter replacement|Oil pump replacement,"
              "Oil filter replacement;Oil pump replacement,-12.345,EUR,diy,,0.00,\n"
              "2024-01-02,0,other,appointment,,\"line one\nline two\",40,GBP,garage,,0.00,\n"
              "2024-01-03,1,tires,completed,,,0.005,GBP,diy,,0.00,\n"_s);
}

// Each text holds something that breaks a naive split: commas, doubled quotes, a bare line feed in
// the description and a CR LF pair in the notes. The pair must come back as two characters, so
// neither side may normalise line ends inside a quoted cell.
TEST_F(ImportTest, ExportedCsvImportsBack)
{
    // Records of no context, as an export's snapshot holds them.
    MaintenanceEvent first(localDay(2024, 3, 5), 12500, MaintenanceCategory::brakes,
                           u"Pads, discs and \"shims\"\nchecked, ok"_s, *Decimal::parse("249.99"), u"EUR"_s,
                           PerformedBy::garage);
    MaintenanceEvent *a = &first;
    a->setJobs({u"Front brake pads replacement"_s, u"Front brake discs replacement"_s});
    a->setWorkshopName(u"Smith, Jones & \"Co\""_s);
    a->setLaborHours(2.25);
    a->setNotes(u"Next time:\r\nrear, too"_s);
    MaintenanceEvent other(localDay(2024, 4, 1), 13000, MaintenanceCategory::engine, u"MOT booked"_s, Decimal(0),
                           u"GBP"_s, PerformedBy::diy);
    MaintenanceEvent *b = &other;
    b->setStatusRawValue(u"appointment"_s);
    const std::vector<MaintenanceEvent *> originals{a, b};
    // The importer takes bytes, so the text is encoded here just as a saved file would be.
    const QByteArray file = MaintenanceExporter::csv(originals).toUtf8();

    const auto r = importFile(u"export.csv"_s, file);
    EXPECT_EQ(r.imported, 2);
    EXPECT_EQ(r.skipped, 0);
    const auto events = vehicle->maintenanceEvents();
    // The loop below indexes both lists up to 2, so a wrong count has to stop the test here.
    ASSERT_EQ(events.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const MaintenanceEvent *o = originals[std::size_t(i)];
        const MaintenanceEvent *e = events[std::size_t(i)];
        SCOPED_TRACE(i);
        // The file holds only the day. Full equality works because both originals start at
        // localDay, the same start of day the import gives a date it reads.
        EXPECT_EQ(e->date(), o->date());
        EXPECT_EQ(e->mileage(), o->mileage());
        EXPECT_EQ(e->category(), o->category());
        EXPECT_EQ(e->status(), o->status());
        EXPECT_EQ(e->jobs(), o->jobs());
        EXPECT_EQ(e->eventDescription(), o->eventDescription());
        EXPECT_EQ(e->cost(), o->cost());
        EXPECT_EQ(e->currency(), o->currency());
        EXPECT_EQ(e->performedBy(), o->performedBy());
        EXPECT_EQ(e->workshopName(), o->workshopName());
        EXPECT_EQ(e->laborHours(), o->laborHours());
        EXPECT_EQ(e->notes(), o->notes());
    }
}

TEST_F(ImportTest, EveryRecordTheEditorSavesComesBackFromTheCsvExportOrTheExportNamesIt)
{
    // Records saved as the editor saves them, the log exported as the
    // maintenance tab exports it, and the file stored into a vehicle without
    // records as the tab imports it.
    const auto addItem = [&](const QString &name, const char *price, InventoryUnit unit) {
        // The price is passed as text and parsed to a Decimal, so that an amount such as 0.004 is
        // exact and not a rounded double.
        auto *item = ctx().create<InventoryItem>(name, u""_s, u""_s, InventoryCategory::parts, 20, unit,
                                                 *Decimal::parse(price), u"GBP"_s, localDay(2024, 1, 1), u""_s,
                                                 u""_s, 0, 0);
        vehicle->appendInventoryItem(item);
        return item;
    };
    InventoryItem *filter = addItem(u"Oil filter"_s, "8.50", InventoryUnit::piece);
    InventoryItem *oil = addItem(u"Engine oil"_s, "9.00", InventoryUnit::liter);
    // One washer at 0.004 gives a parts total that rounds to nothing as a cost. It is the item for
    // the case where adding the total still leaves the record without one.
    InventoryItem *washer = addItem(u"Sump washer"_s, "0.004", InventoryUnit::piece);
    ctx().save();

    // The first three cases have a job, a description or a cost that the file can carry. The last
    // three have only parts, which CSV does not carry, so their rows read back as empty records
    // and the export has to name them. The reason also counts the parts that are lost.
    const struct {
        const char *name;
        QStringList jobs;
        QString description;
        const char *cost;
        std::vector<std::pair<InventoryItem *, double>> parts;
        bool addPartsTotalToCost;
        QString namedAs; // the export's line for it; empty: it comes back
    } cases[] = {
        {"jobs, description and cost", {u"Oil change"_s}, u"Full service"_s, "120.50", {}, false, {}},
        {"jobs and parts", {u"Oil filter replacement"_s}, {}, "0", {{filter, 1}, {oil, 4.5}}, false, {}},
        {"description and parts, their total as the cost", {}, u"Top-up"_s, "0", {{oil, 1}}, true, {}},
        {"parts only", {}, {}, "0", {{filter, 1}, {oil, 4.5}}, false,
         u"2024-03-04, 40300 mi: no job, description or cost (its 2 parts are not in the file)"_s},
        {"parts only, and spaces for a description", {}, u"  "_s, "0", {{filter, 1}}, false,
         u"2024-03-05, 40400 mi: no job, description or cost (its part is not in the file)"_s},
        {"parts whose total as the cost rounds to nothing", {}, {}, "0", {{washer, 1}}, true,
         u"2024-03-06, 40500 mi: no job, description or cost (its part is not in the file)"_s},
    };
    // Each case lands in exactly one of the two lists: three records are expected to come back and
    // three lines to be named. Both lists keep the order of the cases, which the later comparisons
    // by index and by joined text rely on.
    QStringList named;
    std::vector<MaintenanceEvent *> carried;
    int day = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MaintenanceRecordDraft d = MaintenanceRecordDraft::forNewRecord(*vehicle, u"GBP"_s);
        // Day and mileage are tied to the case's position, and the expected lines spell them out.
        // The fourth case is 2024-03-04 with 40000 + 100 * 3 = 40300, so inserting or moving a
        // case means correcting the texts in namedAs.
        d.date = localDay(2024, 3, day);
        d.mileage = 40000 + 100 * (day - 1);
        d.appendJobs(c.jobs);
        d.description = c.description;
        d.cost = *Decimal::parse(c.cost);
        for (const auto &[item, quantity] : c.parts) {
            d.attach(item);
            // attach() stages a usage at the end of the list, so back() is the one just added and
            // its quantity can be replaced, for example by 4.5 for the oil.
            d.stagedUsages.back().quantity = quantity;
        }
        // This has to follow the loop, since the total is taken over the staged parts and their
        // quantities. One oil at 9.00 gives the Top-up record a cost, while the washer's total
        // leaves it at nothing.
        if (c.addPartsTotalToCost)
            d.addPartsTotalToCost();
        // The draft must pass the editor's own check, or the case would show nothing about records
        // the editor can really save.
        ASSERT_FALSE(d.problem()) << "the editor saves it";
        MaintenanceEvent *saved = MaintenanceRecordService::save(ctx(), *vehicle, nullptr, d);
        ASSERT_EQ(saved->usages().size(), c.parts.size());
        if (c.namedAs.isEmpty())
            carried.push_back(saved);
        else
            named.append(c.namedAs);
        ++day;
    }

    const auto exportOf = [&](const std::vector<MaintenanceEvent *> &events) {
        return MaintenanceExporter::csvFile(events, *vehicle);
    };
    // A log whose every record comes back: the export says nothing.
    const MaintenanceExporter::CsvFile whole = exportOf(carried);
    // An empty headline and empty details mean there is nothing to tell the user. The file's text
    // is still the plain csv() output.
    EXPECT_EQ(whole.headline, QString());
    EXPECT_EQ(whole.details, QString());
    EXPECT_EQ(whole.text, MaintenanceExporter::csv(carried));

    // The vehicle now holds all six records, so the same export has to name three. The names go
    // only into the headline and details and never into the file's text.
    const MaintenanceExporter::CsvFile file = exportOf(vehicle->maintenanceEvents());
    EXPECT_EQ(file.text, MaintenanceExporter::csv(vehicle->maintenanceEvents())) << "the format is unchanged";
    EXPECT_EQ(file.headline, u"An import of this file would leave out 3 of its 6 events"_s);
    EXPECT_EQ(file.details, named.join(u'\n'));

    // The import needs a vehicle without records so that the stored rows can be compared by index.
    // It is saved first because store() opens the store by its path and looks the vehicle up by
    // id.
    Vehicle *empty = ctx().create<Vehicle>(u"Acme"_s, u"Other"_s, u""_s, 2020, u""_s, 1200, u""_s, u""_s,
                                           Transmission::manual, u""_s, FuelType::petrol, 0, MileageUnit::miles,
                                           localDay(2020, 1, 1), 0, Decimal(0), u"GBP"_s);
    ctx().save();
    // The rows it named are named again before anything is stored, and left
    // out whatever the answer.
    const QString exported = write(u"export.csv"_s, file.text.toUtf8());
    // Under ask the named rows hold the whole file back, including the three good ones. As no
    // answer could bring the named rows in, the result is expected to report “others” as the
    // answers that apply.
    const MaintenanceImporter::Stored asked =
        MaintenanceImporter::store(exported, empty->id(), MileageUnit::miles, container->path(), nullptr,
                                   ImportFallbacks::ask);
    EXPECT_FALSE(asked.stored);
    EXPECT_EQ(asked.result.namedRows, named.size());
    EXPECT_EQ(asked.result.answers(), ImportAnswers::others);
    const MaintenanceImporter::Stored stored = MaintenanceImporter::store(
        exported, empty->id(), MileageUnit::miles, container->path(), nullptr, ImportFallbacks::leaveOut);
    // store() writes through a connection of its own, so this context does not see the new rows
    // until it takes in the returned changes. Without this step the list read below would not show
    // them.
    ctx().takeIn(stored.changes);
    EXPECT_TRUE(stored.stored);
    EXPECT_EQ(stored.result.imported, int(carried.size()));
    EXPECT_EQ(stored.result.skipped, named.size()) << "what the export named, and nothing else";
    const auto back = empty->maintenanceEvents();
    ASSERT_EQ(back.size(), carried.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        const MaintenanceEvent *o = carried[i];
        const MaintenanceEvent *e = back[i];
        SCOPED_TRACE(o->eventDescription().toStdString());
        EXPECT_EQ(e->date(), o->date());
        EXPECT_EQ(e->mileage(), o->mileage());
        EXPECT_EQ(e->category(), o->category());
        EXPECT_EQ(e->status(), o->status());
        // The jobs cell can be filled from a description that names catalogue jobs, so the list
        // read back is held against effectiveJobs() and not against the jobs stored on the
        // original.
        EXPECT_EQ(e->jobs(), o->effectiveJobs());
        EXPECT_EQ(e->eventDescription(), o->eventDescription());
        EXPECT_EQ(e->cost(), o->cost());
        EXPECT_EQ(e->currency(), o->currency());
        EXPECT_EQ(e->performedBy(), o->performedBy());
        EXPECT_EQ(e->workshopName(), o->workshopName());
        EXPECT_EQ(e->laborHours(), o->laborHours());
        EXPECT_EQ(e->notes(), o->notes());
        EXPECT_TRUE(e->usages().empty()) << "CSV carries no parts";
    }
}

TEST_F(ImportTest, TheCsvExportKeepsAmountsAndHoursExactlyOrNamesWhatAnImportWouldChange)
{
    // One record per case, exported alone and then in one log. A record
    // either comes back from the file field by field, or the export's alert
    // names it with every field that would change.
    const struct {
        const char *name;
        std::function<void(MaintenanceEvent &)> set;
        QString costCell, hoursCell; // as the file writes them
        QString named;               // the alert's reasons; empty: it comes back
    } cases[] = {
        {"an ordinary amount", [](MaintenanceEvent &e) { e.setCost(*Decimal::parse("45.00")); }, u"45"_s, u"0.00"_s, {}},
        {"dinars have three minor digits",
         [](MaintenanceEvent &e) {
             e.setCost(*Decimal::parse("12.345"));
             e.setCurrency(u"BHD"_s);
         },
         u"12.345"_s, u"0.00"_s, {}},
        {"a tenth of a cent is still an amount",
         [](MaintenanceEvent &e) {
             // With the description cleared and no jobs set, the cost is all this record has. If
             // 0.001 were rounded to zero on the way, the import would leave the whole record out.
             e.setEventDescription({});
             e.setCost(*Decimal::parse("0.001"));
         },
         u"0.001"_s, u"0.00"_s, {}},
        {"labour hours with a third decimal", [](MaintenanceEvent &e) { e.setLaborHours(1.255); }, u"10"_s, u"1.255"_s, {}},
        {"labour hours that are no short decimal", [](MaintenanceEvent &e) { e.setLaborHours(0.1 + 0.2); }, u"10"_s,
         u"0.30000000000000004"_s, {}},
        {"ordinary labour hours", [](MaintenanceEvent &e) { e.setLaborHours(1.5); }, u"10"_s, u"1.50"_s, {}},
        {"a job holding the separators",
         [](MaintenanceEvent &e) { e.setJobs({u"Brake; pads"_s, u"Oil change"_s, u"Wash|wax|polish"_s}); }, u"10"_s,
         u"0.00"_s,
         u"the job “Brake; pads” would be read as 2 jobs; the job “Wash|wax|polish” would be read as 3 jobs"_s},
        {"a job of separators alone", [](MaintenanceEvent &e) { e.setJobs({u"Oil change"_s, u" ; "_s}); }, u"10"_s,
         u"0.00"_s, u"the job “ ; ” would be left out"_s},
        {"a job with spaces at its ends", [](MaintenanceEvent &e) { e.setJobs({u" Oil change"_s}); }, u"10"_s,
         u"0.00"_s, u"the job “ Oil change” would lose the spaces at either end"_s},
        {"texts with spaces and line breaks at their ends",
         [](MaintenanceEvent &e) {
             // The alert shows the trailing line break as a space inside the quotation marks, and
             // words the loss as “spaces and line breaks”. The tab before the notes below counts
             // as a space. Three changed fields of one record share one line, separated by
             // semicolons.
             e.setEventDescription(u"Top-up\n"_s);
             e.setWorkshopName(u"  Kwik Fit "_s);
             e.setNotes(u"\tchecked"_s);
         },
         u"10"_s, u"0.00"_s,
         u"the additional description “Top-up ” would lose the spaces and line breaks at either end; "
         "the workshop “  Kwik Fit ” would lose the spaces at either end; "
         "the notes “\tchecked” would lose the spaces at either end"_s},
        {"a description naming catalogue jobs",
         [](MaintenanceEvent &e) { e.setEventDescription(u"Oil change;Oil filter replacement"_s); }, u"10"_s,
         u"0.00"_s,
         u"the additional description “Oil change;Oil filter replacement” would also be read as the jobs "
         "“Oil change”, “Oil filter replacement”"_s},
    };

    // This vector owns the records, while log holds plain pointers to them in the same order for
    // the export of the whole log. The objects stay where they are when the vector grows, so the
    // pointers remain valid.
    std::vector<std::unique_ptr<MaintenanceEvent>> records;
    std::vector<MaintenanceEvent *> log;
    QStringList named;
    int day = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The defaults explain most of the expected cells: a cost of 10 is written “10” and labour
        // hours never set are written “0.00”. A case changes only what it is about.
        auto record = std::make_unique<MaintenanceEvent>(localDay(2024, 3, day), 40000 + day, MaintenanceCategory::other,
                                                         u"Service"_s, Decimal(10), u"GBP"_s, PerformedBy::diy);
        c.set(*record);
        const MaintenanceExporter::CsvFile file = MaintenanceExporter::csvFile({record.get()}, *vehicle);
        // Reading the file back to raw cells undoes just the quoting, so the checks see the text
        // of a cell before it is interpreted as a number.
        const CsvTable table = CsvReader::read(file.text.toUtf8());
        ASSERT_EQ(table.rows.size(), 1u);
        // Columns count from 0 in the header's order: cost is 6 and laborHours is 10. Both indexes
        // must follow a change of the columns.
        EXPECT_EQ(table.rows[0][6], c.costCell);
        EXPECT_EQ(table.rows[0][10], c.hoursCell);
        // The day is padded to two digits, so the seventh case begins “2024-03-07, 40007 mi: ”.
        // The reasons are appended after arg() has run, so no text in them can be taken for a
        // placeholder.
        const QString line = u"2024-03-%1, %2 mi: "_s.arg(day, 2, 10, QLatin1Char('0')).arg(40000 + day) + c.named;
        if (c.named.isEmpty()) {
            EXPECT_EQ(file.headline, QString());
            EXPECT_EQ(file.details, QString());
            // The file reads back to the same record, as an import reads it.
            const auto back = readCsv(file.text.toUtf8());
            ASSERT_EQ(back.records.size(), 1u);
            const MaintenanceEvent &e = *back.records[0];
            EXPECT_EQ(e.cost(), record->cost());
            EXPECT_EQ(e.currency(), record->currency());
            EXPECT_EQ(e.laborHours(), record->laborHours());
            EXPECT_EQ(e.jobs(), record->jobs());
            EXPECT_EQ(e.eventDescription(), record->eventDescription());
        } else {
            EXPECT_EQ(file.headline, u"An import of this file would change 1 of its 1 event"_s);
            EXPECT_EQ(file.details, line);
            named.append(line);
        }
        // The pointer is taken before the move on the next line, after which record.get() would be
        // null.
        log.push_back(record.get());
        records.push_back(std::move(record));
        ++day;
    }

    // The whole log, and a record the import leaves out among them.
    MaintenanceEvent empty(localDay(2024, 4, 1), 41000, MaintenanceCategory::other, u""_s, Decimal(0), u"GBP"_s,
                           PerformedBy::diy);
    // The empty record stands second in the log, ahead of the first one the alert names, so its
    // line leads the details although its date is the latest.
    log.insert(log.begin() + 1, &empty);
    named.insert(0, u"2024-04-01, 41000 mi: no job, description or cost"_s);
    const MaintenanceExporter::CsvFile file = MaintenanceExporter::csvFile(log, *vehicle);
    // The named list holds six lines by now: the empty record and five changed ones. Less one, the
    // headline reads “leave out 1 and change 5 of its 12 events”.
    EXPECT_EQ(file.headline, u"An import of this file would leave out 1 and change %1 of its %2 events"_s
                                 .arg(named.size() - 1)
                                 .arg(log.size()));
    EXPECT_EQ(file.details, named.join(u'\n'));
}

TEST_F(ImportTest, ProposedFileNamesStayInTheirFolder)
{
    // 23:30 UTC on the 5th is 00:30 on the 6th in Rome, so the expected 20240306 shows that the
    // name takes the day in the Clock's zone.
    Clock::setNow(QDateTime(QDate(2024, 3, 5), QTime(23, 30), Qt::UTC));
    Clock::setTimeZone(QTimeZone("Europe/Rome")); // already the 6th there
    // Make and model are put in small letters and joined with a dash, and each unsuitable
    // character becomes a dash of its own, without runs being merged. Dots at the very start are
    // dropped. So “../..” first loses two dots, then its slash turns into a dash, leaving “-..”,
    // which no longer holds a path separator.
    const struct {
        QString make, model, ext, expected;
    } cases[] = {
        {u"Acme"_s, u"Road Star"_s, u"csv"_s, u"acme-road-star-maintenance-20240306.csv"_s},
        {u""_s, u""_s, u"pdf"_s, u"--maintenance-20240306.pdf"_s},
        {u"../.."_s, u"etc/passwd"_s, u"csv"_s, u"-..-etc-passwd-maintenance-20240306.csv"_s},
        {u".hidden"_s, u"a\\b\tc\x01"_s, u"csv"_s, u"hidden-a-b-c--maintenance-20240306.csv"_s},
        {u"Mercedes<Benz>"_s, u"A:Class \"W176\" | 180? *"_s, u"csv"_s,
         u"mercedes-benz--a-class--w176----180----maintenance-20240306.csv"_s},
    };
    for (const auto &c : cases) {
        vehicle->setMake(c.make);
        vehicle->setModel(c.model);
        EXPECT_EQ(MaintenanceExporter::defaultExportName(*vehicle, c.ext), c.expected);
    }

    // Names too long for the file system are cut in the make and model, never
    // inside a character, and keep their date and extension.
    for (const QString &longPart : {QString(300, u'x'), QString(130, u'ü'),
                                    QString::fromUtf8("🚗").repeated(80)}) {
        // The three texts are 300, 260 and 320 bytes in UTF-8, with one, two and four bytes a
        // character, so a limit counted in characters would let the second one through.
        vehicle->setMake(longPart);
        vehicle->setModel(u"Model"_s);
        const QString name = MaintenanceExporter::defaultExportName(*vehicle, u"pdf"_s);
        EXPECT_LE(name.toUtf8().size(), 255);
        // The lower bound keeps the cut from taking far more than it has to. The date and
        // extension part is 25 bytes, which leaves up to 230 for make and model, and whole
        // characters of four bytes can waste no more than three of them.
        EXPECT_GT(name.toUtf8().size(), 240);
        EXPECT_TRUE(name.endsWith(u"-maintenance-20240306.pdf"_s)) << name.toStdString();
        // A cut through a surrogate pair would leave half a character that UTF-8 cannot carry, so
        // the round trip would give a different text.
        EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name) << "no character was split";
    }
}

// ---- Backfill --------------------------------------------------------------------------

class BackfillTest : public MaintenanceFileTest {
protected:
    void SetUp() override
    {
        MaintenanceFileTest::SetUp();
        // The tests count on beginning without a marker, so the defaults are a file of this
        // fixture's own and not the user's.
        defaults = std::make_unique<DefaultsStore>(dir.filePath(u"defaults.json"_s));
    }
    InventoryItem *item(const QString &name)
    {
        auto *i = ctx().create<InventoryItem>(name, u""_s, u""_s, InventoryCategory::parts, 5, InventoryUnit::piece,
                                              Decimal(1), u"GBP"_s, Clock::now(), u""_s, u""_s, 0, 0);
        vehicle->appendInventoryItem(i);
        return i;
    }
    // The default category, fluids, is one that none of the parts used here infers, so a category
    // changed by the backfill can be told from one left alone. A part listed twice gives two
    // usages.
    MaintenanceEvent *record(const QString &description, const std::vector<InventoryItem *> &parts,
                             MaintenanceCategory category = MaintenanceCategory::fluids)
    {
        auto *e = ctx().create<MaintenanceEvent>(Clock::now(), 100, category, description, Decimal(0), u"GBP"_s,
                                                 PerformedBy::diy);
        vehicle->appendMaintenanceEvent(e);
        for (InventoryItem *part : parts) { // nullptr: a usage whose item is gone
            auto *u = ctx().create<InventoryUsage>(Clock::now(), 1, 100, u""_s);
            if (part)
                u->setItem(part);
            u->setMaintenanceEvent(e);
        }
        return e;
    }
    // Expected jobs and categories are asked of the catalogue itself, with the same item category
    // that item() sets, so the tests do not repeat its lists of jobs.
    static MaintenanceInference infer(const QString &name)
    {
        return MaintenanceJobCatalog::inferMaintenance(name, u""_s, InventoryCategory::parts);
    }
    std::optional<qint64> marker() const { return defaults->integer(MaintenanceBackfill::markerKey()); }

    std::unique_ptr<DefaultsStore> defaults;
};

TEST_F(BackfillTest, InfersJobsAndTheMostFrequentCategoryFromParts)
{
    const QString brakeA = u"Brake fluid DOT 4"_s, brakeB = u"Brake shoe set"_s, engine = u"Oil filter"_s;
    // These checks pin what the scenario rests on. If the catalogue changes its mind about a name,
    // the test stops here and not at a puzzling count further down.
    ASSERT_EQ(infer(brakeA).category, MaintenanceCategory::brakes);
    ASSERT_EQ(infer(brakeB).category, MaintenanceCategory::brakes);
    ASSERT_EQ(infer(engine).category, MaintenanceCategory::engine);
    ASSERT_EQ(infer(u"Widget"_s).category, MaintenanceCategory::engine); // parts fall back on engine
    const MaintenanceInference otherPart =
        MaintenanceJobCatalog::inferMaintenance(u"Widget"_s, u""_s, InventoryCategory::other);
    ASSERT_EQ(otherPart.category, MaintenanceCategory::other);
    auto *otherItem = item(u"Widget"_s);
    // item() makes every item a part, and a part with an unknown name falls back on engine. Only
    // with the category changed does “Widget” infer other.
    otherItem->setCategory(InventoryCategory::other);

    InventoryItem *a = item(brakeA), *b = item(brakeB), *c = item(engine);
    // A description of nothing but white space counts as empty. Engine is met first but has one
    // usage against three for brakes, so the more frequent category has to win over the earlier
    // one.
    auto *mixed = record(u" \n\t "_s, {c, a, b, a});
    auto *tie = record(u""_s, {c, a});
    // A description of its own is enough to leave the record untouched, even though its part would
    // infer brakes.
    auto *withText = record(u"Did it myself"_s, {a});
    auto *noParts = record(u""_s, {});
    noParts->setJobs({u"Kept"_s});
    // Unlike a record without usages, which keeps its jobs, one whose usages have all lost their
    // item gets its jobs worked out anew. Nothing can be inferred, so “Stale” goes, and the
    // category stays as it was.
    auto *lostItems = record(u""_s, {nullptr, nullptr}, MaintenanceCategory::cooling);
    lostItems->setJobs({u"Stale"_s});
    // The inferred category is other for both usages, which does not replace the cooling already
    // set, though the inferred jobs are still taken.
    auto *allOther = record(u""_s, {otherItem, otherItem}, MaintenanceCategory::cooling);
    ctx().save();

    MaintenanceBackfill::run(ctx(), *defaults);
    // run() saves its own changes; the caller has nothing left to save.
    EXPECT_FALSE(ctx().hasChanges());
    EXPECT_EQ(marker(), 2);

    // The expected list follows the order in which the parts are first met in the mixed record,
    // engine, then brakeA, then brakeB, with a job several parts share kept once.
    QStringList union_;
    for (const QString &name : {engine, brakeA, brakeB})
        for (const QString &job : infer(name).jobs)
            if (!union_.contains(job))
                union_.append(job);
    EXPECT_EQ(mixed->jobs(), union_);
    EXPECT_EQ(mixed->category(), MaintenanceCategory::brakes);
    EXPECT_EQ(tie->category(), MaintenanceCategory::engine); // a tie goes to the category met first
    EXPECT_EQ(withText->category(), MaintenanceCategory::fluids);
    EXPECT_TRUE(withText->jobs().isEmpty());
    EXPECT_EQ(noParts->jobs(), QStringList{u"Kept"_s});
    EXPECT_EQ(allOther->category(), MaintenanceCategory::cooling);
    EXPECT_EQ(allOther->jobs(), otherPart.jobs);
    EXPECT_TRUE(lostItems->jobs().isEmpty()); // usages without an item
    EXPECT_EQ(lostItems->category(), MaintenanceCategory::cooling);
}

TEST_F(BackfillTest, TheMarkerDecidesWhetherItRuns)
{
    auto *part = item(u"Oil filter"_s);
    // The backfill runs when the marker is missing or below 2, negative values included. From 2
    // upwards it is skipped, so 7 counts as done.
    const std::pair<std::optional<qint64>, bool> cases[] = {
        {std::nullopt, true}, {0, true}, {1, true}, {-4, true}, {2, false}, {7, false},
    };
    for (const auto &[stored, runs] : cases) {
        SCOPED_TRACE(stored ? *stored : -999);
        // Each pass needs a fresh record, because a run fills in the jobs and category. It is
        // deleted at the end so that the next pass starts with its own record alone.
        auto *e = record(u""_s, {part});
        ctx().save();
        if (stored)
            defaults->setInteger(MaintenanceBackfill::markerKey(), *stored);
        else
            defaults->remove(MaintenanceBackfill::markerKey());
        MaintenanceBackfill::run(ctx(), *defaults);
        EXPECT_EQ(e->category() == MaintenanceCategory::engine, runs);
        // A skipped run must not touch the marker: 7 stays 7 and is not set back to 2.
        EXPECT_EQ(marker(), runs ? std::optional<qint64>(2) : stored);
        ctx().deleteCascading(e);
        ctx().save();
    }
}

TEST_F(BackfillTest, AtStartTheRepairRunsOffTheCallingThreadThenTheContextTakesItIn)
{
    auto *e = record(u""_s, {item(u"Oil filter"_s)});
    ctx().save();
    bool done = false;
    // The callback can reach this thread only once its event loop turns, so the two checks that
    // follow hold however fast the work is done. The context still shows the old record until
    // then.
    MaintenanceBackfill::start(ctx(), *defaults, [&] { done = true; });
    EXPECT_FALSE(done) << "the caller's thread goes on at once";
    EXPECT_TRUE(e->jobs().isEmpty());
    // qWaitFor processes events while it waits, which lets the result be delivered here. It gives
    // up after ten seconds, and the checks below make no sense without the result.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10'000));
    EXPECT_EQ(e->category(), MaintenanceCategory::engine);
    EXPECT_FALSE(e->jobs().isEmpty());
    EXPECT_FALSE(ctx().hasChanges());
    EXPECT_EQ(marker(), 2);

    // Once marked, a later start is done at once.
    done = false;
    // There is no wait this time: the callback has to have run before start() returns.
    MaintenanceBackfill::start(ctx(), *defaults, [&] { done = true; });
    EXPECT_TRUE(done);
}

TEST_F(BackfillTest, AFailedSaveLeavesTheMarkerForTheNextStart)
{
    auto *e = record(u""_s, {item(u"Oil filter"_s)});
    ctx().save();
    // Updates of maintenance records are refused on every connection, so the failure is met
    // whichever one the backfill writes through. It lasts until allow() is called.
    test::WriteFailure refuse(test::WriteFailure::EveryConnection{}, *container, "MaintenanceEvent", "UPDATE");
    // The failed save does not throw out of run(). It leaves no marker, and the record in the
    // context has to keep its old category and jobs and not show values that were never stored.
    MaintenanceBackfill::run(ctx(), *defaults);
    EXPECT_EQ(marker(), std::nullopt);
    EXPECT_EQ(e->category(), MaintenanceCategory::fluids);
    EXPECT_TRUE(e->jobs().isEmpty());

    refuse.allow();
    MaintenanceBackfill::run(ctx(), *defaults);
    EXPECT_EQ(marker(), 2);
    EXPECT_EQ(e->category(), MaintenanceCategory::engine);

    // An empty store still saves and marks.
    QTemporaryDir other;
    // The directory is declared before the container, so it is destroyed after it and its files
    // are removed only once the store is closed. The marker is set even with no record to repair,
    // which spares later starts the work.
    auto empty = ModelContainer::open(other.filePath(u"s.sqlite"_s));
    DefaultsStore fresh(other.filePath(u"d.json"_s));
    MaintenanceBackfill::run(empty->mainContext(), fresh);
    EXPECT_EQ(fresh.integer(MaintenanceBackfill::markerKey()), 2);
}

} // namespace
