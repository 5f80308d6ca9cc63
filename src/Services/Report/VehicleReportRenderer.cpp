/*
 * Draws a finished report onto a single PDF page that is as tall as its content. PageLayout::run
 * goes down the page with a running y and is called twice by writePDF: first without a painter to
 * learn the height, then with one to draw. The file is committed only after both passes, so a
 * cancel or an error before that leaves no new file at the path. writeStoredPDF puts the reading
 * of the vehicle from the store in front of this and shares one progress range between the two
 * halves.
 */
#include "Services/Report/VehicleReportRenderer.h"

#include "Models/RecordTypes.h"
#include "Models/StoreReadConnection.h"
#include "Platform/AtomicFile.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Common/FileNames.h"
#include "Services/Common/TextRules.h"
#include "Services/Interchange/PdfTable.h"
#include "Services/Interchange/PrintColours.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <cmath>

namespace dulvo {

namespace {

constexpr double kPadding = 32;
constexpr double kContentWidth = VehicleReportRenderer::kPageWidth - 2 * kPadding;
constexpr double kStackGap = 20;
constexpr double kLabelWidth = 120;
constexpr double kRowSpacing = 8;
constexpr double kCellGap = 6;
constexpr double kMinFreeWidth = 110; // the least a table's free-text column keeps

const QColor kBlack = printcolours::ink();
const QColor kSecondary = printcolours::secondaryInk();
const QColor kOrange = printcolours::brandOrange();

QFont font(double points, QFont::Weight weight = QFont::Normal, double tracking = 0)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPointSizeF(points);
    f.setWeight(weight);
    // Without tracking the font keeps its own spacing; only headings and labels ask for more.
    if (tracking > 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return f;
}

// Lays the page out once to measure it (no painter) and once to draw it; both
// passes run the same code so the page is exactly as tall as what is drawn.
// A cancel of `control` stops either pass within a few hundred rows.
class PageLayout {
public:
    PageLayout(QPaintDevice *device, QPainter *painter, JobControl *control)
        : m_device(device), m_painter(painter), m_control(control)
    {
    }

    // Returns the full page height, top and bottom padding included, whether or not anything is
    // drawn.
    double run(const VehicleReport &r);

private:
    // Text wrapped to `width`; returns its height.
    double wrapped(const QString &text, const QFont &f, const QColor &c, double x, double y, double width);
    // One line cut with an ellipsis at `width`; returns its height.
    double oneLine(const QString &text, const QFont &f, const QColor &c, double x, double y, double width,
                   bool alignRight = false);
    // Draws only and returns no height: the caller makes room for the line itself.
    void rule(double y, double height, const QColor &c);
    double labelValueRows(const std::vector<ReportRow> &rows, double y, double gap);
    std::vector<double> columnWidths(const ReportTable &t) const;
    double table(const ReportTable &t, double y);
    // Throws JobCancelled once the job is cancelled, every so many rows.
    void stopIfCancelled(std::size_t row) const
    {
        // Row 0 counts as well, so every walk over the rows starts with a look, even in a short
        // table.
        constexpr std::size_t kRowsBetweenLooks = 256;
        if (m_control && row % kRowsBetweenLooks == 0)
            m_control->checkpoint();
    }

    QPaintDevice *m_device;
    QPainter *m_painter;
    JobControl *m_control;
    const QFont m_base = font(10);
    const QFont m_header = font(8, QFont::DemiBold, 1);
};

// Breaks the text into lines, stacks them from 0 down and adds up their heights; drawing then
// moves the whole stack to (x, y). The layout is made in the measuring pass too, because its
// height depends on where the lines break.
double PageLayout::wrapped(const QString &text, const QFont &f, const QColor &c, double x, double y, double width)
{
    // Line ends in the text start new lines.
    QTextLayout layout(withLineSeparators(text), f, m_device);
    QTextOption option;
    // Breaks between words where it can and inside a word where it must, so a long unbroken number
    // cannot run into the next column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double h = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width comes first: it is what fills the line with text, and the height read below is
        // only known after that.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, h));
        h += line.height();
    }
    layout.endLayout();
    if (m_painter) {
        m_painter->setPen(c);
        layout.draw(m_painter, QPointF(x, y));
    }
    // Never less than one line of the font, so an empty cell does not collapse its row.
    return std::max(h, QFontMetricsF(f, m_device).height());
}

// The height is that of the font and does not depend on the text, so the measuring pass can skip
// the cutting and still agree with the drawing pass.
double PageLayout::oneLine(const QString &text, const QFont &f, const QColor &c, double x, double y,
                           double width, bool alignRight)
{
    const QFontMetricsF fm(f, m_device);
    if (m_painter) {
        const QString shown = fm.elidedText(text, Qt::ElideRight, width);
        m_painter->setFont(f);
        m_painter->setPen(c);
        // Measured on the text after cutting; the uncut one could be wider than the column and
        // would start left of x.
        const double left = alignRight ? x + width - fm.horizontalAdvance(shown) : x;
        // drawText places the baseline, while y is the top of the line; the ascent is the distance
        // between them.
        m_painter->drawText(QPointF(left, y + fm.ascent()), shown);
    }
    return fm.height();
}

void PageLayout::rule(double y, double height, const QColor &c)
{
    if (m_painter)
        m_painter->fillRect(QRectF(kPadding, y, kContentWidth, height), c);
}

// Label and value start at the same height and the taller one sets the row. The gap goes between
// rows only, so one row adds none and an empty list takes no height.
double PageLayout::labelValueRows(const std::vector<ReportRow> &rows, double y, double gap)
{
    const double top = y;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            y += gap;
        const double valueX = kPadding + kLabelWidth + kRowSpacing;
        const double lh = wrapped(rows[i].label, m_base, kSecondary, kPadding, y, kLabelWidth);
        const double vh = wrapped(rows[i].value, m_base, kBlack, valueX, y, kContentWidth - kLabelWidth - kRowSpacing);
        y += std::max(lh, vh);
    }
    return y - top;
}

