/*
 * Turns a symbol name into a drawable icon in two steps: table() finds the codepoint, and
 * canDraw() checks that the loaded font holds it, with the desktop theme icon as the second
 * choice. The font lives in one FontState, filled by loadFont() on the first query or taken over
 * from the worker that preloadFont() started. That state has no lock, so the calls belong on the
 * GUI thread; the worker gets only a copy of the path and its own result slot. Glyph icons keep a
 * codepoint and a colour, and look up font and palette at each paint.
 */
#include "Platform/IconProvider.h"

#include "Platform/WorkerThread.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>

#include <memory>

namespace dulvo {

namespace {

// One row of the table. glyph must not be 0, since glyphCodepoint() returns 0 for an unlisted
// name; with a null theme, a glyph the font cannot draw leaves an empty icon.
struct Mapping {
    const char *symbol;
    char32_t glyph;      // Material Icons codepoint
    const char *theme;   // freedesktop icon name, or nullptr
};

// Design symbol name -> Material Icons glyph (name in the comment) and theme icon.
constexpr Mapping kMappings[] = {
    // Vehicles and sections
    {"car.fill", 0xe531, nullptr},                      // directions_car
    {"car.side", 0xe62c, nullptr},                      // time_to_leave
    {"car.2.fill", 0xe531, nullptr},                    // directions_car
    {"car.side.arrowtriangle.up.arrowtriangle.down.fill", 0xea16, nullptr}, // height
    {"chart.line.uptrend.xyaxis", 0xe6e1, nullptr},     // show_chart
    {"wrench.and.screwdriver", 0xe869, nullptr},        // build
    {"wrench.and.screwdriver.fill", 0xe869, nullptr},   // build
    {"wrench.adjustable.fill", 0xf10b, nullptr},        // handyman
    {"fuelpump", 0xe546, nullptr},                      // local_gas_station
    {"fuelpump.fill", 0xe546, nullptr},                 // local_gas_station
    {"shippingbox", 0xe1a1, nullptr},                   // inventory_2
    {"shippingbox.fill", 0xe1a1, nullptr},              // inventory_2
    {"checkmark.seal", 0xef76, nullptr},                // verified
    {"checkmark.seal.fill", 0xef76, nullptr},           // verified
    {"heart.text.square.fill", 0xe1d5, nullptr},        // health_and_safety
    {"waveform.path.ecg.rectangle.fill", 0xeaa2, nullptr}, // monitor_heart
    {"list.clipboard.fill", 0xe85d, nullptr},           // assignment
    {"cart.fill", 0xe8cc, nullptr},                     // shopping_cart
    {"checklist", 0xe6b1, nullptr},                     // checklist
    {"gauge", 0xe9e4, nullptr},                         // speed
    // Maintenance and inventory categories
    {"engine.combustion.fill", 0xea56, nullptr},        // car_repair
    {"gearshape.2.fill", 0xf05e, nullptr},              // settings_suggest
    {"thermometer.snowflake", 0xeb3b, nullptr},         // ac_unit
    {"snowflake", 0xeb3b, nullptr},                     // ac_unit
    {"air.conditioner.horizontal", 0xf10e, nullptr},    // hvac
    {"bolt.fill", 0xea0b, nullptr},                     // bolt
    {"circle.circle", 0xe57b, nullptr},                 // trip_origin
    {"circle.hexagongrid.fill", 0xe3a5, nullptr},       // blur_on
    {"brakesignal", 0xe610, nullptr},                   // disc_full
    {"drop.fill", 0xe798, nullptr},                     // water_drop
    {"leaf.fill", 0xea35, nullptr},                     // eco
    {"sparkles", 0xe65f, nullptr},                      // auto_awesome
    {"testtube.2", 0xea4b, nullptr},                    // science
    {"bag.fill", 0xf1cc, nullptr},                      // shopping_bag
    {"square.stack.3d.up.fill", 0xe53b, nullptr},       // layers
    // Compliance
    {"banknote.fill", 0xef63, nullptr},                 // payments
    {"doc.text", 0xe873, "text-x-generic"},             // description
    {"doc.text.fill", 0xe873, "text-x-generic"},        // description
    {"doc.richtext", 0xef42, nullptr},                  // article
    {"doc.badge.gearshape.fill", 0xe8b9, nullptr},      // settings_applications
    {"shield.lefthalf.filled", 0xe9e0, nullptr},        // shield
    // Diagnostics
    {"battery.100percent", 0xe1a4, nullptr},            // battery_full
    {"lightbulb.fill", 0xe0f0, nullptr},                // lightbulb
    {"cable.connector", 0xefe6, nullptr},               // cable
    {"trafficlight", 0xe565, nullptr},                  // traffic
    {"circle.dotted", 0xe836, nullptr},                 // radio_button_unchecked
    {"xmark.octagon.fill", 0xe99a, nullptr},            // dangerous
    {"gauge.medium", 0xe9e4, nullptr},                  // speed
    // Health
    {"car.side.rear.and.collision.and.car.side.front", 0xe610, nullptr}, // disc_full
    {"circle.circle.fill", 0xe57b, nullptr},            // trip_origin
    // Status
    {"checkmark", 0xe5ca, "object-select"},             // check
    // Dashboard
    {"chart.bar.fill", 0xe26b, nullptr},                // bar_chart
    {"rectangle.3.group", 0xe871, nullptr},             // dashboard
    {"rectangle.split.2x1", 0xe949, nullptr},           // vertical_split
    {"stethoscope", 0xf109, nullptr},                   // medical_services
    {"waveform.path.ecg", 0xeaa2, nullptr},             // monitor_heart
    {"waveform.path", 0xe1b8, nullptr},                 // graphic_eq
    {"bell.badge.fill", 0xe7f7, nullptr},               // notifications_active
    {"exclamationmark.octagon.fill", 0xe160, nullptr},  // report
    {"checkmark.circle", 0xe92d, nullptr},              // check_circle_outline
    {"checkmark.circle.fill", 0xe86c, nullptr},         // check_circle
    {"minus.circle", 0xe15d, "list-remove"},            // remove_circle_outline
    {"minus.circle.fill", 0xe15c, "list-remove"},       // remove_circle
    {"xmark", 0xe5cd, "window-close"},                  // close
    {"xmark.circle.fill", 0xe5c9, "edit-clear"},        // cancel
    {"exclamationmark.triangle", 0xf083, "dialog-warning"},      // warning_amber
    {"exclamationmark.triangle.fill", 0xe002, "dialog-warning"}, // warning
    {"exclamationmark.2", 0xe645, nullptr},             // priority_high
    {"questionmark.circle", 0xe8fd, "help-contents"},   // help_outline
    {"info.circle", 0xe88f, "dialog-information"},      // info_outline
    {"clock", 0xe8b5, nullptr},                         // schedule
    {"clock.arrow.circlepath", 0xe889, "document-open-recent"}, // history
    {"calendar", 0xe935, "x-office-calendar"},          // calendar_today
    {"calendar.badge.clock", 0xe878, "x-office-calendar"}, // event
    {"arrow.triangle.2.circlepath", 0xe627, "view-refresh"},             // sync
    {"arrow.triangle.2.circlepath.circle.fill", 0xe627, "view-refresh"}, // sync
    {"arrow.counterclockwise", 0xf053, "edit-undo"},    // restart_alt
    // Controls
    {"plus", 0xe145, "list-add"},                       // add
    {"plus.circle", 0xe148, "list-add"},                // add_circle_outline
    {"plus.circle.fill", 0xe147, "list-add"},           // add_circle
    {"pencil", 0xe3c9, "document-edit"},                // edit
    {"trash", 0xe872, "edit-delete"},                   // delete
    {"magnifyingglass", 0xe8b6, "edit-find"},           // search
    {"gearshape", 0xe8b8, "preferences-system"},        // settings
    {"paperclip", 0xe226, "mail-attachment"},           // attach_file
    {"photo", 0xe410, "image-x-generic"},               // photo
    {"photo.badge.plus", 0xe43e, "insert-image"},       // add_photo_alternate
    {"note.text", 0xe26c, nullptr},                     // notes
    {"list.bullet.rectangle", 0xe0ee, nullptr},         // list_alt
    {"tray", 0xe156, nullptr},                          // inbox
    {"eye.slash", 0xe8f5, nullptr},                     // visibility_off
    {"chevron.down", 0xe5cf, "go-down"},                // expand_more
    {"chevron.up", 0xe5ce, "go-up"},                    // expand_less
    {"chevron.right", 0xe5cc, "go-next"},               // chevron_right
    {"chevron.up.chevron.down", 0xe5d7, nullptr},       // unfold_more
    {"square.and.arrow.down", 0xe2c4, "document-save"}, // file_download
    {"square.and.arrow.up", 0xe6b8, "document-send"},   // ios_share
    {"arrow.up.right.square", 0xe89e, nullptr},         // open_in_new
    // Contacts and places
    {"envelope", 0xe0be, "mail-message"},               // email
    {"envelope.fill", 0xe0be, "mail-message"},          // email
    {"phone.fill", 0xe0cd, nullptr},                    // phone
    {"building.2", 0xea40, nullptr},                    // apartment
    {"globe", 0xe894, nullptr},                         // language
    {"globe.europe.africa.fill", 0xe80b, nullptr},      // public
};

// Builds the index from name to row once, on the first call; later calls return the same hash. The
// values point into kMappings, which has static storage, so they never dangle. Were a name listed
// twice, insert() would keep the later row.
const QHash<QString, const Mapping *> &table()
{
    static const QHash<QString, const Mapping *> t = [] {
        QHash<QString, const Mapping *> h;
        for (const Mapping &m : kMappings)
            h.insert(QString::fromLatin1(m.symbol), &m);
        return h;
    }();
    return t;
}

struct LoadedFont {
    int fontId = -1;
    QString family;
};

// Touches no FontState, which lets loadFont() and the preload worker share it. A file that
// registers but names no family comes back with a valid id and an empty family: no glyph is drawn
// from it, yet setFontPath() can still unregister it.
LoadedFont addFont(const QString &path)
{
    LoadedFont f;
    if (!QFile::exists(path))
        return f;
    f.fontId = QFontDatabase::addApplicationFont(path);
    if (f.fontId < 0)
        return f;
    const QStringList families = QFontDatabase::applicationFontFamilies(f.fontId);
    if (!families.isEmpty())
        f.family = families.first();
    return f;
}

// preloadFont()'s worker and what it read: the worker's until its end, then
// the GUI thread's, which waits for it at the first use.
struct FontPreload {
    LoadedFont font;
    WorkerThread worker; // last: it ends before the font goes
};

// The font as the GUI thread sees it. attempted turns true at the first load, whether it works or
// not, so a missing file is looked for once and not for each icon; only setFontPath() clears it.
// preload is set only between preloadFont() and the load that takes its result.
struct FontState {
    QString path = IconProvider::defaultFontPath();
    bool attempted = false;
    int fontId = -1;
    QString family;
    std::unique_ptr<FontPreload> preload;
};

FontState &fontState()
{
    static FontState s;
    return s;
}

// Returns without setting attempted while there is no QGuiApplication, so a query made too early
// does not rule out a later load.
void loadFont()
{
    FontState &s = fontState();
    if (s.attempted || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    s.attempted = true;
    LoadedFont f;
    if (s.preload) {
        // The worker writes preload->font, so it may be read only after the wait, and the preload
        // goes only once its result is copied.
        s.preload->worker.wait(); // addFont() throws nothing
        f = s.preload->font;
        s.preload.reset();
    } else {
        f = addFont(s.path);
    }
    s.fontId = f.fontId;
    s.family = f.family;
}

// True when the loaded font really holds the glyph.
bool canDraw(char32_t cp)
{
    if (cp == 0 || !IconProvider::fontAvailable())
        return false;
    // The pixel size does not matter to this test. font() turns merging off, so a glyph that only
    // another installed font has does not count.
    return QFontMetrics(IconProvider::font(24)).inFontUcs4(cp);
}

// Disabled dims whichever colour was chosen by scaling its alpha: an opaque one goes from 1.0 to
// 0.4, one at 0.5 to 0.2. Selected changes only the palette's choice; a fixed colour stays the
// same on a highlight.
QColor paintColor(const QColor &fixed, QIcon::Mode mode)
{
    const QPalette pal = QGuiApplication::palette();
    QColor c = fixed;
    if (!c.isValid())
        c = pal.color(mode == QIcon::Selected ? QPalette::HighlightedText : QPalette::WindowText);
    if (mode == QIcon::Disabled)
        c.setAlphaF(c.alphaF() * 0.4f);
    return c;
}

// Draws its glyph as text each time it is asked, so it is sharp at any size and, without a fixed
// colour, follows a palette change. It holds no font: paint() asks IconProvider for one, which may
// load it.
class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(char32_t glyph, QColor color) : m_glyph(glyph), m_color(color) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // The shorter side sets the font size, so a 32 by 20 rectangle gets a 20 pixel glyph
        // centred in it. An empty rectangle draws nothing.
        const int side = std::min(rect.width(), rect.height());
        if (side <= 0)
            return;
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setFont(IconProvider::font(side));
        painter->setPen(paintColor(m_color, mode));
        painter->drawText(rect, Qt::AlignCenter, QString::fromUcs4(&m_glyph, 1));
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        // size counts logical pixels here: 24 by 24 at scale 2 gives a pixmap of 48 by 48, painted
        // with a 48 pixel glyph. The ratio is set only after painting; set before, the painter
        // would scale by 2 as well and the glyph would come out too large.
        QPixmap pm(size * scale);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            paint(&p, QRect(QPoint(), pm.size()), mode, state);
        }
        pm.setDevicePixelRatio(scale);
        return pm;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new GlyphIconEngine(m_glyph, m_color); }
    QString key() const override { return QStringLiteral("dulvo.glyph"); }

private:
    char32_t m_glyph;
    QColor m_color;
};

} // namespace

