/*
 * Turns maintenance records into CSV text or a PDF table and, for the CSV, works out what a later
 * import would drop or alter. An export enters through writeStored(), which opens its own read
 * connection, finds the vehicle, filters its records, passes them to csvFile() or pdf(), and
 * writes the finished bytes in one go after the connection has closed. csvFile() builds the text
 * with csv(), reads it back through the importer and walks originals and results side by side.
 * pdf() lets PdfTable drive renderLog(), which prepares all row texts before it draws the table.
 * The loops over records call stopIfGivenUp() so that a cancelled export ends early.
 */
#include "Services/Maintenance/MaintenanceExporter.h"

#include "Services/Common/FileNames.h"

#include "Services/Common/DisplayFormat.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Models/StoreReadConnection.h"
#include "Models/UserError.h"
#include "Platform/Clock.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Common/TextRules.h"
#include "Services/Interchange/CsvWriter.h"
#include "Services/Interchange/FileOutput.h"
#include "Services/Interchange/ImportNotes.h"
#include "Services/Interchange/PdfTable.h"
#include "Services/Maintenance/MaintenanceImporter.h"
#include "Services/Maintenance/MaintenanceLog.h"

#include <QPainter>
#include <QPdfWriter>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>

namespace dulvo {

// ---- CSV ------------------------------------------------------------------------

namespace {

// Made on a worker over a read connection that a Stop gives up (the
// maintenance tab's export): stops every so many records once it is.
void stopIfGivenUp(std::size_t at)
{
    // Index 0 passes the test below too, so an export that was already given up stops before its
    // first record; after that the looks come at 256, 512 and so on.
    constexpr std::size_t kRecordsBetweenLooks = 256;
    if (at % kRecordsBetweenLooks == 0)
        StoreReadConnection::stopIfGivenUp();
}

// yyyy-MM-dd of the record's local calendar day: the day the user sees it on.
QString localDayText(const MaintenanceEvent &e)
{
    // From the kept zone's table: no date-time is made per record.
    const QDate d = Clock::localDate(e.moment(MaintenanceEvent::F_date).value_or(0));
    // The widths 4, 2 and 2 keep leading zeros, as in 2024-03-05. changesOf() compares days
    // through this same text, so a change of format here reaches the report as well as the file.
    return formatInteger(d.year(), 4) + QLatin1Char('-') + formatInteger(d.month(), 2)
           + QLatin1Char('-') + formatInteger(d.day(), 2);
}

// The labour hours as the shortest text that reads back as the same number,
// with at least two decimals ("1.50", "1.255"); empty for no number.
QString hoursText(double hours)
{
    // Working from the decimal form lets the digits be counted as text below. A value that has
    // none, such as NaN, leaves the cell empty.
    const std::optional<Decimal> exact = Decimal::fromDouble(hours);
    if (!exact)
        return {};
    const std::string plain = exact->toStdString();
    const std::size_t point = plain.find('.');
    // Counts the digits after the point: "1.5" has its point at 1 and a size of 3, so 3 - 1 - 1 =
    // 1 place and it becomes "1.50"; "1.255" has 3 places and is kept as it stands, since two
    // decimals would lose a digit; "2" has no point, counts as 0 and becomes "2.00".
    const std::size_t places = point == std::string::npos ? 0 : plain.size() - point - 1;
    return QString::fromStdString(places <= 2 ? exact->toFixedString(2) : plain);
}

} // namespace

// Writes the records in the order given, one row each. csvFile() relies on that: it matches the
// importer's row positions to indexes in `events`, so skipping or reordering a record here would
// pair records with the wrong lines.
QString MaintenanceExporter::csv(const std::vector<MaintenanceEvent *> &events)
{
    CsvWriter out;
    // These titles and the `fields` array in the loop are matched by position alone. A new column
    // has to be put at the same place in both, and the array's size raised with it.
    out.writeRow({QStringLiteral("date"), QStringLiteral("mileage"), QStringLiteral("category"),
                  QStringLiteral("status"), QStringLiteral("jobs"), QStringLiteral("description"),
                  QStringLiteral("cost"), QStringLiteral("currency"), QStringLiteral("performedBy"),
                  QStringLiteral("workshopName"), QStringLiteral("laborHours"), QStringLiteral("notes")});
    out.reserve(qsizetype(events.size()), 160);
    for (std::size_t at = 0; at < events.size(); ++at) {
        stopIfGivenUp(at);
        const MaintenanceEvent *e = events[at];
        // The jobs cell takes effectiveJobs(), not the stored jobs(), so it can hold jobs for a
        // record that stores none; jobChanges() reports that case. Jobs are joined with "|", which
        // the import cuts at, so a job whose own name holds that sign comes back in pieces.
        const std::array<QString, 12> fields = {
            localDayText(*e),
            formatInteger(e->mileage()),
            rawValue(e->category()),
            e->status() == MaintenanceEventStatus::appointment ? QStringLiteral("appointment")
                                                                : QStringLiteral("completed"),
            e->effectiveJobs().join(QLatin1Char('|')),
            e->eventDescription(),
            e->cost().toString(), // every stored digit: 12.345 dinars stay 12.345
            e->currency(),
            rawValue(e->performedBy()),
            e->workshopName(),
            hoursText(e->laborHours()),
            e->notes(),
        };
        out.writeRow(fields);
    }
    return out.take();
}

namespace {

// A record's text as an alert line quotes it: on one line, and cut short.
QString shownText(const QString &text)
{
    // Taking one character more than the limit is enough to tell whether the text is too long,
    // without copying a long note whole. A text of 40 characters stays as it is; one of 60 gives
    // 41 here, is cut to 39 and gets the ellipsis, 40 in all.
    constexpr qsizetype kLongest = 40;
    QString t = text.left(kLongest + 1);
    t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (t.size() > kLongest) {
        qsizetype cut = kLongest - 1;
        // QString counts UTF-16 units, so the cut could fall inside a surrogate pair. If the last
        // unit kept is the first half of one, it is dropped too, and 38 units remain before the
        // ellipsis.
        if (t.at(cut - 1).isHighSurrogate())
            --cut;
        t = t.left(cut) + QStringLiteral("\u2026");
    }
    return ImportNotes::quoted(t);
}

// What an import does to a text field (`field` as the editor labels it,
// lower case) that comes back as `after`; nothing when it stays.
void textChange(QStringList &changes, const QString &field, const QString &before, const QString &after)
{
    if (before == after)
        return;
    // The narrower test has to come first. A text that lost only spaces may also match the trim
    // that takes line breaks, and would then be reported as losing line breaks it never had.
    if (!before.isEmpty() && after == trimmedHorizontally(before))
        changes.append(QStringLiteral("the %1 %2 would lose the spaces at either end").arg(field, shownText(before)));
    else if (!before.isEmpty() && after == trimmedHorizontally(before, LineBreaks::trim))
        changes.append(QStringLiteral("the %1 %2 would lose the spaces and line breaks at either end")
                           .arg(field, shownText(before)));
    else if (before.isEmpty())
        changes.append(QStringLiteral("the empty %1 would be read as %2").arg(field, shownText(after)));
    else
        changes.append(QStringLiteral("the %1 %2 would be read as %3").arg(field, shownText(before), shownText(after)));
}

QString jobCount(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 job") : QStringLiteral("%1 jobs").arg(n);
}

// What the jobs column does to a record's jobs: a name holding the
// separators the import cuts at, spaces the import trims, or jobs the
// column writes for a description that names them.
void jobChanges(QStringList &changes, const QStringList &before, const QStringList &after, const QString &description)
{
    // The lists are equal only when names and order both agree. `before` holds the stored jobs,
    // while `after` comes from the cell that effectiveJobs() filled.
    if (before == after)
        return;
    // With no stored jobs there is no original name to set against the result, so the jobs that
    // were read are listed beside the description and the checks per job are skipped.
    if (before.isEmpty()) {
        QStringList names;
        for (const QString &job : after)
            names.append(shownText(job));
        changes.append(QStringLiteral("the additional description %1 would also be read as %2 %3")
                           .arg(shownText(description),
                                after.size() == 1 ? QStringLiteral("the job") : QStringLiteral("the jobs"),
                                names.join(QStringLiteral(", "))));
        return;
    }
    // `changes` may already hold notes about the date, mileage or category, so its size is kept
    // here to tell later whether the loop below added anything of its own.
    const qsizetype found = changes.size();
    for (const QString &job : before) {
        if (job.contains(QLatin1Char(';')) || job.contains(QLatin1Char('|'))) {
            // Counts the names left after cutting at both separators, blank ones not counted:
            // "Brake; pads" gives 2, "A;B|C" gives 1 + 2 = 3, and ";|" gives 0, which is reported
            // as a job left out.
            qsizetype pieces = 0;
            for (QStringView piece : QStringView(job).tokenize(u';'))
                for (QStringView name : piece.tokenize(u'|'))
                    pieces += trimmedHorizontally(name).isEmpty() ? 0 : 1;
            changes.append(pieces == 0 ? QStringLiteral("the job %1 would be left out").arg(shownText(job))
                                       : QStringLiteral("the job %1 would be read as %2")
                                             .arg(shownText(job), jobCount(pieces)));
        } else if (trimmedHorizontally(job).isEmpty()) {
            // A name of nothing but spaces is told apart from one that merely has spaces at its
            // ends; the next test would otherwise match it and say that only the spaces go.
            changes.append(QStringLiteral("the job %1 would be left out").arg(shownText(job)));
        } else if (trimmedHorizontally(job) != job) {
            changes.append(QStringLiteral("the job %1 would lose the spaces at either end").arg(shownText(job)));
        }
    }
    // The lists differ but no single name explained it. The whole list as read is given instead,
    // so that a difference never goes unreported.
    if (changes.size() == found) {
        QStringList names;
        for (const QString &job : after)
            names.append(shownText(job));
        changes.append(after.isEmpty() ? QStringLiteral("the jobs would be left out")
                                       : QStringLiteral("the jobs would be read as ") + names.join(QStringLiteral(", ")));
    }
}

// Every field of `before` that comes back from the file as something else
// in `after`, the record the import makes of its line. The currency of a
// record read without one is the vehicle's (`vehicleCurrency`), as the
// import stores it.
QStringList changesOf(const MaintenanceEvent &before, const MaintenanceEvent &after, const QString &vehicleCurrency)
{
    // Notes are gathered in the order of the file's columns, and an empty list means that the
    // record comes back unchanged. A column added to csv() needs its comparison here too, or its
    // losses stay silent.
    QStringList changes;
    const auto quoted = [](const QString &t) { return ImportNotes::quoted(t); };
    // Days are compared as the text the file holds, so two moments on one local day count as equal
    // and the dropped time of day is not reported for every record.
    if (const QString day = localDayText(after); day != localDayText(before))
        changes.append(QStringLiteral("the date would be read as ") + day);
    if (before.mileage() != after.mileage())
        changes.append(QStringLiteral("the mileage %1 would be read as %2")
                           .arg(formatInteger(before.mileage()), formatInteger(after.mileage())));
    if (before.category() != after.category())
        changes.append(QStringLiteral("the category %1 would be read as %2")
                           .arg(quoted(label(before.category())), quoted(label(after.category()))));
    if (before.status() != after.status()) {
        const auto type = [](MaintenanceEventStatus s) {
            return s == MaintenanceEventStatus::appointment ? QStringLiteral("Garage appointment")
                                                            : QStringLiteral("Completed and paid");
        };
        changes.append(QStringLiteral("the type %1 would be read as %2")
                           .arg(quoted(type(before.status())), quoted(type(after.status()))));
    }
    // Passes the stored jobs() on both sides. Using effectiveJobs() for the original would hide
    // the jobs that the file adds from a description.
    jobChanges(changes, before.jobs(), after.jobs(), before.eventDescription());
    textChange(changes, QStringLiteral("additional description"), before.eventDescription(), after.eventDescription());
    if (before.cost() != after.cost())
        changes.append(QStringLiteral("the total cost %1 would be read as %2")
                           .arg(before.cost().toString(), after.cost().toString()));
    const QString currency = after.currency().isEmpty() ? vehicleCurrency : after.currency();
    textChange(changes, QStringLiteral("currency"), before.currency(), currency);
    if (before.performedBy() != after.performedBy()) {
        const auto by = [](PerformedBy p) { return p == PerformedBy::diy ? QStringLiteral("DIY") : QStringLiteral("Garage"); };
        changes.append(QStringLiteral("performed by %1 would be read as %2")
                           .arg(quoted(by(before.performedBy())), quoted(by(after.performedBy()))));
    }
    textChange(changes, QStringLiteral("workshop"), before.workshopName(), after.workshopName());
    // NaN is no number either way: the file writes it as an empty cell.
    if (before.laborHours() != after.laborHours() && !(std::isnan(before.laborHours()) && after.laborHours() == 0))
        changes.append(QStringLiteral("the labor hours %1 would be read as %2")
                           .arg(hoursText(before.laborHours()), hoursText(after.laborHours())));
    textChange(changes, QStringLiteral("notes"), before.notes(), after.notes());
    return changes;
}

QString eventsOf(std::size_t total)
{
    return QStringLiteral("%1 %2").arg(total).arg(total == 1 ? QStringLiteral("event") : QStringLiteral("events"));
}

} // namespace

// The notes only inform: `text` is complete in every outcome, even when reading it back fails, and
// the caller can write it whatever the headline says.
MaintenanceExporter::CsvFile MaintenanceExporter::csvFile(const std::vector<MaintenanceEvent *> &events,
                                                          const Vehicle &vehicle)
{
    CsvFile file;
    file.text = csv(events);
    const MileageUnit unit = vehicle.mileageUnit();
    const QString vehicleCurrency = vehicle.purchaseCurrency();
    MaintenanceImporter::Prepared back;
    try {
        // Reads the same UTF-8 bytes that writeStored() puts in the file, with the vehicle's own
        // mileage unit, so the report rests on the importer's actual result and not on a second
        // set of rules kept here.
        back = MaintenanceImporter::read(ImportFile::fromBytes(file.text.toUtf8(), ImportFile::Format::csv), unit);
    } catch (const ImportError &e) {
        // A failure of the whole import leaves no records to compare, so the importer's message
        // takes the place of the list per record.
        file.headline = QStringLiteral("An import of this file would fail");
        file.details = e.message();
        return file;
    }

    // Each line of the file is one record: the import gives back the
    // records it keeps in order and names the lines it leaves out.
    QStringList lines;
    int more = 0;
    // `nextLeftOut` and `nextRecord` are cursors into the importer's two results; `leftOut` and
    // `changed` only count for the headline.
    std::size_t leftOut = 0, changed = 0, nextLeftOut = 0, nextRecord = 0;
    // Merges the two results back onto the originals. With three events and the second left out
    // (`source` 1), index 0 takes records[0], index 1 takes leftOut[0] and index 2 takes
    // records[1]. This needs `leftOut` to ascend by `source` and `records` to keep the file's
    // order; otherwise each later record would be compared with a stranger.
    for (std::size_t at = 0; at < events.size(); ++at) {
        stopIfGivenUp(at);
        const MaintenanceEvent &e = *events[at];
        const QString name = localDayText(e) + QStringLiteral(", ") + formatInteger(e.mileage()) + QLatin1Char(' ')
                             + unitSymbol(unit) + QStringLiteral(": ");
        if (nextLeftOut < back.leftOut.size() && back.leftOut[nextLeftOut].source == qsizetype(at)) {
            QString line = name + back.leftOut[nextLeftOut++].reason;
            // The parts are read only for records left out, where the file holds no trace of them
            // and the user would not learn of it otherwise.
            if (const qsizetype parts = qsizetype(e.usages().size()); parts == 1)
                line += QStringLiteral(" (its part is not in the file)");
            else if (parts > 1)
                line += QStringLiteral(" (its %1 parts are not in the file)").arg(parts);
            ++leftOut;
            ImportNotes::add(lines, more, line);
        } else if (nextRecord < back.records.size()) {
            // The cursor moves on in this call, before the `continue` below, so an unchanged
            // record still uses up its place among the results.
            const QStringList changes = changesOf(e, *back.records[nextRecord++], vehicleCurrency);
            if (changes.isEmpty())
                continue;
            // Counted apart from `lines`, which is held to a limit; the headline therefore gives
            // the true number even when not every record is listed.
            ++changed;
            ImportNotes::add(lines, more, name + changes.join(QStringLiteral("; ")));
        }
    }
    // Leaving headline and details empty is how a file that reads back in full is reported.
    if (leftOut == 0 && changed == 0)
        return file;

    const std::size_t total = events.size();
    if (changed == 0)
        file.headline = QStringLiteral("An import of this file would leave out %1 of its %2").arg(leftOut).arg(eventsOf(total));
    else if (leftOut == 0)
        file.headline = QStringLiteral("An import of this file would change %1 of its %2").arg(changed).arg(eventsOf(total));
    else
        file.headline = QStringLiteral("An import of this file would leave out %1 and change %2 of its %3")
                            .arg(leftOut)
                            .arg(changed)
                            .arg(eventsOf(total));
    file.details = ImportNotes::lines(lines, more).mid(1); // without the line break before the first
    return file;
}

// ---- PDF ------------------------------------------------------------------------

namespace {

constexpr double kMargin = 40;

// The log's columns: their titles and alignments. Their places and widths
// follow the texts of the rows (PdfTable::fitColumns).
std::vector<PdfTable::Column> logColumns()
{
    // The order here is the order of the cells that renderLog() puts in each row. The widths start
    // at 0 and are set once the texts of the rows are known.
    return {
        {kMargin, 0, QStringLiteral("Date"), Qt::AlignLeft},
        {kMargin, 0, QStringLiteral("Mileage"), Qt::AlignRight},
        {kMargin, 0, QStringLiteral("Category"), Qt::AlignLeft},
        {kMargin, 0, QStringLiteral("Jobs / description"), Qt::AlignLeft},
        {kMargin, 0, QStringLiteral("By"), Qt::AlignLeft},
        {kMargin, 0, QStringLiteral("Cost"), Qt::AlignRight},
    };
}
// Counted from 0, this is "Jobs / description" in logColumns(). A column inserted before it has to
// move this number along.
constexpr int kDetailColumn = 3; // free text: takes the width the others leave

// Dates in the user's locale, medium style; times short. Wall-clock fields
// come from the clock's time zone.
class DateTexts {
public:
    // Builds both formatters once, so that a long log does not set up ICU again for each row.
    DateTexts()
    {
        const QLocale qt = Clock::locale();
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale locale = icu::Locale::forLanguageTag(qt.bcp47Name().toLatin1().constData(), status);
        // A language tag that ICU does not accept falls back to the locale's plain name, so the
        // dates still have a locale to be formatted in.
        if (U_FAILURE(status) || locale.isBogus())
            locale = icu::Locale(qt.name().toLatin1().constData());
        // ICU hands over ownership of what it creates, and may create nothing; format() copes with
        // a null formatter.
        m_date.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
        m_dateTime.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium,
                                                                 icu::DateFormat::kShort, locale));
        // Each formatter takes ownership of its zone object, so one is created per turn of the
        // loop. Sharing a single one would have both formatters delete it.
        for (icu::DateFormat *f : {m_date.get(), m_dateTime.get()})
            if (f)
                f->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"Etc/UTC")));
    }

    QString date(const QDateTime &t) const { return format(m_date.get(), t, QLocale::ShortFormat, false); }
    QString dateTime(const QDateTime &t) const { return format(m_dateTime.get(), t, QLocale::ShortFormat, true); }

