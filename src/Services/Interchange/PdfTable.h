#pragma once

// A table laid out on PDF pages: a few heading lines on the first page, a
// header row repeated at the top of every page, rows as tall as their
// longest cell (a text wider than its column wraps onto more lines; nothing
// is cut), a row that does not fit starts a new page and a row taller than a
// page goes on over the next ones, thin rules between rows and a footer line
// on every page. fitColumns() sizes the columns to what they will hold. Drawn with
// QPdfWriter, QPainter and QTextLayout at one device unit per point; the
// exports of every area (maintenance log, report) lay their tables out here.

#include "Services/Interchange/PrintColours.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QPaintDevice;
class QPainter;
class QPdfWriter;

namespace dulvo {

// The system font at `points` and `weight`, with kerning.
QFont pdfFont(double points, QFont::Weight weight);

// `text` with every line end ("\r\n", "\n", "\r", paragraph separator) made
// the line separator QTextLayout breaks lines at.
QString withLineSeparators(const QString &text);

// The width of the widest line of `text` (its line breaks start new lines,
// spaces and tabs at a line's ends left out) in `font` on `device`.
double naturalTextWidth(const QString &text, const QFont &font, QPaintDevice *device);

// Widths of columns side by side in `usable` points (gaps left out), from
// `natural`, the width of each column's widest text: each column takes its
// natural width and the free-text column `wrapColumn` (-1: none) what is
// left. When that would leave it less than `minFreeWidth` (or, without one,
// the columns need more than `usable`), the widest other columns give up
// width to one common cap, so the narrow ones (dates, amounts) keep their
// one line and the longer texts wrap. No column is narrower than 24 points.
std::vector<double> fitColumnWidths(const std::vector<double> &natural, int wrapColumn, double usable,
                                    double minFreeWidth);

// Page size, margins, line height, colours and fonts of a table.
struct PdfTableStyle {
    double pageWidth = 612; // US Letter, portrait, in points
    double pageHeight = 792;
    double margin = 40;
    double lineHeight = 14;
    QColor label = printcolours::tableLabel();
    QColor secondaryLabel = printcolours::tableSecondaryLabel();
    QColor tertiaryLabel = printcolours::tableTertiaryLabel();
    QColor separator = printcolours::tableSeparator();
    QFont header = pdfFont(9, QFont::DemiBold);
    QFont body = pdfFont(9, QFont::Normal);
    QFont footer = pdfFont(8, QFont::Normal);
};

class PdfTable {
public:
    struct Column {
        double x;            // from the page's left edge, in points
        double width;
        QString title;
        Qt::Alignment align = Qt::AlignLeft;
    };

    using Style = PdfTableStyle;

    // `wrapColumn`: the column of free text, which takes the width the others
    // leave once fitColumns() has run (-1: none).
    PdfTable(QPdfWriter &writer, QPainter &painter, std::vector<Column> columns, int wrapColumn,
             Style style = Style());

    const Style &style() const { return m_style; }

    // A heading line above the table: its baseline `drop` points below the
    // current position, which then moves down by `advance`.
    void heading(const QString &text, const QFont &font, const QColor &color, double drop, double advance);
    // The footer text drawn at the bottom of every page.
    void setFooter(const QString &text) { m_footer = text; }

    // Places the columns side by side from the left margin, `gap` points
    // apart: each takes the width of its widest text (its title in the header
    // font, its cells in the body font, in the current locale's texts), and
    // the free-text column what is left. When that would leave it less than
    // `minFreeWidth`, the widest other columns give up width evenly (their
    // longer texts then wrap) until it has that much.
    void fitColumns(const std::vector<QStringList> &rows, double gap = 8, double minFreeWidth = 110);

    const std::vector<Column> &columns() const { return m_columns; }

    // The header row; call once after the headings.
    void beginTable();
    // One row: a text per column, as many as there are columns. A text wider
    // than its column, or with line breaks, goes on over more lines.
    void addRow(const QStringList &cells);
    // The last page's footer.
    void finish();

    // A PDF of one or more pages drawn by `draw`; nothing when the writer
    // or the painter failed.
    static std::optional<QByteArray> render(const Style &style,
                                            const std::function<void(QPdfWriter &, QPainter &)> &draw);

private:
    double toDevice(double y) const { return m_style.pageHeight - y; } // PDF y grows upwards
    void drawCell(const QString &text, const Column &col, double y, const QFont &font);
    void drawHeader();
    void drawFooter();
    void newPage();
    void rule(double y, double width, const QColor &color);
    QStringList wrap(const QString &text, const QFont &font, double width) const;

    QPdfWriter &m_writer;
    QPainter &m_painter;
    std::vector<Column> m_columns;
    int m_wrapColumn;
    Style m_style;
    QString m_footer;
    double m_y;
};

} // namespace dulvo
