/*
 * Builds a fixed-size About card and keeps its two figures in step with the store. The constructor
 * lays out the header, a scroll area and the footer, then fills in the figures, which stay at 0
 * until setContainer() supplies a context. From then on the context's changed signal triggers a
 * recount. The longer text sections are added one event loop turn later, so the column they go
 * into has to keep its closing stretch as its last item. The rounded background is painted by hand
 * on a translucent widget.
 */
#include "Views/AboutView.h"

#include "Models/ModelContext.h"
#include "Views/ShellResources.h"
#include "Views/Style/ScreenColours.h"
#include "Views/Style/Style.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <openssl/crypto.h>
#include <sqlite3.h>
#include <unicode/uversion.h>

#include <exception>

namespace dulvo {

namespace {

// Set during static initialisation, so brandOrange() has to work before a QApplication exists.
const QColor kOrange = viewstyle::brandOrange();

// The colour comes in by value, so kOrange itself stays as it is. The alpha runs from 0 to 1 and
// replaces the one the colour had; it does not multiply it.
QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// The size is in pixels, so the text keeps its proportion to the fixed card whatever the system's
// point size. The parent owns the label. Callers that want letter spacing or italics take font()
// back, change it and set it again, which keeps the size and weight given here.
QLabel *makeLabel(const QString &text, int pixelSize, QFont::Weight weight, const QColor &color,
                  QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    label->setFont(f);
    // The colour through the palette: a style sheet of its own for each of
    // the card's labels would make opening the window slow.
    viewstyle::setTextColor(label, color);
    return label;
}

// Returns a box whose layout holds just the heading. statRow() and bulletRow() append to that
// layout and cast it to QVBoxLayout unchecked, so it must stay one.
QWidget *section(const QString &title, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QLabel *heading = makeLabel(title.toUpper(), 11, QFont::Bold, withAlpha(kOrange, 0.75), box);
    QFont f = heading->font();
    // Absolute spacing is a fixed number of pixels added after each letter, here 2.5, not a
    // percentage of the letter's width.
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2.5);
    heading->setFont(f);
    column->addWidget(heading);
    return box;
}

// Returns the value label and not the row, so that the caller can keep it and change the figure
// later.
QLabel *statRow(QWidget *sectionBox, const QString &label)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(makeLabel(label, 13, QFont::Normal, viewstyle::onDarkGround(0.7), sectionBox),
                   0, Qt::AlignBaseline);
    row->addStretch(1);
    QLabel *value = makeLabel(QStringLiteral("0"), 20, QFont::Bold, kOrange, sectionBox);
    QFont f = value->font();
    f.setStyleHint(QFont::Monospace);
    // The system's fixed-width family comes first and the label's own family is the fallback. Only
    // the families change, so the size of 20 and the bold weight stay.
    f.setFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family(), f.family()});
    value->setFont(f);
    row->addWidget(value, 0, Qt::AlignBaseline);
    static_cast<QVBoxLayout *>(sectionBox->layout())->addLayout(row);
    return value;
}

// The marker's fixed 10 pixels plus the spacing of 10 start the body 20 pixels in, and wrapped
// lines keep that indent because the body is a label of its own.
void bulletRow(QWidget *sectionBox, const QString &text)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    QLabel *marker = makeLabel(QStringLiteral("›"), 13, QFont::Bold, kOrange, sectionBox);
    marker->setFixedWidth(10);
    marker->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QLabel *body = makeLabel(text, 13, QFont::Normal, viewstyle::onDarkGround(0.88), sectionBox);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(marker, 0, Qt::AlignTop);
    // The stretch of 1 gives the body all the width the marker leaves, and that width decides
    // where its lines wrap.
    row->addWidget(body, 1, Qt::AlignTop);
    static_cast<QVBoxLayout *>(sectionBox->layout())->addLayout(row);
}