private:
    // Moves the time to the clock's zone and adds that zone's offset before formatting: 10:00 UTC
    // at an offset of 7200 seconds becomes 12:00 on the formatter's UTC clock, which is the local
    // time wanted. The formatters must stay on UTC for this, or an offset would be applied twice.
    static QString format(icu::DateFormat *f, const QDateTime &t, QLocale::FormatType fallback, bool withTime)
    {
        const QDateTime local = t.toTimeZone(Clock::timeZone());
        // Without an ICU formatter the date still appears, in Qt's own format for the locale,
        // instead of an empty cell.
        if (!f) {
            const QLocale l = Clock::locale();
            return withTime ? l.toString(local, fallback) : l.toString(local.date(), fallback);
        }
        // The local wall-clock time formatted as if it were UTC: no need for
        // ICU to know the zone by name.
        const double wall = double(local.toMSecsSinceEpoch()) + double(local.offsetFromUtc()) * 1000.0;
        icu::UnicodeString text;
        f->format(wall, text);
        // Both libraries hold UTF-16, so the units are copied as they are. The length is passed
        // because ICU's buffer need not end in a null, and QString makes its own copy before
        // `text` goes away.
        return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
    }

    std::unique_ptr<icu::DateFormat> m_date;
    std::unique_ptr<icu::DateFormat> m_dateTime;
};

