/*
 * Lays out a table as text and rules on PDF pages, with heights counted upwards from the page's
 * bottom edge and flipped by toDevice() when something is drawn. The state shared by the drawing
 * methods is m_y, the top of the space still free: headings, header and rows each lower it, and
 * newPage() sets it back. Inside the callback of render(), the footer text and headings come
 * first, then fitColumns(), beginTable(), the rows and finish(). fitColumns() has to precede
 * beginTable(), since both header and rows are drawn at the column positions it sets.
 */
#include "Services/Interchange/PdfTable.h"

#include "Models/StoreReadConnection.h"
#include "Services/Common/TextRules.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace dulvo {

namespace {

// Measuring, wrapping and drawing share this one set of line ends, so a width measured for a text
// holds for the lines it is later split into.
bool breaksLine(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace

QString withLineSeparators(const QString &text)
{
    QString laid = text;
    // The pair goes first: taken one by one, its two characters would become two separators and
    // show an empty line between.
    laid.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    for (QChar &c : laid)
        if (breaksLine(c))
            c = QChar::LineSeparator;
    return laid;
}

QFont pdfFont(double points, QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPointSizeF(points);
    f.setWeight(weight);
    f.setKerning(true);
    return f;
}

// m_y is computed from m_style, not from the moved-from parameter, which works because the class
// declares m_style before m_y.
PdfTable::PdfTable(QPdfWriter &writer, QPainter &painter, std::vector<Column> columns, int wrapColumn,
                   Style style)
    : m_writer(writer), m_painter(painter), m_columns(std::move(columns)), m_wrapColumn(wrapColumn),
      m_style(std::move(style)), m_y(m_style.pageHeight - m_style.margin)
{
}

void PdfTable::heading(const QString &text, const QFont &font, const QColor &color, double drop,
                       double advance)
{
    m_painter.setFont(font);
    m_painter.setPen(color);
    m_painter.drawText(QPointF(m_style.margin, toDevice(m_y - drop)), text);
    m_y -= advance;
}

void PdfTable::drawCell(const QString &text, const Column &col, double y, const QFont &font)
{
    // One line in a rectangle of the column's width and one line's height
    // whose bottom edge is at y. Rows come here already wrapped to the
    // column; the elision only guards against rounding.
    QString line = text;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (breaksLine(line[i])) {
            line.truncate(i);
            break;
        }
    }
    const QFontMetricsF fm(font, m_painter.device());
    const QString shown = fm.elidedText(line, Qt::ElideRight, col.width + 1);
    const double advance = fm.horizontalAdvance(shown);
    // A right-aligned text starts so that it ends at the column's right edge: with x 40, width 60
    // and a text 25 wide it starts at 75.
    const double x = col.align == Qt::AlignRight ? col.x + col.width - advance : col.x;
    m_painter.setFont(font);
    m_painter.setPen(m_style.label);
    // drawText() takes a baseline, so the ascent is added to the line's top edge; device y grows
    // downwards.
    m_painter.drawText(QPointF(x, toDevice(y + m_style.lineHeight) + fm.ascent()), shown);
}

double naturalTextWidth(const QString &text, const QFont &font, QPaintDevice *device)
{
    // The metrics are those of the device drawn on, because a font of the same point size measures
    // differently at another resolution.
    const QFontMetricsF fm(font, device);
    double widest = 0;
    QString line;
    auto take = [&] {
        widest = std::max(widest, fm.horizontalAdvance(trimmedHorizontally(line)));
        line.clear();
    };
    for (QChar c : text) {
        if (breaksLine(c))
            take();
        else
            line.append(c);
    }
    // The last line has no break after it and is taken here; an empty text gives 0.
    take();
    return widest;
}

// The free column's own natural width is never used. Example: natural 50, 200, 300 and a free
// column, usable 500, minFreeWidth 110. The others need 550 but may have 390, so they are capped
// at 170 and become 50, 170, 170, which leaves the free column its 110.
std::vector<double> fitColumnWidths(const std::vector<double> &natural, int wrapColumn, double usable,
                                    double minFreeWidth)
{
    const std::size_t n = natural.size();
    const bool hasFree = wrapColumn >= 0 && std::size_t(wrapColumn) < n;
    // With -1 no index matches, so every column counts among the others; an index past the end is
    // treated the same way.
    const int free = hasFree ? wrapColumn : -1;
    const double forOthers = hasFree ? usable - minFreeWidth : usable;

    double othersNeed = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (int(i) != free)
            othersNeed += natural[i];
    std::vector<double> width = natural;
    if (othersNeed > forOthers) {
        // The widest columns give up width to one common cap, so the narrow
        // ones (dates, amounts) keep their one line.
        std::vector<double> sorted;
        for (std::size_t i = 0; i < n; ++i)
            if (int(i) != free)
                sorted.push_back(natural[i]);
        std::sort(sorted.begin(), sorted.end());
        double below = 0; // the sum of the columns narrower than the cap
        double cap = 0;
        for (std::size_t k = 0; k < sorted.size(); ++k) {
            const double remaining = double(sorted.size() - k);
            // An even share of what the narrower columns leave. For 50, 200, 300 in 390: 390 / 3 =
            // 130 is more than 50, so 50 stays whole; then (390 - 50) / 2 = 170 is not more than
            // 200, and the search ends.
            cap = (forOthers - below) / remaining;
            if (cap <= sorted[k])
                break;
            below += sorted[k];
        }
        // Rounded down so that the capped columns do not outgrow their share; the fraction goes to
        // the free column, if there is one.
        cap = std::max(std::floor(cap), 24.0);
        for (std::size_t i = 0; i < n; ++i)
            if (int(i) != free)
                width[i] = std::min(natural[i], cap);
    }
    if (hasFree) {
        double others = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (int(i) != free)
                others += width[i];
        width[std::size_t(free)] = std::max(usable - others, 24.0);
    }
    return width;
}

void PdfTable::fitColumns(const std::vector<QStringList> &rows, double gap, double minFreeWidth)
{
    constexpr std::size_t kRowsBetweenLooks = 256;
    const std::size_t n = m_columns.size();
    if (n == 0)
        return;
    std::vector<double> natural(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        natural[i] = naturalTextWidth(m_columns[i].title, m_style.header, m_painter.device());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (r % kRowsBetweenLooks == 0)
                StoreReadConnection::stopIfGivenUp(); // made over a read a Stop gives up
            // A row may have fewer cells than there are columns; the missing ones do not count.
            if (const QStringList &row = rows[r]; qsizetype(i) < row.size())
                natural[i] = std::max(natural[i], naturalTextWidth(row.at(qsizetype(i)), m_style.body,
                                                                   m_painter.device()));
        }
        natural[i] = std::ceil(natural[i]) + 1; // whole points, and room for rounding
    }
    // Two points short of the right margin: right-aligned texts end inside it.
    const double usable = m_style.pageWidth - 2 * m_style.margin - gap * double(n - 1) - 2;
    const std::vector<double> width = fitColumnWidths(natural, m_wrapColumn, usable, minFreeWidth);
    double x = m_style.margin;
    for (std::size_t i = 0; i < n; ++i) {
        m_columns[i].x = x;
        m_columns[i].width = width[i];
        x += width[i] + gap;
    }
}

