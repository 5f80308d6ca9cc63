#include "Services/Maintenance/MaintenanceExporter.h"

#include "Services/Common/FileNames.h"

#include "Services/Common/DisplayFormat.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/TextRules.h"
#include "Services/Interchange/CsvWriter.h"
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
#include <memory>

namespace dulvo {

// ---- Snapshot -------------------------------------------------------------------

namespace {

// Every stored field but links and attachments, written into a record of no context.
template <class T> std::unique_ptr<T> detachedCopy(const T &record)
{
    auto copy = std::make_unique<T>();
    const TypeSpec &schema = record.schema();
    for (int f = 0; f < int(schema.fields.size()); ++f) {
        const FieldKind kind = schema.fields[std::size_t(f)].kind;
        if (kind == FieldKind::Link || kind == FieldKind::Blob)
            continue;
        copy->writeRaw(f, record.rawValue(f));
    }
    return copy;
}

} // namespace

MaintenanceExporter::Snapshot::Snapshot() = default;
MaintenanceExporter::Snapshot::Snapshot(Snapshot &&) noexcept = default;
MaintenanceExporter::Snapshot &MaintenanceExporter::Snapshot::operator=(Snapshot &&) noexcept = default;
MaintenanceExporter::Snapshot::~Snapshot() = default;

MaintenanceExporter::Snapshot MaintenanceExporter::snapshot(const std::vector<MaintenanceEvent *> &events,
                                                            const Vehicle &vehicle)
{
    Snapshot s;
    s.copies.reserve(events.size());
    s.events.reserve(events.size());
    s.partCounts.reserve(events.size());
    for (const MaintenanceEvent *e : events) {
        s.copies.push_back(detachedCopy(*e));
        s.events.push_back(s.copies.back().get());
        s.partCounts.push_back(qsizetype(e->usages().size()));
    }
    s.vehicle = detachedCopy(vehicle);
    return s;
}

// ---- CSV ------------------------------------------------------------------------

namespace {

// yyyy-MM-dd of the record's local calendar day: the day the user sees it on.
QString localDayText(const MaintenanceEvent &e)
{
    // From the kept zone's table: no date-time is made per record.
    const QDate d = Clock::localDate(e.moment(MaintenanceEvent::F_date).value_or(0));
    return formatInteger(d.year(), 4) + QLatin1Char('-') + formatInteger(d.month(), 2)
           + QLatin1Char('-') + formatInteger(d.day(), 2);
}

} // namespace

QString MaintenanceExporter::csv(const std::vector<MaintenanceEvent *> &events)
{
    CsvWriter out;
    out.writeRow({QStringLiteral("date"), QStringLiteral("mileage"), QStringLiteral("category"),
                  QStringLiteral("status"), QStringLiteral("jobs"), QStringLiteral("description"),
                  QStringLiteral("cost"), QStringLiteral("currency"), QStringLiteral("performedBy"),
                  QStringLiteral("workshopName"), QStringLiteral("laborHours"), QStringLiteral("notes")});
    out.reserve(qsizetype(events.size()), 160);
    for (const MaintenanceEvent *e : events) {
        const std::array<QString, 12> fields = {
            localDayText(*e),
            formatInteger(e->mileage()),
            rawValue(e->category()),
            e->status() == MaintenanceEventStatus::appointment ? QStringLiteral("appointment")
                                                                : QStringLiteral("completed"),
            e->effectiveJobs().join(QLatin1Char('|')),
            e->eventDescription(),
            e->cost().rounded(2, Decimal::RoundingMode::halfUp).toString(),
            e->currency(),
            rawValue(e->performedBy()),
            e->workshopName(),
            formatFixed(e->laborHours(), 2),
            e->notes(),
        };
        out.writeRow(fields);
    }
    return out.take();
}

MaintenanceExporter::CsvFile MaintenanceExporter::csvFile(const Snapshot &snapshot)
{
    CsvFile file;
    file.text = csv(snapshot.events);
    const MileageUnit unit = snapshot.vehicle ? snapshot.vehicle->mileageUnit() : MileageUnit::miles;
    MaintenanceImporter::Prepared back;
    try {
        back = MaintenanceImporter::read(ImportFile::fromBytes(file.text.toUtf8(), ImportFile::Format::csv), unit);
    } catch (const ImportError &e) {
        file.headline = QStringLiteral("An import of this file would fail");
        file.details = e.message();
        return file;
    }
    if (back.leftOut.empty())
        return file;

    const std::size_t total = snapshot.events.size();
    file.headline = QStringLiteral("An import of this file would leave out %1 of its %2 %3")
                        .arg(back.leftOut.size())
                        .arg(total)
                        .arg(total == 1 ? QStringLiteral("event") : QStringLiteral("events"));
    QStringList lines;
    int more = 0;
    for (const MaintenanceImporter::LeftOut &left : back.leftOut) {
        const auto at = std::size_t(left.source);
        if (at >= snapshot.events.size())
            continue;
        const MaintenanceEvent &e = *snapshot.events[at];
        QString line = localDayText(e) + QStringLiteral(", ") + formatInteger(e.mileage()) + QLatin1Char(' ')
                       + unitSymbol(unit) + QStringLiteral(": ") + left.reason;
        if (const qsizetype parts = at < snapshot.partCounts.size() ? snapshot.partCounts[at] : 0; parts == 1)
            line += QStringLiteral(" (its part is not in the file)");
        else if (parts > 1)
            line += QStringLiteral(" (its %1 parts are not in the file)").arg(parts);
        ImportNotes::add(lines, more, line);
    }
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
    return {
        {kMargin, 0, QStringLiteral("Date"), Qt::AlignLeft},
        {kMargin, 0, QStringLiteral("Mileage"), Qt::AlignRight},
        {kMargin, 0, QStringLiteral("Category"), Qt::AlignLeft},
        {kMargin, 0, QStringLiteral("Jobs / description"), Qt::AlignLeft},
        {kMargin, 0, QStringLiteral("By"), Qt::AlignLeft},
        {kMargin, 0, QStringLiteral("Cost"), Qt::AlignRight},
    };
}
constexpr int kDetailColumn = 3; // free text: takes the width the others leave

// Dates in the user's locale, medium style; times short. Wall-clock fields
// come from the clock's time zone.
class DateTexts {
public:
    DateTexts()
    {
        const QLocale qt = Clock::locale();
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale locale = icu::Locale::forLanguageTag(qt.bcp47Name().toLatin1().constData(), status);
        if (U_FAILURE(status) || locale.isBogus())
            locale = icu::Locale(qt.name().toLatin1().constData());
        m_date.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
        m_dateTime.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium,
                                                                 icu::DateFormat::kShort, locale));
        for (icu::DateFormat *f : {m_date.get(), m_dateTime.get()})
            if (f)
                f->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"Etc/UTC")));
    }

    QString date(const QDateTime &t) const { return format(m_date.get(), t, QLocale::ShortFormat, false); }
    QString dateTime(const QDateTime &t) const { return format(m_dateTime.get(), t, QLocale::ShortFormat, true); }