void renderLog(PdfTable &table, const std::vector<MaintenanceEvent *> &events, const Vehicle &vehicle)
{
    const QLocale locale = Clock::locale();
    const DateTexts dates;
    const PdfTable::Style &style = table.style();
    table.setFooter(QStringLiteral("Generated ") + dates.dateTime(Clock::now()) + QStringLiteral(" · DULVO"));

    // The total is shown in the first record's currency. The test for an empty log also keeps
    // front() from being called on an empty vector; the vehicle's purchase currency serves there.
    const QString currency = events.empty() ? vehicle.purchaseCurrency() : events.front()->currency();
    const CurrencySum total = MaintenanceLog::totalCost(events);

    QStringList subtitle{formatInteger(vehicle.year())};
    if (!vehicle.registrationPlate().isEmpty())
        subtitle.append(vehicle.registrationPlate());
    subtitle.append(locale.toString(vehicle.mileage()) + QLatin1Char(' ') + unitSymbol(vehicle.mileageUnit()));

    table.heading(vehicle.make() + QLatin1Char(' ') + vehicle.model(), pdfFont(18, QFont::Bold),
                  style.label, 18, 22);
    table.heading(subtitle.join(QStringLiteral(" · ")), pdfFont(11, QFont::Medium),
                  style.secondaryLabel, 12, 18);
    table.heading(QStringLiteral("Maintenance log · %1 events · Total ").arg(events.size())
                      + asCurrency(total, currency),
                  pdfFont(11, QFont::Medium), style.secondaryLabel, 12, 22);

    // All rows are made and kept before any is drawn, because the column widths depend on the
    // longest texts in the whole log.
    std::vector<QStringList> rows;
    rows.reserve(events.size());
    for (const MaintenanceEvent *e : events) {
        // The number of rows made so far equals the index of the current record, so it serves as
        // the counter for the looks.
        stopIfGivenUp(rows.size());
        const QString detail = MaintenanceExporter::pdfDetail(*e);

        // An appointment shows "Booked" and a dash in place of its performer and its cost,
        // whatever the record stores in those fields.
        const bool appointment = e->status() == MaintenanceEventStatus::appointment;
        QString by;
        if (appointment)
            by = QStringLiteral("Booked");
        else if (e->performedBy() == PerformedBy::diy)
            by = QStringLiteral("DIY");
        else
            by = e->workshopName().isEmpty() ? QStringLiteral("Garage") : e->workshopName();
        const QString cost = appointment ? QStringLiteral("—") : asCurrency(e->cost(), e->currency());

        // Six cells in the order of logColumns(). The mileage and the date follow the user's
        // locale here, unlike the fixed forms in the CSV.
        rows.push_back({dates.date(e->date()), locale.toString(e->mileage()), label(e->category()), detail,
                        by, cost});
    }
    // The order matters: the widths have to be settled before beginTable(), rows follow it, and
    // finish() comes after the last row.
    table.fitColumns(rows);
    table.beginTable();
    for (std::size_t at = 0; at < rows.size(); ++at) {
        stopIfGivenUp(at);
        table.addRow(rows[at]);
    }
    table.finish();
}

} // namespace