// Black fades over the scroll area's ends: the card is black, so this reads
// as the content fading out at both edges.
class EdgeFade : public QWidget {
public:
    EdgeFade(bool top, QWidget *parent) : QWidget(parent), m_top(top)
    {
        // The strips lie on top of the scrolled content, so mouse events have to pass through them
        // to reach it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        // Qt::transparent is black with zero alpha. For the top strip, position 0 is opaque and 1
        // is clear; the bottom strip swaps the two, so the opaque end is at the outer edge both
        // times.
        g.setColorAt(m_top ? 0 : 1, viewstyle::darkGround());
        g.setColorAt(m_top ? 1 : 0, Qt::transparent);
        p.fillRect(rect(), g);
    }

private:
    bool m_top;
};

// The two strips are children of the scroll area and not of the scrolled content, so they stay in
// place while the content moves. They have no useful geometry until the first resize event places
// them.
class CreditsArea : public QScrollArea {
public:
    explicit CreditsArea(QWidget *parent)
        : QScrollArea(parent), m_top(new EdgeFade(true, this)), m_bottom(new EdgeFade(false, this))
    {
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        const QRect vp = viewport()->geometry();
        // Eight per cent of the visible height: a viewport 500 pixels high gets strips of 40.
        const int fade = int(vp.height() * 0.08);
        m_top->setGeometry(vp.left(), vp.top(), vp.width(), fade);
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. With top 0, height
        // 500 and a fade of 40, bottom() is 499 and the strip starts at 460, covering rows 460 to
        // 499.
        m_bottom->setGeometry(vp.left(), vp.bottom() + 1 - fade, vp.width(), fade);
        // The viewport is a sibling of the strips, so they show only while they are above it in
        // the stacking order.
        m_top->raise();
        m_bottom->raise();
    }

private:
    EdgeFade *m_top;
    EdgeFade *m_bottom;
};

// Asks the ICU library loaded at run time, which can differ from the headers the program was built
// with.
QString icuVersion()
{
    UVersionInfo info;
    u_getVersion(info);
    char text[U_MAX_VERSION_STRING_LENGTH] = {};
    u_versionToString(info, text);
    return QString::fromLatin1(text);
}

// These are functions of the loaded library, unlike the OPENSSL_VERSION_ macros, which are fixed
// when the program is compiled.
QString opensslVersion()
{
    return QStringLiteral("%1.%2.%3")
        .arg(OPENSSL_version_major())
        .arg(OPENSSL_version_minor())
        .arg(OPENSSL_version_patch());
}

// The sections of wrapped lines under the figures: what the app offers,
// what it is built with and the credits, before the stretch that ends
// `sections`.
void addCreditSections(QWidget *content, QVBoxLayout *sections)
{
    // Inserts just before the final stretch. With the garage section and the stretch the count is
    // 2, so the first box goes to index 1, the next to index 2, and the boxes keep the order of
    // the calls.
    const auto add = [sections](QWidget *box) { sections->insertWidget(sections->count() - 1, box); };
    QWidget *features = section(QStringLiteral("Features"), content);
    for (const char *text : {"Multi-vehicle management with full history",
                             "MOT, road tax, insurance & warranty reminders",
                             "Fuel log with MPG / L·100km analytics",
                             "OBD-II diagnostics with DTC lookup",
                             "Maintenance log with predictive intervals",
                             "Parts inventory with usage tracking",
                             "iOS companion with sync over the local network"})
        bulletRow(features, QString::fromUtf8(text));
    add(features);

    QWidget *builtWith = section(QStringLiteral("Built with"), content);
    for (const QString &row : AboutView::builtWithRows())
        bulletRow(builtWith, row);
    add(builtWith);

    QWidget *thanks = section(QStringLiteral("Credits"), content);
    bulletRow(thanks, QStringLiteral("Design & Development · Pumwick"));
    bulletRow(thanks, QStringLiteral("Developed with the help of an AI coding assistant"));
    add(thanks);
}

} // namespace