void PdfTable::rule(double y, double width, const QColor &color)
{
    // Saved and restored so that the rule's pen does not stay set for later drawing.
    m_painter.save();
    QPen pen(color);
    pen.setWidthF(width);
    m_painter.setPen(pen);
    m_painter.drawLine(QPointF(m_style.margin, toDevice(y)),
                       QPointF(m_style.pageWidth - m_style.margin, toDevice(y)));
    m_painter.restore();
}

// Lowers m_y by the line height plus 8 points. At a line height of 14 that is the 22 addRow()
// subtracts for a repeated header: from 752 the text's bottom is at 738, the rule at 736 and the
// rows start at 730.
void PdfTable::drawHeader()
{
    for (const Column &col : m_columns)
        drawCell(col.title, col, m_y - m_style.lineHeight, m_style.header);
    const double r = m_y - (m_style.lineHeight + 4);
    rule(r + 2, 0.8, m_style.label);
    m_y = r - 4;
}

void PdfTable::beginTable() { drawHeader(); }

void PdfTable::drawFooter()
{
    m_painter.setFont(m_style.footer);
    m_painter.setPen(m_style.tertiaryLabel);
    m_painter.drawText(QPointF(m_style.margin, toDevice(m_style.margin * 0.5)), m_footer);
}

void PdfTable::newPage()
{
    // The footer belongs to the page being left, so it is drawn before the writer moves on. It
    // takes m_footer as it is now, so setFooter() must come before the first page break.
    drawFooter();
    m_writer.newPage();
    m_y = m_style.pageHeight - m_style.margin;
    drawHeader();
}