char32_t IconProvider::glyphCodepoint(const QString &symbol)
{
    const Mapping *m = table().value(symbol, nullptr);
    return m ? m->glyph : 0;
}

QString IconProvider::themeIconName(const QString &symbol)
{
    const Mapping *m = table().value(symbol, nullptr);
    return m && m->theme ? QString::fromLatin1(m->theme) : QString();
}

void IconProvider::preloadFont()
{
    FontState &s = fontState();
    if (s.attempted || s.preload || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    // The font database may be used from any thread; the face of the font
    // is read per thread, so the GUI thread reads it in an event of its own
    // once the file is in, before any view asks for a glyph.
    auto preload = std::make_unique<FontPreload>();
    try {
        // The worker gets the address of the heap-held font, which stays the same when the
        // unique_ptr is moved into the state below. The event it posts runs on the GUI thread,
        // where fontAvailable() waits for the worker's last steps, takes the result, and one glyph
        // is then looked up so that the face is read.
        preload->worker.start([font = &preload->font, path = s.path](WorkerThread::Control &) {
            *font = addFont(path);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] {
                if (IconProvider::fontAvailable())
                    QFontMetrics(IconProvider::font(24)).inFontUcs4(IconProvider::glyphCodepoint(QStringLiteral("car.fill")));
            }, Qt::QueuedConnection);
        });
    } catch (const WorkerThread::NoThread &) {
        // The state was not touched, so loadFont() will find no preload and read the file itself.
        return; // read at its first use instead
    }
    s.preload = std::move(preload);
}

