#include "Services/Maintenance/MaintenanceExporter.h"

#include "Services/Common/DisplayFormat.h"

#include "Models/EnumLabels.h"
#include "Models/Records.h"
#include "Platform/Clock.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/TextRules.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <array>
#include <charconv>
#include <memory>

namespace dulvo {

// ---- CSV ------------------------------------------------------------------------

namespace {

// yyyy-MM-dd of the record's day in UTC. Read from the stored milliseconds:
// the calendar day in UTC needs no time zone, and making a QDateTime in the
// local zone for every row would cost more than the rest of the line.
QString utcDayText(const MaintenanceEvent &e)
{
    const Value &raw = e.rawValue(MaintenanceEvent::F_date);
    const qint64 ms = std::holds_alternative<qint64>(raw) ? std::get<qint64>(raw) : 0;
    constexpr qint64 msPerDay = 86'400'000;
    const qint64 days = ms / msPerDay - (ms % msPerDay < 0 ? 1 : 0);
    const QDate d = QDate(1970, 1, 1).addDays(days);
    return formatInteger(d.year(), 4) + QLatin1Char('-') + formatInteger(d.month(), 2)
           + QLatin1Char('-') + formatInteger(d.day(), 2);
}

void appendField(QString &line, const QString &field)
{
    bool quote = false;
    for (QChar c : field) {
        if (c == u',' || c == u'"' || c == u'\n' || c == u'\r') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        line += field;
        return;
    }
    line += QLatin1Char('"');
    for (QChar c : field) {
        if (c == u'"')
            line += QLatin1Char('"');
        line += c;
    }
    line += QLatin1Char('"');
}

} // namespace

QString MaintenanceExporter::csv(const std::vector<MaintenanceEvent *> &events)
{
    QString out = QStringLiteral(
        "date,mileage,category,status,jobs,description,cost,currency,performedBy,workshopName,laborHours,notes\n");
    out.reserve(out.size() + qsizetype(events.size()) * 160);
    for (const MaintenanceEvent *e : events) {
        const std::array<QString, 12> fields = {
            utcDayText(*e),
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
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0)
                out += QLatin1Char(',');
            appendField(out, fields[i]);
        }
        out += QLatin1Char('\n');
    }
    return out;
}

// ---- PDF ------------------------------------------------------------------------

namespace {

constexpr double kPageWidth = 612;
constexpr double kPageHeight = 792;
constexpr double kMargin = 40;
constexpr double kLineHeight = 14;
constexpr double kTableTop = kPageHeight - kMargin;  // 752
constexpr double kBottomLimit = kMargin + 24;        // rows end above this
constexpr double kFreshPageRoom = kTableTop - 22 - kBottomLimit; // below a repeated header

struct PdfColumn {
    double x;
    double w;
    const char *title;
    Qt::Alignment align;
};

constexpr std::array<PdfColumn, 6> kColumns = {{
    {kMargin + 0, 60, "Date", Qt::AlignLeft},
    {kMargin + 62, 50, "Mileage", Qt::AlignRight},
    {kMargin + 116, 60, "Category", Qt::AlignLeft},
    {kMargin + 180, 240, "Jobs / description", Qt::AlignLeft},
    {kMargin + 424, 40, "By", Qt::AlignLeft},
    {kMargin + 468, 62, "Cost", Qt::AlignRight},
}};

const QColor kLabel(0x1d, 0x1d, 0x1f);
const QColor kSecondaryLabel(0x6e, 0x6e, 0x73);
const QColor kTertiaryLabel(0xa1, 0xa1, 0xa6);
const QColor kSeparator(0xd2, 0xd2, 0xd7);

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

QFont makeFont(double points, QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPointSizeF(points);
    f.setWeight(weight);
    f.setKerning(true);
    return f;
}

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

class LogPdf {
public:
    LogPdf(QPdfWriter &writer, QPainter &painter)
        : m_writer(writer), m_painter(painter),
          m_title(makeFont(18, QFont::Bold)),
          m_subtitle(makeFont(11, QFont::Medium)),
          m_header(makeFont(9, QFont::DemiBold)),
          m_body(makeFont(9, QFont::Normal)),
          m_footer(makeFont(8, QFont::Normal))
    {
    }