AboutView::AboutView(QWidget *parent) : QWidget(parent)
{
    ensureShellResources();
    setFixedSize(kWidth, kHeight);
    // Leaves the area outside the rounded corners see-through; paintEvent() fills the card itself.
    setAttribute(Qt::WA_TranslucentBackground);

    auto *column = new QVBoxLayout(this);
    // One pixel is left free at the sides and the bottom so that the children do not cover the
    // outline drawn by paintEvent(). The top needs none, as the header brings its own margin of
    // 36.
    column->setContentsMargins(1, 0, 1, 1);
    column->setSpacing(0);

    // Header.
    auto *header = new QVBoxLayout;
    header->setContentsMargins(0, 36, 0, 24);
    header->setSpacing(14);
    QSvgRenderer iconArt(appIconPath());
    // When the artwork cannot be loaded the label is left out, and the header simply starts with
    // the name.
    if (iconArt.isValid()) {
        auto *iconLabel = new QLabel(this);
        const qreal dpr = devicePixelRatioF();
        // The pixmap is made in device pixels: a ratio of 1.5 gives 192 by 192, still shown as 128
        // by 128. The ratio is set only after drawing, so the painter fills the whole pixmap in
        // raw pixels.
        QPixmap pm(QSize(128, 128) * dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        iconArt.render(&p);
        // The painter must release the pixmap before it is changed and handed to the label.
        p.end();
        pm.setDevicePixelRatio(dpr);
        iconLabel->setPixmap(pm);
        iconLabel->setFixedSize(128, 128);
        auto *shadow = new QGraphicsDropShadowEffect(iconLabel);
        shadow->setColor(withAlpha(kOrange, 0.35));
        shadow->setBlurRadius(36);
        shadow->setOffset(0, 4);
        // The label takes ownership of the effect, and a widget holds only one at a time.
        iconLabel->setGraphicsEffect(shadow);
        header->addWidget(iconLabel, 0, Qt::AlignHCenter);
    }
    QLabel *name = makeLabel(tr("DULVO"), 34, QFont::Black, kOrange, this);
    QFont nameFont = name->font();
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 5);
    name->setFont(nameFont);
    auto *nameShadow = new QGraphicsDropShadowEffect(name);
    nameShadow->setColor(withAlpha(kOrange, 0.4));
    nameShadow->setBlurRadius(16);
    nameShadow->setOffset(0, 2);
    name->setGraphicsEffect(nameShadow);
    header->addWidget(name, 0, Qt::AlignHCenter);
    QLabel *tagline = makeLabel(tr("Every mile, every service, every receipt."), 13, QFont::Normal,
                                viewstyle::onDarkGround(0.7), this);
    QFont italic = tagline->font();
    italic.setItalic(true);
    tagline->setFont(italic);
    header->addWidget(tagline, 0, Qt::AlignHCenter);
    QLabel *version = makeLabel(versionLine(), 11, QFont::Normal, viewstyle::onDarkGround(0.5), this);
    // This replaces the whole font from makeLabel(), so the pixel size has to be given again.
    version->setFont([&] {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPixelSize(11);
        return f;
    }());
    header->addWidget(version, 0, Qt::AlignHCenter);
    column->addLayout(header);

    // Credits.
    auto *credits = new CreditsArea(this);
    credits->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the viewport's width, which makes the bullet texts wrap, and grow in
    // height when the later sections arrive.
    credits->setWidgetResizable(true);
    credits->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    credits->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
        "QScrollBar::handle:vertical { background: %1; border-radius: 4px;"
        " min-height: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
                               .arg(viewstyle::sheetColour(viewstyle::onDarkGround(0.25))));
    // Made without a parent, because setWidget() below hands it to the scroll area.
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *sections = new QVBoxLayout(content);
    sections->setContentsMargins(32, 12, 32, 12);
    sections->setSpacing(22);

    QWidget *garage = section(QStringLiteral("Your garage"), content);
    m_vehicles = statRow(garage, QStringLiteral("Vehicles tracked"));
    m_records = statRow(garage, QStringLiteral("Records collected"));
    sections->addWidget(garage);

    // Has to remain the last item, since addCreditSections() inserts in front of it. It also keeps
    // the sections at the top while they are shorter than the viewport.
    sections->addStretch(1);
    // The timer below uses the content as its context object, so its call is dropped if the card
    // is destroyed before the next turn.
    credits->setWidget(content);
    column->addWidget(credits, 1);
    // The wrapped lines are slow to measure: they follow a turn later, so
    // that the card shows at once.
    QTimer::singleShot(0, content, [content, sections] { addCreditSections(content, sections); });

    // Footer.
    auto *rule = new QWidget(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(viewstyle::sheetColour(withAlpha(kOrange, 0.2))));
    column->addWidget(rule);
    QLabel *copyright = makeLabel(tr("© 2026 Pumwick. All rights reserved."), 10, QFont::Normal,
                                  viewstyle::onDarkGround(0.4), this);
    copyright->setAlignment(Qt::AlignCenter);
    copyright->setContentsMargins(0, 12, 0, 12);
    column->addWidget(copyright);

    // Needs both value labels, made above. No context is set yet, so both figures read 0.
    refreshFigures();
}