std::optional<QByteArray> MaintenanceExporter::pdf(const std::vector<MaintenanceEvent *> &events,
                                                   const Vehicle &vehicle)
{
    // The table is made inside the callback because it draws with the writer and painter that
    // render() supplies, and it is gone again before they are. An empty result from render() is
    // passed on as it is.
    return PdfTable::render(PdfTable::Style(), [&](QPdfWriter &writer, QPainter &painter) {
        PdfTable table(writer, painter, logColumns(), kDetailColumn);
        renderLog(table, events, vehicle);
    });
}

MaintenanceExporter::CsvFile MaintenanceExporter::writeStored(bool csv, const QString &storePath,
                                                              const QUuid &vehicleId,
                                                              const MaintenanceLogFilter &filter,
                                                              const QString &path, JobControl &control)
{
    control.checkpoint(0.05);
    CsvFile written;
    // Declared outside the block so that the bytes outlast the read connection, which closes at
    // the block's end, before the file is written.
    QByteArray data;
    {
        // The vehicle and its records come from this connection's context, so everything that
        // follows their pointers has to happen inside the block. The cancel flag handed over here
        // is what lets a cancel end the reads.
        StoreReadConnection store(storePath, control.cancelledFlag());
        const Vehicle *vehicle = storedVehicle(store.context(), vehicleId);
        if (!vehicle)
            throw UserError(QStringLiteral("This vehicle has been deleted."));
        const std::vector<MaintenanceEvent *> records = vehicle->maintenanceEvents();
        control.checkpoint(0.3);
        const std::vector<MaintenanceEvent *> events = MaintenanceLog::filtered(records, filter);
        control.checkpoint(0.35);
        // In this function `csv` is the flag and hides the function of the same name; the text
        // comes from csvFile(), which calls csv() itself.
        if (csv) {
            written = csvFile(events, *vehicle);
            // Moves the text out while converting it, so the result returned carries only the
            // headline and details and the log is not held in memory twice for longer than needed.
            data = std::exchange(written.text, QString()).toUtf8();
        } else {
            const auto made = pdf(events, *vehicle);
            if (!made)
                throw UserError(QStringLiteral("PDF generation failed"));
            data = *made;
        }
    }
    // The last moment to give up: nothing has been written yet.
    control.checkpoint(0.9);
    // The data is complete by now, so a cancel or a failure while it was being made has left
    // `path` untouched.
    FileOutput::write(path, data);
    control.checkpoint(1.0);
    return written;
}