    void render(const std::vector<MaintenanceEvent *> &events, const Vehicle &vehicle);

private:
    static double toDevice(double y) { return kPageHeight - y; } // PDF space has y growing upwards

    void drawLine(const QString &text, const QFont &font, const QColor &color, double x, double baseline);
    void drawCell(const QString &text, const PdfColumn &col, double y, const QFont &font);
    void drawTableHeader(double &y);
    void drawFooter();
    void newPage(double &y);
    void rule(double y, double width, const QColor &color);
    QStringList wrap(const QString &text, const QFont &font, double width) const;

    QPdfWriter &m_writer;
    QPainter &m_painter;
    DateTexts m_dates;
    QFont m_title, m_subtitle, m_header, m_body, m_footer;
    QString m_footerText;
};

void LogPdf::drawLine(const QString &text, const QFont &font, const QColor &color, double x, double baseline)
{
    m_painter.setFont(font);
    m_painter.setPen(color);
    m_painter.drawText(QPointF(x, toDevice(baseline)), text);
}

void LogPdf::drawCell(const QString &text, const PdfColumn &col, double y, const QFont &font)
{
    // One line in a rectangle of the column's width and one line's height
    // whose bottom edge is at y; what does not fit is cut with an ellipsis.
    QString line = text;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (isLineBreak(line[i])) {
            line.truncate(i);
            break;
        }
    }
    const QFontMetricsF fm(font, m_painter.device());
    const QString shown = fm.elidedText(line, Qt::ElideRight, col.w);
    const double advance = fm.horizontalAdvance(shown);
    const double x = col.align == Qt::AlignRight ? col.x + col.w - advance : col.x;
    m_painter.setFont(font);
    m_painter.setPen(kLabel);
    m_painter.drawText(QPointF(x, toDevice(y + kLineHeight) + fm.ascent()), shown);
}

void LogPdf::rule(double y, double width, const QColor &color)
{
    m_painter.save();
    QPen pen(color);
    pen.setWidthF(width);
    m_painter.setPen(pen);
    m_painter.drawLine(QPointF(kMargin, toDevice(y)), QPointF(kPageWidth - kMargin, toDevice(y)));
    m_painter.restore();
}

void LogPdf::drawTableHeader(double &y)
{
    for (const PdfColumn &col : kColumns)
        drawCell(QString::fromLatin1(col.title), col, y - kLineHeight, m_header);
    const double r = y - (kLineHeight + 4);
    rule(r + 2, 0.8, kLabel);
    y = r - 4;
}

void LogPdf::drawFooter()
{
    drawLine(m_footerText, m_footer, kTertiaryLabel, kMargin, kMargin * 0.5);
}

void LogPdf::newPage(double &y)
{
    drawFooter();
    m_writer.newPage();
    y = kTableTop;
    drawTableHeader(y);
}

QStringList LogPdf::wrap(const QString &text, const QFont &font, double width) const
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    // Hard line ends in the text start new lines.
    QString laid = text;
    laid.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    for (QChar &c : laid)
        if (isLineBreak(c))
            c = QChar::LineSeparator;

    QTextLayout layout(laid, font, m_painter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString piece = laid.mid(line.textStart(), line.textLength());
        piece.remove(QChar::LineSeparator);
        lines.append(trimmedHorizontally(piece));
    }
    layout.endLayout();
    return lines;
}