void AboutView::setContainer(ModelContainer *container)
{
    // Without this, a context set earlier would go on triggering recounts, and setting the same
    // one twice would connect it twice. The QPointer reads null if that context has been destroyed
    // meanwhile.
    if (m_context)
        disconnect(m_context, nullptr, this, nullptr);
    m_container = container;
    m_context = container ? &container->mainContext() : nullptr;
    if (m_context)
        connect(m_context, &ModelContext::changed, this, &AboutView::refreshFigures);
    refreshFigures();
}

// A version of 2.3.0 and a build of 41 give "Version 2.3.0 · build 41". The build macro must
// expand to a string literal; an empty one falls back to 1, as an undefined one does.
QString AboutView::versionLine()
{
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral("0.1.0");
#ifdef DULVO_BUILD_NUMBER
    const QString build = QStringLiteral(DULVO_BUILD_NUMBER);
#else
    const QString build = QStringLiteral("1");
#endif
    return tr("Version %1 · build %2").arg(version, build.isEmpty() ? QStringLiteral("1") : build);
}

qint64 AboutView::totalRecords(ModelContext &context)
{
    qint64 total = 0;
    for (RecordType type : {RecordType::MaintenanceEvent, RecordType::FuelEntry,
                            RecordType::InventoryItem, RecordType::ComplianceRecord}) {
        // Each type has its own try, so one failure costs only its own share: counts of 12, a
        // failure, 5 and 3 give 20.
        try {
            total += context.fetchCount(type);
        } catch (const std::exception &) {
        }
    }
    return total;
}

// qVersion() and sqlite3_libversion() also report the libraries in use at run time, not the
// headers.
QStringList AboutView::builtWithRows()
{
    return {
        QStringLiteral("Qt %1 Widgets · SQLite %2")
            .arg(QString::fromLatin1(qVersion()), QString::fromLatin1(sqlite3_libversion())),
        QStringLiteral("ICU %1 for locale-aware numbers, dates and currencies").arg(icuVersion()),
        QStringLiteral("OpenSSL %1 for cryptography").arg(opensslVersion()),
    };
}

// Reads the label, so it gives the figure of the last refresh and does not count again.
QString AboutView::vehiclesTrackedText() const { return m_vehicles->text(); }
QString AboutView::recordsCollectedText() const { return m_records->text(); }

void AboutView::refreshFigures()
{
    qint64 vehicles = 0;
    qint64 records = 0;
    if (m_context) {
        // Caught separately, so that a failed vehicle count shows 0 and the records are still
        // counted.
        try {
            vehicles = m_context->fetchCount(RecordType::Vehicle);
        } catch (const std::exception &) {
        }
        records = totalRecords(*m_context);
    }
    // Plain digits, never grouped.
    m_vehicles->setText(QString::number(vehicles));
    m_records->setText(QString::number(records));
}

void AboutView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen one pixel wide is centred on its path. The inset of half a pixel puts the outline
    // exactly on the outermost pixels; on the bare edge, half of it would fall outside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(card, 18, 18);
    p.fillPath(path, viewstyle::darkGround());
    p.setPen(QPen(withAlpha(kOrange, 0.35), 1));
    p.drawPath(path);
}

// windowHandle() is null until the window has a native counterpart, hence the check. From
// startSystemMove() on, the platform carries out the drag.
void AboutView::mousePressEvent(QMouseEvent *event)
{
    // The card moves with its window when dragged by its background.
    if (event->button() == Qt::LeftButton && window()->windowHandle())
        window()->windowHandle()->startSystemMove();
    QWidget::mousePressEvent(event);
}

} // namespace dulvo