// ---- File names -------------------------------------------------------------------

QString MaintenanceExporter::pdfDetail(const MaintenanceEvent &event)
{
    const QStringList jobList = event.effectiveJobs();
    const QString jobs = jobList.join(QStringLiteral(" · "));
    // Trimmed of spaces and line breaks so that a description of blanks alone counts as none and
    // does not leave a dangling dash after the jobs.
    QString description = trimmedHorizontally(event.eventDescription(), LineBreaks::trim);
    // A description that only repeats a job's name is shown once.
    if (std::any_of(jobList.begin(), jobList.end(), [&](const QString &job) {
            // Compares without regard to case or outer blanks: the jobs "Oil change" and "Filter"
            // with the description " oil change " give just "Oil change · Filter". A description
            // that says more than the job's name is not equal to it and stays.
            return trimmedHorizontally(job, LineBreaks::trim).compare(description, Qt::CaseInsensitive) == 0;
        }))
        description.clear();
    QString detail;
    if (!jobs.isEmpty() && !description.isEmpty())
        detail = jobs + QStringLiteral(" — ") + description;
    else if (!jobs.isEmpty())
        detail = jobs;
    else if (!description.isEmpty())
        detail = description;
    else
        detail = QStringLiteral("—");
    return detail;
}

QString MaintenanceExporter::defaultExportName(const Vehicle &vehicle, const QString &ext)
{
    // Spaces inside the make or model become hyphens too: "Acme" and "Road Star" give "acme-road
    // star" here and "acme-road-star" after the next line.
    QString name = (vehicle.make() + QLatin1Char('-') + vehicle.model()).toLower();
    name.replace(QLatin1Char(' '), QLatin1Char('-'));
    const QDate today = Clock::today();
    // A name too long for the file system loses the end of the make and model,
    // never the date.
    const QString date = formatInteger(today.year(), 4) + formatInteger(today.month(), 2)
                         + formatInteger(today.day(), 2);
    // The date goes in with the suffix and not with the name, since it is the name that is
    // shortened when the whole is too long.
    return safeFileName(name, ext, QStringLiteral("-maintenance-") + date);
}

} // namespace dulvo