std::vector<double> PageLayout::columnWidths(const ReportTable &t) const
{
    // Every column as wide as its widest text, title included; the free-text
    // column takes what is left of the content column.
    const std::size_t n = std::size_t(t.titles.size());
    std::vector<double> natural(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        // Measured as table() draws it, in upper case and in the header font; measured otherwise,
        // a title could wrap in a column that was meant to fit it.
        natural[i] = naturalTextWidth(t.titles[qsizetype(i)].toUpper(), m_header, m_device);
        for (std::size_t r = 0; r < t.rows.size(); ++r) {
            stopIfCancelled(r);
            // A row may have fewer cells than there are titles; the missing ones do not widen
            // their columns.
            if (const QStringList &row = t.rows[r]; qsizetype(i) < row.size())
                natural[i] = std::max(natural[i], naturalTextWidth(row[qsizetype(i)], m_base, m_device));
        }
        natural[i] = std::ceil(natural[i]) + 1; // whole points, and room for rounding
    }
    // Gaps lie between columns only: five columns leave out 4 * 6 = 24 points. The check for 0
    // keeps n - 1, which is unsigned, from wrapping round.
    const double usable = kContentWidth - kCellGap * double(n > 0 ? n - 1 : 0);
    return fitColumnWidths(natural, t.wrapColumn, usable, kMinFreeWidth);
}

// Draws the header line and then the rows from y down and returns the height used. The widths are
// worked out afresh in each pass, from the same texts and the same device, so both passes wrap
// alike.
double PageLayout::table(const ReportTable &t, double y)
{
    const double top = y;
    const std::vector<double> widths = columnWidths(t);
    // Header line: titles in upper case, wrapping inside their columns, top-aligned.
    y += 4;
    double headerHeight = 0;
    double x = kPadding;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        headerHeight = std::max(headerHeight,
                                wrapped(t.titles[qsizetype(i)].toUpper(), m_header, kSecondary, x, y, widths[i]));
        x += widths[i] + kCellGap;
    }
    y += headerHeight + 4;
    // The line lies in the last half point of space already counted, so y does not move on for it.
    // The row lines below do the same.
    rule(y - 0.5, 0.5, printcolours::headerRule());
    // Rows: a text wider than its column wraps, and the row grows to its tallest cell.
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        stopIfCancelled(r);
        const QStringList &row = t.rows[r];
        y += 3;
        double rowHeight = 0;
        x = kPadding;
        for (std::size_t i = 0; i < widths.size() && qsizetype(i) < row.size(); ++i) {
            // The tallest cell so far decides the row's height. All cells start at the same y,
            // which moves on only after the last of them.
            rowHeight = std::max(rowHeight, wrapped(row[qsizetype(i)], m_base, kBlack, x, y, widths[i]));
            x += widths[i] + kCellGap;
        }
        y += rowHeight + 3;
        rule(y - 0.5, 0.5, printcolours::rowRule());
    }
    return y - top;
}

// Goes down the page from the top padding. The text and table methods return the height they took
// and not a new position, so each result is added to y; forgetting one would make the next item
// overlap it.
double PageLayout::run(const VehicleReport &r)
{
    double y = kPadding;

    // Header: report label, name and subtitle on the left; brand and date on the right.
    const double rightWidth = 180;
    double left = y;
    left += oneLine(QStringLiteral("VEHICLE REPORT"), font(10, QFont::DemiBold, 2.5), kOrange, kPadding, left,
                    kContentWidth - rightWidth);
    left += 4;
    left += wrapped(r.name, font(22, QFont::Bold), kBlack, kPadding, left, kContentWidth - rightWidth);
    left += 4;
    left += wrapped(r.subtitle, m_base, kSecondary, kPadding, left, kContentWidth - rightWidth);
    double right = y;
    const double rightX = kPadding + kContentWidth - rightWidth;
    right += oneLine(QStringLiteral("DULVO"), font(11, QFont::Bold, 2), kOrange, rightX, right, rightWidth, true);
    right += 2;
    right += oneLine(r.generatedAt, font(9), kSecondary, rightX, right, rightWidth, true);
    // The two sides of the header grow on their own, and a long name can wrap; the page goes on
    // below the lower one.
    y = std::max(left, right);

    y += kStackGap;
    rule(y, 0.5, printcolours::sectionRule());
    // Here the line's thickness is added to y, unlike in table(), where the line lies inside the
    // row.
    y += 0.5 + kStackGap;

    y += labelValueRows(r.identity, y, 6);

    for (const ReportSection &s : r.sections) {
        y += kStackGap;
        y += oneLine(s.title.toUpper(), font(9, QFont::DemiBold, 2), kOrange, kPadding, y, kContentWidth);
        y += 8;
        y += s.isTable() ? table(s.table, y) : labelValueRows(s.rows, y, 4);
    }

    // Footer: a divider, then the brand line and the date.
    y += kStackGap + 8;
    rule(y, 0.5, printcolours::sectionRule());
    y += 0.5 + 2;
    const QFont small = font(8);
    const double h = oneLine(r.footerText, small, kSecondary, kPadding, y, kContentWidth - 160);
    // Stands on the same line as the footer text. Its height is not added, as the same font gives
    // the same height.
    oneLine(r.generatedAt, small, kSecondary, kPadding + kContentWidth - 160, y, 160, true);
    y += h;
    return y + kPadding;
}

} // namespace