bool IconProvider::fontAvailable()
{
    loadFont();
    return !fontState().family.isEmpty();
}

QString IconProvider::fontFamily()
{
    loadFont();
    return fontState().family;
}

QFont IconProvider::font(int pixelSize)
{
    QFont f(fontFamily());
    // Qt refuses a pixel size of 0 or less, so such a size becomes 1.
    f.setPixelSize(std::max(1, pixelSize));
    f.setStyleStrategy(QFont::NoFontMerging);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Glyph or theme is decided here, once; an icon already made does not switch when the font changes
// later. The colour applies to glyphs only. QIcon takes ownership of the engine, and a name with
// neither glyph nor theme icon gives a null QIcon.
QIcon IconProvider::icon(const QString &symbol, const QColor &color)
{
    const char32_t cp = glyphCodepoint(symbol);
    if (canDraw(cp))
        return QIcon(new GlyphIconEngine(cp, color));
    const QString theme = themeIconName(symbol);
    return theme.isEmpty() ? QIcon() : QIcon::fromTheme(theme);
}

QPixmap IconProvider::pixmap(const QString &symbol, int pixelSize, const QColor &color,
                             qreal devicePixelRatio)
{
    // The engine is called directly, with no QIcon between, so the ratio given is the one drawn
    // at: 16 at 1.5 gives 24 by 24 pixels that show as 16.
    const char32_t cp = glyphCodepoint(symbol);
    if (canDraw(cp)) {
        GlyphIconEngine engine(cp, color);
        return engine.scaledPixmap(QSize(pixelSize, pixelSize), QIcon::Normal, QIcon::Off,
                                   devicePixelRatio);
    }
    // canDraw() has just said no, so icon() can only return the theme icon or a null one.
    const QIcon fallback = icon(symbol, color);
    return fallback.isNull() ? QPixmap() : fallback.pixmap(QSize(pixelSize, pixelSize),
                                                           devicePixelRatio);
}

QString IconProvider::defaultFontPath()
{
    return QStringLiteral(
        "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
}

// Forgets the current font without reading the new one; the next query does that. Setting the same
// path again is how a failed load is tried once more.
void IconProvider::setFontPath(const QString &path)
{
    FontState &s = fontState();
    // loadFont() also moves the worker's fontId into the state, so that the font can be
    // unregistered below. Dropping the preload unread would leave it registered.
    if (s.preload)
        loadFont(); // a preload in flight ends first
    if (s.fontId >= 0)
        QFontDatabase::removeApplicationFont(s.fontId);
    // A fresh state carries the default path, so path has to be set after it.
    s = FontState{};
    s.path = path;
}

} // namespace dulvo