void PdfTable::finish() { drawFooter(); }

QStringList PdfTable::wrap(const QString &text, const QFont &font, double width) const
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    // Hard line ends in the text start new lines.
    const QString laid = withLineSeparators(text);
    QTextLayout layout(laid, font, m_painter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The line holds no text until it is given a width, so its start and length are read only
        // afterwards.
        line.setLineWidth(width);
        // Positions refer to `laid`, which is shorter than `text` where "\r\n" became one
        // character.
        QString piece = laid.mid(line.textStart(), line.textLength());
        piece.remove(QChar::LineSeparator);
        lines.append(trimmedHorizontally(piece));
    }
    layout.endLayout();
    return lines;
}

void PdfTable::addRow(const QStringList &cells)
{
    const double lineHeight = m_style.lineHeight;
    const double tableTop = m_style.pageHeight - m_style.margin;
    const double bottomLimit = m_style.margin + 24;              // rows end above this
    // With the default style 752 - 22 - 64 = 666 points, or 47 lines of 14. A row of 48 lines fits
    // no page and is split.
    const double freshPageRoom = tableTop - 22 - bottomLimit;    // below a repeated header

    // Every cell as the lines its column shows.
    std::vector<QStringList> lines(m_columns.size());
    // Starts at one, so a row of empty cells, for which wrap() gives no lines, still takes a
    // line's height.
    qsizetype lineCount = 1;
    for (std::size_t i = 0; i < m_columns.size() && qsizetype(i) < cells.size(); ++i) {
        lines[i] = wrap(cells.at(qsizetype(i)), m_style.body, m_columns[i].width);
        lineCount = std::max(lineCount, lines[i].size());
    }
    const double height = lineHeight * double(lineCount);

    // A row that does not fit starts a new page, unless nothing would be
    // gained: a row taller than a fresh page starts here when its first line
    // fits, and goes on over the next pages.
    const bool fits = m_y - height >= bottomLimit;
    const bool firstLineFits = m_y - lineHeight >= bottomLimit;
    if (!fits && (height <= freshPageRoom || !firstLineFits))
        newPage();

    double lineY = m_y - lineHeight;
    for (qsizetype l = 0; l < lineCount; ++l) {
        if (l > 0) {
            lineY -= lineHeight;
            if (lineY < bottomLimit) {
                newPage();
                // newPage() has moved m_y below the repeated header, so the line's position is
                // taken anew from there.
                lineY = m_y - lineHeight;
            }
        }
        for (std::size_t i = 0; i < m_columns.size(); ++i)
            if (l < lines[i].size())
                drawCell(lines[i].at(l), m_columns[i], lineY, m_style.body);
    }

    // lineY is the bottom of the last line, possibly pages after the row began; the rule runs one
    // point below it and the next row starts one point below the rule.
    m_y = lineY - 2;
    rule(m_y + 1, 0.3, m_style.separator);
}

std::optional<QByteArray> PdfTable::render(const Style &style,
                                           const std::function<void(QPdfWriter &, QPainter &)> &draw)
{
    QByteArray bytes;
    {
        // This block ends before `bytes` is looked at, so painter, writer and buffer are gone by
        // then, in that order, each before the one it writes to.
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly))
            return std::nullopt;
        QPdfWriter writer(&buffer);
        writer.setResolution(72); // one device unit is one point
        // The page has no margins of its own, so device coordinates start at the paper's corner,
        // as toDevice() and m_style.margin assume.
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(style.pageWidth, style.pageHeight), QPageSize::Point),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        QPainter painter;
        if (!painter.begin(&writer))
            return std::nullopt;
        painter.setRenderHint(QPainter::Antialiasing);
        draw(writer, painter);
        if (!painter.end())
            return std::nullopt;
    }
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace dulvo