namespace VehicleReportRenderer {

void writePDF(const Vehicle &vehicle, const VehicleReportOptions &options, const QString &path)
{
    writePDF(VehicleReport::build(vehicle, options), path);
}

void writePDF(const VehicleReport &report, const QString &path, JobControl *control, double from)
{
    // Maps this method's own progress onto what is left above `from`: with 0.5, a part of 0.3
    // reports 0.65 and a part of 0.9 reports 0.95.
    const auto at = [from](double part) { return from + (1 - from) * part; };
    checkpoint(control, at(0));
    AtomicFile file(path);
    if (!file.open())
        throw ReportError();
    {
        // The writer lives only in this block, so it has let go of the file before commit() is
        // called.
        QPdfWriter writer(&file);
        writer.setResolution(72); // one device unit is one point
        writer.setCreator(QStringLiteral("Dulvo"));
        // Measured on the writer itself after its resolution is set, so the text has the same size
        // as when it is drawn. Rounding up, 812.3 to 813, keeps the last fraction on the page.
        const double height = std::ceil(PageLayout(&writer, nullptr, control).run(report));
        checkpoint(control, at(0.3));
        // Has to come before the painter begins, since that starts the first page with the size
        // then in force. The exact match keeps the measured height from being swapped for a
        // similar standard size.
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(kPageWidth, height), QPageSize::Point, QString(),
                                                   QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        QPainter painter;
        if (!painter.begin(&writer))
            throw ReportError(); // the file is thrown away
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(QRectF(0, 0, kPageWidth, height), printcolours::paper());
        PageLayout(&writer, &painter, control).run(report);
        // Ends the document and writes out what is still pending, which must happen before the
        // commit.
        painter.end();
    }
    checkpoint(control, at(0.9)); // the last moment to stop: nothing is committed yet
    if (!file.commit())
        throw ReportError(QStringLiteral("Could not write the PDF: %1").arg(file.errorString()));
}

void writeStoredPDF(const QString &storePath, const QUuid &vehicleId, const VehicleReportOptions &options,
                    const QString &path, JobControl &control)
{
    constexpr double kRowsMade = 0.5; // reading the records and making the rows: the first half
    VehicleReport report;
    {
        // The connection is open only while the report is built. `stored` belongs to it and must
        // not be used after this block; the report can be, as it holds plain texts. The cancel
        // flag is handed over so that the reading can see it too.
        StoreReadConnection store(storePath, control.cancelledFlag());
        const Vehicle *stored = storedVehicle(store.context(), vehicleId);
        if (!stored)
            throw ReportError(QStringLiteral("This vehicle has been deleted."));
        report = VehicleReport::build(*stored, options, &control, kRowsMade);
    }
    writePDF(report, path, &control, kRowsMade);
}

QString defaultFileName(const Vehicle &vehicle, const QDateTime &now)
{
    QString stem = formatInteger(vehicle.year()) + u'-' + vehicle.make() + u'-' + vehicle.model();
    // A make of two words gets a hyphen between them, like the parts themselves. The date is left
    // out of the stem and handed to safeFileName as a piece of its own.
    stem.replace(u' ', u'-');
    if (!vehicle.registrationPlate().isEmpty())
        stem += u'-' + vehicle.registrationPlate();
    const QString date = now.toUTC().date().toString(Qt::ISODate);
    return safeFileName(QStringLiteral("Dulvo-Report-") + stem, QStringLiteral("pdf"), u'-' + date);
}

QString vehicleLabel(const Vehicle &vehicle)
{
    // Trimmed before the plate is added, so a vehicle with neither make nor model shows its year
    // with no loose spaces before the dot.
    QString text = trimmedHorizontally(formatInteger(vehicle.year()) + u' ' + vehicle.make() + u' ' + vehicle.model());
    if (!vehicle.registrationPlate().isEmpty())
        text += QStringLiteral(" \u00B7 ") + vehicle.registrationPlate();
    return text;
}

} // namespace VehicleReportRenderer

} // namespace dulvo