private:
    static QString format(icu::DateFormat *f, const QDateTime &t, QLocale::FormatType fallback, bool withTime)
    {
        const QDateTime local = t.toTimeZone(Clock::timeZone());
        if (!f) {
            const QLocale l = Clock::locale();
            return withTime ? l.toString(local, fallback) : l.toString(local.date(), fallback);
        }
        // The local wall-clock time formatted as if it were UTC: no need for
        // ICU to know the zone by name.
        const double wall = double(local.toMSecsSinceEpoch()) + double(local.offsetFromUtc()) * 1000.0;
        icu::UnicodeString text;
        f->format(wall, text);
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

    std::vector<QStringList> rows;
    rows.reserve(events.size());
    for (const MaintenanceEvent *e : events) {
        const QString detail = MaintenanceExporter::pdfDetail(*e);

        const bool appointment = e->status() == MaintenanceEventStatus::appointment;
        QString by;
        if (appointment)
            by = QStringLiteral("Booked");
        else if (e->performedBy() == PerformedBy::diy)
            by = QStringLiteral("DIY");
        else
            by = e->workshopName().isEmpty() ? QStringLiteral("Garage") : e->workshopName();
        const QString cost = appointment ? QStringLiteral("—") : asCurrency(e->cost(), e->currency());

        rows.push_back({dates.date(e->date()), formatInteger(e->mileage()), label(e->category()), detail,
                        by, cost});
    }
    table.fitColumns(rows);
    table.beginTable();
    for (const QStringList &row : rows)
        table.addRow(row);
    table.finish();
}

} // namespace

std::optional<QByteArray> MaintenanceExporter::pdf(const std::vector<MaintenanceEvent *> &events,
                                                   const Vehicle &vehicle)
{
    return PdfTable::render(PdfTable::Style(), [&](QPdfWriter &writer, QPainter &painter) {
        PdfTable table(writer, painter, logColumns(), kDetailColumn);
        renderLog(table, events, vehicle);
    });
}

// ---- File names -------------------------------------------------------------------

QString MaintenanceExporter::pdfDetail(const MaintenanceEvent &event)
{
    const QStringList jobList = event.effectiveJobs();
    const QString jobs = jobList.join(QStringLiteral(" · "));
    QString description = trimmedHorizontally(event.eventDescription(), LineBreaks::trim);
    // A description that only repeats a job's name is shown once.
    if (std::any_of(jobList.begin(), jobList.end(), [&](const QString &job) {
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
    QString name = (vehicle.make() + QLatin1Char('-') + vehicle.model()).toLower();
    name.replace(QLatin1Char(' '), QLatin1Char('-'));
    const QDate today = Clock::today();
    // A name too long for the file system loses the end of the make and model,
    // never the date.
    const QString date = formatInteger(today.year(), 4) + formatInteger(today.month(), 2)
                         + formatInteger(today.day(), 2);
    return safeFileName(name, ext, QStringLiteral("-maintenance-") + date);
}

} // namespace dulvo