void LogPdf::render(const std::vector<MaintenanceEvent *> &events, const Vehicle &vehicle)
{
    const QLocale locale = Clock::locale();
    m_footerText = QStringLiteral("Generated ") + m_dates.dateTime(Clock::now()) + QStringLiteral(" · DULVO");

    const QString currency = events.empty() ? vehicle.purchaseCurrency() : events.front()->currency();
    Decimal total;
    for (const MaintenanceEvent *e : events)
        if (e->status() == MaintenanceEventStatus::completed)
            total += e->cost();

    QStringList subtitle{formatInteger(vehicle.year())};
    if (!vehicle.registrationPlate().isEmpty())
        subtitle.append(vehicle.registrationPlate());
    subtitle.append(locale.toString(vehicle.mileage()) + QLatin1Char(' ') + unitSymbol(vehicle.mileageUnit()));

    double y = kTableTop;
    drawLine(vehicle.make() + QLatin1Char(' ') + vehicle.model(), m_title, kLabel, kMargin, y - 18);
    y -= 22;
    drawLine(subtitle.join(QStringLiteral(" · ")), m_subtitle, kSecondaryLabel, kMargin, y - 12);
    y -= 18;
    drawLine(QStringLiteral("Maintenance log · %1 events · Total ").arg(events.size())
                 + asCurrency(total, currency, 2, 2),
             m_subtitle, kSecondaryLabel, kMargin, y - 12);
    y -= 22;
    drawTableHeader(y);

    for (const MaintenanceEvent *e : events) {
        const QString jobs = e->effectiveJobs().join(QStringLiteral(" · "));
        const QString description = trimmedHorizontally(e->eventDescription(), LineBreaks::trim);
        QString detail;
        if (!jobs.isEmpty() && !description.isEmpty())
            detail = jobs + QStringLiteral(" — ") + description;
        else if (!jobs.isEmpty())
            detail = jobs;
        else if (!description.isEmpty())
            detail = description;
        else
            detail = QStringLiteral("—");

        const bool appointment = e->status() == MaintenanceEventStatus::appointment;
        QString by;
        if (appointment)
            by = QStringLiteral("Booked");
        else if (e->performedBy() == PerformedBy::diy)
            by = QStringLiteral("DIY");
        else
            by = e->workshopName().isEmpty() ? QStringLiteral("Garage") : e->workshopName();
        const QString cost = appointment ? QStringLiteral("—") : asCurrency(e->cost(), e->currency(), 2, 2);

        const QStringList lines = wrap(detail, m_body, kColumns[3].w);
        const double height = kLineHeight * double(std::max<qsizetype>(1, lines.size()));

        // A row that does not fit starts a new page, unless nothing would be
        // gained: a row taller than a fresh page starts here when its first
        // line fits, and goes on over the next pages.
        const bool fits = y - height >= kBottomLimit;
        const bool firstLineFits = y - kLineHeight >= kBottomLimit;
        if (!fits && (height <= kFreshPageRoom || !firstLineFits))
            newPage(y);

        double c = y - kLineHeight;
        drawCell(m_dates.date(e->date()), kColumns[0], c, m_body);
        drawCell(formatInteger(e->mileage()), kColumns[1], c, m_body);
        drawCell(label(e->category()), kColumns[2], c, m_body);
        drawCell(by, kColumns[4], c, m_body);
        drawCell(cost, kColumns[5], c, m_body);

        // The wrapped lines, going on over the next page when the row is
        // taller than what this one has left.
        double lineY = c;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                lineY -= kLineHeight;
                if (lineY < kBottomLimit) {
                    newPage(y);
                    lineY = y - kLineHeight;
                }
            }
            drawCell(lines.at(i), kColumns[3], lineY, m_body);
        }

        y = lineY - 2;
        rule(y + 1, 0.3, kSeparator);
    }

    drawFooter();
}

} // namespace

std::optional<QByteArray> MaintenanceExporter::pdf(const std::vector<MaintenanceEvent *> &events,
                                                   const Vehicle &vehicle)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly))
            return std::nullopt;
        QPdfWriter writer(&buffer);
        writer.setResolution(72); // one device unit is one point
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        QPainter painter;
        if (!painter.begin(&writer))
            return std::nullopt;
        painter.setRenderHint(QPainter::Antialiasing);
        LogPdf(writer, painter).render(events, vehicle);
        if (!painter.end())
            return std::nullopt;
    }
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

// ---- File names -------------------------------------------------------------------

QString MaintenanceExporter::defaultExportName(const Vehicle &vehicle, const QString &ext)
{
    QString name = (vehicle.make() + QLatin1Char('-') + vehicle.model()).toLower();
    name.replace(QLatin1Char(' '), QLatin1Char('-'));
    const QDate today = Clock::today();
    name += QStringLiteral("-maintenance-");
    name += formatInteger(today.year(), 4) + formatInteger(today.month(), 2)
            + formatInteger(today.day(), 2);
    name += QLatin1Char('.') + ext;

    // Record text must not reach another folder or hide the file.
    for (QChar &c : name)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            c = QLatin1Char('-');
    qsizetype dots = 0;
    while (dots < name.size() && name[dots] == u'.')
        ++dots;
    return name.mid(dots);
}

} // namespace dulvo
