// The layer rules of the tree, read from the includes of every file under
// src/: the models include no services, the core (models, services, platform)
// nothing of the GUI – neither our views nor a Qt widgets header – the views
// no controllers, no feature folder of the views another one (only the
// composition root combines them), and no area of the services one that
// includes it. Rules name folders, never files, so moving
// files within a folder changes nothing here. Beside them, rules of the map
// that the tree can show: colours typed only in the screen's and the printed
// pages' palettes, a bag of functions
// is a namespace, never a class of static members, every editor sheet starts
// with setUpEditorSheet, a button's fill comes from the style, a payload
// keeps its type (no shared_ptr<void>), the views neither word the companion
// sync's state nor compare its words, no code reads a state back from a
// status text, a thread is started only by the one building block
// (WorkerThread) or where the map names it with its reason, a prepared
// payload is never cast back by guesswork, and the
// Qt modules the map gives each library are the ones CMakeLists.txt links it
// with.

#include "support/SourceDir.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace {

struct Include {
    QString file;   // as from src/: "Views/Fuel/FuelLogTab.cpp"
    int line;
    QString target; // a project header as from src/, or a system header as written
    bool system;    // written <...>
};

// Header file name → the Qt module whose folder holds it ("QLabel" and
// "qlabel.h" → "QtWidgets"), from the Qt headers this build uses.
const QHash<QString, QString> &qtHeaderModules()
{
    static const QHash<QString, QString> modules = [] {
        QHash<QString, QString> m;
        const QDir headers(QLibraryInfo::path(QLibraryInfo::HeadersPath));
        for (const QString &module : headers.entryList({QStringLiteral("Qt*")}, QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString &file : QDir(headers.filePath(module)).entryList(QDir::Files))
                m.insert(file, module);
        return m;
    }();
    return modules;
}

// The Qt module of a system header: "QtWidgets" for <QLabel>,
// <QtWidgets/QLabel> and <QtWidgets>; empty for a header that is not Qt's.
QString qtModule(const QString &header)
{
    if (const qsizetype slash = header.indexOf(QLatin1Char('/')); slash >= 0)
        return header.startsWith(QLatin1String("Qt")) ? header.left(slash) : QString();
    return qtHeaderModules().value(header);
}

// Every line of the source files under `folder` of src/ (all of src/ when it
// is empty), with its path from src/.
template <class Visit>
void forEachLine(const QDir &src, const QString &folder, Visit visit)
{
    QDirIterator it(src.filePath(folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            ADD_FAILURE() << "cannot read " << path.toStdString();
            continue;
        }
        const QString name = src.relativeFilePath(path);
        int line = 0;
        while (!file.atEnd())
            visit(name, ++line, QString::fromUtf8(file.readLine()));
    }
}

// Every include of every source file under src/. A quoted include that names
// a file beside the includer is turned into its path from src/, so a relative
// include cannot slip past a rule.
std::vector<Include> projectIncludes(const QDir &src)
{
    static const QRegularExpression directive(QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"));
    std::vector<Include> found;
    forEachLine(src, QString(), [&](const QString &name, int line, const QString &text) {
        const QRegularExpressionMatch m = directive.match(text);
        if (!m.hasMatch())
            return;
        const bool system = m.captured(1) == QLatin1String("<");
        QString target = m.captured(2);
        const QDir folder = QFileInfo(src.filePath(name)).dir();
        if (!system && folder.exists(target))
            target = src.relativeFilePath(QDir::cleanPath(folder.filePath(target)));
        found.push_back({name, line, target, system});
    });
    return found;
}

bool inAny(const QString &path, std::initializer_list<const char *> folders)
{
    for (const char *folder : folders)
        if (path.startsWith(QLatin1String(folder) + QLatin1Char('/')))
            return true;
    return false;
}

// The feature folder of a path under Views/ ("Views/Fuel/FuelLogTab.h" →
// "Fuel"); empty for the shell files directly in Views/ and for the shared
// pieces (Components, Style).
QString viewFeature(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() < 3 || parts[0] != QLatin1String("Views"))
        return QString();
    if (parts[1] == QLatin1String("Components") || parts[1] == QLatin1String("Style"))
        return QString();
    return parts[1];
}

bool isWidgetsModule(const QString &module)
{
    return module.endsWith(QLatin1String("Widgets")) || module == QLatin1String("QtPrintSupport");
}

struct Rule {
    const char *name;
    std::function<bool(const Include &)> breaks;
};

const Rule kRules[] = {
    {"the models include no services and nothing of the GUI",
     [](const Include &i) {
         return !i.system && inAny(i.file, {"Models"})
                && inAny(i.target, {"Services", "Views", "Controllers"});
     }},
    {"the core includes nothing of the GUI",
     [](const Include &i) {
         if (!inAny(i.file, {"Models", "Services", "Platform"}))
             return false;
         if (i.system)
             return isWidgetsModule(qtModule(i.target));
         return inAny(i.target, {"Views", "Controllers"});
     }},
    {"the views include no controllers",
     [](const Include &i) {
         return !i.system && inAny(i.file, {"Views"}) && inAny(i.target, {"Controllers"});
     }},
    {"only the composition root combines feature folders of the views",
     [](const Include &i) {
         if (i.system || !inAny(i.file, {"Views"}) || i.file == QLatin1String("Views/Pages.cpp"))
             return false;
         const QString feature = viewFeature(i.target);
         return !feature.isEmpty() && feature != viewFeature(i.file);
     }},
};

TEST(LayerRules, NoIncludeRunsAgainstTheLayers)
{
    ASSERT_EQ(qtModule(QStringLiteral("QLabel")), "QtWidgets") << "the Qt headers were not found";
    const QDir src(dulvo::test::sourceDir().filePath(QStringLiteral("src")));
    const std::vector<Include> includes = projectIncludes(src);
    ASSERT_FALSE(includes.empty()) << "no sources under " << src.path().toStdString();
    for (const Include &i : includes)
        for (const Rule &rule : kRules)
            if (rule.breaks(i))
                ADD_FAILURE() << "src/" << i.file.toStdString() << ":" << i.line << ": includes "
                              << (i.system ? "<" : "\"") << i.target.toStdString() << (i.system ? ">" : "\"")
                              << ", but " << rule.name;
}

// The area of a path under Services/ ("Services/Fuel/FuelStats.h" → "Fuel");
// empty elsewhere.
QString serviceArea(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    return parts.size() >= 3 && parts[0] == QLatin1String("Services") ? parts[1] : QString();
}

// The areas of the core services build on one another one way: no area
// includes, directly or through others, one that includes it.
TEST(LayerRules, ServiceAreasIncludeEachOtherOneWayOnly)
{
    const QDir src(dulvo::test::sourceDir().filePath(QStringLiteral("src")));
    std::map<QString, std::map<QString, Include>> uses; // area → area it includes → the first such include
    for (const Include &i : projectIncludes(src)) {
        const QString from = serviceArea(i.file), to = serviceArea(i.target);
        if (!i.system && !from.isEmpty() && !to.isEmpty() && from != to)
            uses[from].emplace(to, i);
    }
    ASSERT_FALSE(uses.empty()) << "no service area includes another under " << src.path().toStdString();
    const auto reaches = [&](const QString &from, const QString &to) {
        QSet<QString> seen;
        QStringList next{from};
        while (!next.isEmpty()) {
            const QString area = next.takeLast();
            for (const auto &[used, include] : uses[area]) {
                if (used == to)
                    return true;
                if (!seen.contains(used)) {
                    seen.insert(used);
                    next.append(used);
                }
            }
        }
        return false;
    };
    for (const auto &[area, used] : std::map(uses))
        for (const auto &[other, include] : used)
            if (reaches(other, area))
                ADD_FAILURE() << "src/" << include.file.toStdString() << ":" << include.line << ": includes \""
                              << include.target.toStdString() << "\", but Services/" << other.toStdString()
                              << " includes Services/" << area.toStdString() << " already";
}

// The screens take their colours from one palette, the printed pages from
// another: a colour typed anywhere else is one a theme or a change of the
// brand misses. (Qt::transparent is no colour.)
TEST(LayerRules, ColoursAreTypedOnlyInTheTwoPalettes)
{
    static const QRegularExpression literal(QStringLiteral(
        R"(\brgba?\(\s*\d|\bQColor\s*\(\s*\d|\bQColor\s+\w+\s*\{\s*\d|QColor::from(Rgb|Hsv|Hsl|Cmyk)\w*\(\s*\d|\bqRgba?\(|)"
        R"(Qt::(white|black|red|green|blue|yellow|cyan|magenta|gray|darkGray|lightGray|darkRed|darkGreen|darkBlue|)"
        R"(darkCyan|darkMagenta|darkYellow|color0|color1)\b|"[^"]*#[0-9A-Fa-f]{3,8}\b)"));
    const QSet<QString> palettes = {QStringLiteral("Views/Style/ScreenColours.h"),
                                    QStringLiteral("Services/Interchange/PrintColours.h")};
    const QDir src(dulvo::test::sourceDir().filePath(QStringLiteral("src")));
    QSet<QString> files;
    forEachLine(src, QString(), [&](const QString &file, int line, const QString &text) {
        files.insert(file);
        if (!palettes.contains(file) && literal.match(text).hasMatch())
            ADD_FAILURE() << "src/" << file.toStdString() << ":" << line
                          << ": a colour typed outside the palettes: " << text.trimmed().toStdString();
    });
    for (const QString &palette : palettes)
        EXPECT_TRUE(files.contains(palette)) << "no palette src/" << palette.toStdString();
}

// A list's rows are records: a row handed on as `void *` loses its type.
TEST(LayerRules, RowsTravelAsRecords)
{
    static const QRegularExpression untyped(QStringLiteral(R"(void\s*\*)"));
    const QDir src(dulvo::test::sourceDir().filePath(QStringLiteral("src")));
    forEachLine(src, QStringLiteral("Views"), [&](const QString &file, int line, const QString &text) {
        if (untyped.match(text).hasMatch())
            ADD_FAILURE() << "src/" << file.toStdString() << ":" << line << ": an untyped pointer: "
                          << text.trimmed().toStdString();
    });
}

// What a worker prepares, or a pipe holds, keeps its type on the way: a
// `shared_ptr<void>` hands it on with its type left to a cast at the far end.
TEST(LayerRules, PayloadsKeepTheirType)
{
    static const QRegularExpression untyped(QStringLiteral(R"(shared_ptr\s*<\s*(const\s+)?void\s*>)"));
    const QDir src(dulvo::test::sourceDir().filePath(QStringLiteral("src")));
    forEachLine(src, QString(), [&](const QString &file, int line, const QString &text) {
        if (untyped.match(text).hasMatch())
            ADD_FAILURE() << "src/" << file.toStdString() << ":" << line << ": an untyped payload: "
                          << text.trimmed().toStdString();
    });
}

// Whether a line of `file` (from src/) in the views words the companion
// sync's state itself or reads it back from its words. The state reaches the
// views as a value (CompanionSyncState and its reason); the words are the
// sync service's alone (CompanionStatus). The distinctive texts are refused
// anywhere in the views, the plain ones ("Ready", "Connected") only in the
// files that show the sync's state, where they can mean nothing else.
bool wordsCompanionStatus(const QString &file, const QString &line)
{
    static const QRegularExpression comparison(QStringLiteral(
        R"((==|!=)\s*CompanionStatus::|CompanionStatus::[\w:]+\s*(\([^()]*\))?\s*(==|!=|\.(startsWith|endsWith|contains|compare)\()|)"
        R"(\.(startsWith|endsWith|contains|compare)\(\s*CompanionStatus::)"));
    static const QRegularExpression distinctive(QStringLiteral(
        R"("(Visible nearby|No companion connected|For this I need a sec|Still waiting for companion|)"
        R"(Sync request failed|Sent vehicles|Sync failed|Received from companion|Companion import failed)(:[^"]*)?")"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression plain(QStringLiteral(R"("(Ready|Connecting|Connected)(:[^"]*)?")"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (!file.startsWith(QLatin1String("Views/")))
        return false;
    QString code = line;
    static const QRegularExpression comment(QStringLiteral(R"((^|\s)//.*$)"));
    code.remove(comment);
    const QString name = QFileInfo(file).fileName();
    const bool showsStatus =
        name.startsWith(QLatin1String("CompanionFooter")) || name.startsWith(QLatin1String("ContentView"));
    return comparison.match(code).hasMatch() || distinctive.match(code).hasMatch()
        || (showsStatus && plain.match(code).hasMatch());
}

TEST(LayerRules, OnlyTheSyncWordsItsState)
{
    const std::pair<const char *, const char *> caught[] = {
        {"Views/Vehicles/VehicleDetailView.cpp", R"(return status == QStringLiteral("Sync failed");)"},
        {"Views/Vehicles/VehicleDetailView.cpp", R"(const QString kStillWaiting = QStringLiteral("Still waiting for companion");)"},
        {"Views/ContentView.cpp", R"(m_companionStatus(QStringLiteral("Ready")))"},
        {"Views/CompanionFooter.cpp", R"(if (status.startsWith(CompanionStatus::importFailed)))"},
        {"Views/CompanionFooter.cpp", R"(s.waiting = text == CompanionStatus::stillWaiting;)"},
        {"Views/CompanionFooter.cpp", R"(if (CompanionStatus::text(status) != s.text))"},
    };
    for (const auto &[file, line] : caught)
        EXPECT_TRUE(wordsCompanionStatus(QString::fromUtf8(file), QString::fromUtf8(line))) << line;
    const std::pair<const char *, const char *> passed[] = {
        {"Views/CompanionFooter.cpp", R"(s.text = CompanionStatus::text(status);)"},
        {"Views/CompanionFooter.h", R"(// that failed with its reason ("Sync failed: …").)"},
        {"Views/Diagnostics/ObdSnapshotForm.cpp", R"(m_state->setText(QStringLiteral("Ready"));)"},
        {"Controllers/StartupSequence.cpp", R"(m_state.setStage(QStringLiteral("Ready"));)"},
    };
    for (const auto &[file, line] : passed)
        EXPECT_FALSE(wordsCompanionStatus(QString::fromUtf8(file), QString::fromUtf8(line))) << line;

    const QDir src(dulvo::test::sourceDir().filePath(QStringLiteral("src")));
    forEachLine(src, QStringLiteral("Views"), [&](const QString &file, int line, const QString &text) {
        if (wordsCompanionStatus(file, text))
            ADD_FAILURE() << "src/" << file.toStdString() << ":" << line
                          << ": the sync's state worded or read back from its words outside the sync: "
                          << text.trimmed().toStdString();
    });
}

// The code of a line: what precedes a line comment.
QString codeOf(const QString &line)
{
    static const QRegularExpression comment(QStringLiteral(R"((^|\s)//.*$)"));
    return QString(line).remove(comment);
}

// Whether a line starts a thread, or holds what starts one: a thread of
// the standard library (std::thread, std::jthread, std::async), a QThread of
// one's own (an object, a new one, QThread::create, a class derived from
// it), a QThreadPool (the global one or a private one) or QtConcurrent.
// Naming a thread is not starting one (QThread::currentThread(), a QThread *,
// std::thread::id), nor is an include or a declaration of the type.
bool startsAThread(const QString &line)
{
    static const QRegularExpression directive(QStringLiteral(R"(^\s*#)"));
    static const QRegularExpression starts(QStringLiteral(
        R"(\bstd::j?thread\b(?!::(?:id|hardware_concurrency)\b))"
        R"(|\bstd::async\b|(?<!class )\bQThreadPool\b|\bQtConcurrent\b)"
        R"(|(?<!class )\bQThread\b(?!\s*(?:[*&]|::(?!create\b))))"));
    const QString code = codeOf(line);
    return !directive.match(code).hasMatch() && starts.match(code).hasMatch();
}

// The files docs/architecture.md names, with their reasons, as the places
// that start a thread (the building block first): the paths (from src/) in
// backquotes on the list under the heading "Threads the building block does
// not start", each entry of which gives its reason after its files.
struct NamedThreads {
    QSet<QString> files;
    QStringList entriesWithoutReason;
};
NamedThreads namedThreadPlaces(const QString &map)
{
    NamedThreads named;
    const qsizetype heading = map.indexOf(QStringLiteral("Threads the building block does not start"));
    if (heading < 0)
        return named;
    // The entries: a line "- …" and the indented lines that go on with it.
    QStringList entries;
    const QStringList lines = map.mid(heading).split(u'\n');
    for (qsizetype i = 1; i < lines.size() && !lines[i].startsWith(u'#'); ++i) {
        if (lines[i].startsWith(QLatin1String("- ")))
            entries << lines[i];
        else if (lines[i].startsWith(u' ') && !entries.isEmpty())
            entries.back() += u' ' + lines[i].trimmed();
    }
    static const QRegularExpression file(QStringLiteral(R"(`([\w/]+\.(?:h|cpp))`)"));
    static const QRegularExpression reason(QStringLiteral(R"(`[^`]*`\s*[:–-]\s*\S)"));
    for (const QString &entry : std::as_const(entries)) {
        for (auto it = file.globalMatch(entry); it.hasNext();)
            named.files.insert(it.next().captured(1));
        if (!reason.match(entry).hasMatch())
            named.entriesWithoutReason << entry;
    }
    return named;
}

// Whether a line casts back to one of `preparedTypes` (the payloads a worker
// prepares), or to any type named Prepared…, by dynamic_cast: a wrong type
// then drops the payload silently, where a payload typed at both ends
// (BackgroundCollectionRead::start<P>) does not compile.
bool castsPreparedBack(const QString &line, const QSet<QString> &preparedTypes)
{
    static const QRegularExpression cast(
        QStringLiteral(R"(\bdynamic_(?:pointer_)?cast\s*<\s*(?:const\s+)?(?:\w+::)*(\w+))"));
    const QString code = codeOf(line);
    for (auto it = cast.globalMatch(code); it.hasNext();)
        if (const QString type = it.next().captured(1);
            preparedTypes.contains(type) || type.startsWith(QLatin1String("Prepared")))
            return true;
    return false;
}

// The types under src/ that derive from PreparedCollection, and itself.
QSet<QString> preparedTypes(const QDir &src)
{
    static const QRegularExpression derived(
        QStringLiteral(R"(\b(?:struct|class)\s+(?:\w+::)*(\w+)\s*(?:final\s*)?:\s*(?:public\s+)?PreparedCollection\b)"));
    QSet<QString> types{QStringLiteral("PreparedCollection")};
    forEachLine(src, QString(), [&](const QString &, int, const QString &text) {
        if (const QRegularExpressionMatch m = derived.match(text); m.hasMatch())
            types.insert(m.captured(1));
    });
    return types;
}

// Fails for every line of src/, outside the files `skipped` (paths from
// src/), that `breaks`, naming it with `what`.
void expectNoLineBreaks(const QDir &src, const QSet<QString> &skipped, const std::function<bool(const QString &)> &breaks,
                        const char *what)
{
    forEachLine(src, QString(), [&](const QString &file, int line, const QString &text) {
        if (!skipped.contains(file) && breaks(text))
            ADD_FAILURE() << "src/" << file.toStdString() << ":" << line << ": " << what << ": "
                          << text.trimmed().toStdString();
    });
}

TEST(LayerRules, ThreadsStartOnlyInTheBuildingBlockOrWhereTheMapSaysWhy)
{
    const struct {
        const char *line;
        bool starts;
    } lines[] = {
        {"    m_loader = std::thread([this] { load(); });", true},
        {"    std::jthread m_thread;", true},
        {"    m_drawing = std::async(std::launch::async, &View::draw, size);", true},
        {"    QThread m_thread;", true},
        {"    QThread *worker = QThread::create(std::move(work));", true},
        {"    auto *t = new QThread(this);", true},
        {"class Loader : public QThread {", true},
        {"    QThreadPool::globalInstance()->start([] { load(); });", true},
        {"    : m_worker(std::make_unique<QThreadPool>())", true},
        {"    QtConcurrent::run([] { load(); });", true},
        {"    const std::thread::id owner = std::this_thread::get_id();", false},
        {"    // no std::thread here: WorkerThread", false},
        {"    if (QThread::currentThread() == thread())", false},
        {"    QThread *guiThread = thread();", false},
        {"    QThread::msleep(200);", false},
        {"class QThread;", false},
        {"class QThreadPool;", false},
        {"#include <QThreadPool>", false},
        {"static std::unique_ptr<ModelContainer> openStore(const QString &path, QThread *contextThread);", false},
    };
    for (const auto &l : lines)
        EXPECT_EQ(startsAThread(QString::fromUtf8(l.line)), l.starts) << l.line;

    const QString map = QStringLiteral("## Long work\n\n### Threads the building block does not start\n\n"
                                       "Each file with its reason:\n\n"
                                       "- `Platform/WorkerThread.cpp`: the building block.\n"
                                       "- `Views/A.cpp`,\n  `Views/B.h` – short reads nobody waits for.\n"
                                       "- `Views/C.cpp`\n\n## Next\n\n- `Views/D.cpp`: not on the list.\n");
    const NamedThreads named = namedThreadPlaces(map);
    EXPECT_EQ(named.files, (QSet<QString>{"Platform/WorkerThread.cpp", "Views/A.cpp", "Views/B.h", "Views/C.cpp"}));
    EXPECT_EQ(named.entriesWithoutReason, QStringList{"- `Views/C.cpp`"});

    // The tree: a thread starts only where the map says why, and every place
    // the map names starts one (a stale entry fails too).
    const QDir root = dulvo::test::sourceDir();
    QFile mapFile(root.filePath(QStringLiteral("docs/architecture.md")));
    ASSERT_TRUE(mapFile.open(QIODevice::ReadOnly | QIODevice::Text));
    const NamedThreads places = namedThreadPlaces(QString::fromUtf8(mapFile.readAll()));
    ASSERT_TRUE(places.files.contains(QStringLiteral("Platform/WorkerThread.cpp")))
        << "docs/architecture.md lists no thread places";
    EXPECT_TRUE(places.entriesWithoutReason.isEmpty()) << places.entriesWithoutReason.join(u'\n').toStdString();
    const QDir src(root.filePath(QStringLiteral("src")));
    expectNoLineBreaks(src, places.files, startsAThread,
                       "a thread started outside WorkerThread and the places docs/architecture.md names");
    QSet<QString> starting;
    forEachLine(src, QString(), [&](const QString &file, int, const QString &text) {
        if (startsAThread(text))
            starting.insert(file);
    });
    for (const QString &file : places.files)
        EXPECT_TRUE(starting.contains(file)) << "docs/architecture.md names " << file.toStdString()
                                             << ", which starts no thread";
}

TEST(LayerRules, APreparedPayloadIsNeverCastBack)
{
    const QSet<QString> types = {QStringLiteral("PreparedCollection"), QStringLiteral("LogPayload")};
    EXPECT_TRUE(castsPreparedBack(QStringLiteral("auto p = std::dynamic_pointer_cast<PreparedItems>(done.prepared);"),
                                  types));
    EXPECT_TRUE(castsPreparedBack(QStringLiteral("auto *own = dynamic_cast<const InventoryView::PreparedItems *>(p);"),
                                  types));
    EXPECT_TRUE(castsPreparedBack(QStringLiteral("auto *own = dynamic_cast<LogPayload *>(prepared.get());"), types));
    EXPECT_FALSE(castsPreparedBack(QStringLiteral("const auto *user = dynamic_cast<const UserError *>(&e);"), types));

    const QDir src(dulvo::test::sourceDir().filePath(QStringLiteral("src")));
    const QSet<QString> prepared = preparedTypes(src);
    EXPECT_TRUE(prepared.contains(QStringLiteral("PreparedAs"))) << "the typed payload was not found";
    expectNoLineBreaks(
        src, {}, [&prepared](const QString &text) { return castsPreparedBack(text, prepared); },
        "a prepared payload cast back");
}

// Whether a line of code anywhere under src/ reads a state back from its
// words: a text compared with, or tested for how it starts or ends by, the
// companion sync's words (CompanionStatus:: or its distinctive texts typed
// out), or a status text (a name holding "status") tested for how it starts
// or ends. A state is kept and handed on as a value; its words are for the
// user, and a reworded status would silently change what the code decides.
bool readsStateFromWords(const QString &line)
{
    static const QRegularExpression rules(QStringLiteral(
        // compared with the sync's words
        R"((==|!=)\s*CompanionStatus::|CompanionStatus::\w+\s*(==|!=))"
        // tested against the sync's words
        R"(|\.(startsWith|endsWith|contains|compare)\(\s*(CompanionStatus::|(QStringLiteral|QLatin1String)?\(?\s*u?")"
        R"((Visible nearby|No companion connected|For this I need a sec|Still waiting for companion|)"
        R"(Sync request failed|Sent vehicles|Sync failed|Received from companion|Companion import failed)))"
        // a status text tested for how it starts or ends
        R"(|[Ss]tatus\w*\s*(\([^()]*\))?\s*\)?\s*(\.|->)\s*(startsWith|endsWith)\s*\()"));
    static const QRegularExpression comment(QStringLiteral(R"((^|\s)//.*$)"));
    return rules.match(QString(line).remove(comment)).hasMatch();
}

TEST(LayerRules, NoStateIsReadBackFromItsWords)
{
    const char *const caught[] = {
        R"(if (sent && m_lastImportProblem.startsWith(CompanionStatus::syncFailed)))",
        R"(const bool failed = text == CompanionStatus::importFailed;)",
        R"(if (CompanionStatus::received != m_text))",
        R"(if (problem.startsWith(QStringLiteral("Companion import failed"))))",
        R"(if (status().startsWith(u"Sync failed")))",
        R"(return m_companionStatus.endsWith(QLatin1String("…"));)",
        R"(const bool waiting = CompanionStatus::text(m_status).startsWith(words);)",
        R"(if (sync->status()->startsWith(kFailed)))",
    };
    for (const char *line : caught)
        EXPECT_TRUE(readsStateFromWords(QString::fromUtf8(line))) << line;
    const char *const passed[] = {
        R"(s.text = CompanionStatus::text(status);)",
        R"(if (m_problem && m_problem->state == CompanionSyncState::syncFailed))",
        R"(if (bytes.startsWith("\xEF\xBB\xBF")))",
        R"(const bool payment = id.startsWith(kPaymentPrefix);)",
        R"(else if (reason.endsWith(u'.')))",
        R"(row.status = record.status();)",
        R"(// a status that startsWith(CompanionStatus::syncFailed) once meant it)",
    };
    for (const char *line : passed)
        EXPECT_FALSE(readsStateFromWords(QString::fromUtf8(line))) << line;

    const QDir src(dulvo::test::sourceDir().filePath(QStringLiteral("src")));
    forEachLine(src, QString(), [&](const QString &file, int line, const QString &text) {
        if (readsStateFromWords(text))
            ADD_FAILURE() << "src/" << file.toStdString() << ":" << line
                          << ": a state read back from its words: " << text.trimmed().toStdString();
    });
}

// The classes and structs of `text` declared at the start of a line whose
// members are all static: a bag of functions written as a class. Nested
// types, type aliases and deleted members do not count either way.
QStringList staticOnlyClasses(const QString &text)
{
    static const QRegularExpression comment(QStringLiteral(R"(//[^\n]*)"));
    static const QRegularExpression head(QStringLiteral(R"(^(?:class|struct) (\w+)(?: final)? \{$)"),
                                         QRegularExpression::MultilineOption);
    static const QRegularExpression access(QStringLiteral(R"(^(?:public|protected|private)\s*:\s*)"));
    static const QRegularExpression templateHead(QStringLiteral(R"(^template\s*<[^>]*>\s*)"));
    const QString code = QString(text).remove(comment);
    QStringList found;
    for (auto it = head.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The class's own level of its body, each nested body shown as "{}".
        QString body;
        int depth = 1;
        for (qsizetype i = m.capturedEnd(); i < code.size() && depth > 0; ++i) {
            const QChar c = code[i];
            if (c == QLatin1Char('{') && ++depth == 2)
                body += QStringLiteral("{};");
            else if (c == QLatin1Char('}'))
                --depth;
            else if (depth == 1)
                body += c;
        }
        int statics = 0;
        int others = 0;
        for (QString member : body.split(QLatin1Char(';'))) {
            member = member.trimmed();
            while (member.contains(access))
                member.remove(access);
            member.remove(templateHead);
            if (member.isEmpty() || member == QLatin1String("{}") || member.contains(QLatin1String("= delete"))
                || member.startsWith(QLatin1String("using ")) || member.startsWith(QLatin1String("enum "))
                || member.startsWith(QLatin1String("struct ")) || member.startsWith(QLatin1String("class "))
                || member.startsWith(QLatin1String("friend ")))
                continue;
            ++(member.startsWith(QLatin1String("static ")) ? statics : others);
        }
        if (statics > 0 && others == 0)
            found.append(m.captured(1));
    }
    return found;
}

TEST(LayerRules, BagsOfFunctionsAreNamespaces)
{
    // The scan itself: a bag is found, a class with state is not.
    EXPECT_EQ(staticOnlyClasses(QStringLiteral("struct Bag {\n    Bag() = delete;\n    static int f();\n"
                                               "    static int g() { return 1; }\n};\n")),
              QStringList{QStringLiteral("Bag")});
    EXPECT_TRUE(staticOnlyClasses(QStringLiteral("class Held {\npublic:\n    static Held make();\n"
                                                 "private:\n    int m_value = 0;\n};\n"))
                    .isEmpty());

    // A class's friend may be a struct of static members: one friend for the
    // class to name rather than one for each function.
    static const QRegularExpression friendDecl(QStringLiteral(R"(\bfriend\s+(?:struct|class)\s+(\w+)\s*;)"));
    const QDir src(dulvo::test::sourceDir().filePath(QStringLiteral("src")));
    std::map<QString, QString> texts; // path from src/ → text
    QSet<QString> friends;
    QDirIterator it(src.path(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        for (auto f = friendDecl.globalMatch(text); f.hasNext();)
            friends.insert(f.next().captured(1));
        texts.emplace(src.relativeFilePath(path), text);
    }
    ASSERT_FALSE(texts.empty()) << "no sources under " << src.path().toStdString();
    for (const auto &[path, text] : texts)
        for (const QString &bag : staticOnlyClasses(text))
            if (!friends.contains(bag))
                ADD_FAILURE() << "src/" << path.toStdString() << ": " << bag.toStdString()
                              << " has only static members; a bag of functions is a namespace";
}

// The text of a file under src/ ("Views/Fuel/FuelEntrySheet.cpp"); empty when there is none.
QString sourceText(const QDir &src, const QString &file)
{
    QFile f(src.filePath(file));
    return f.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(f.readAll()) : QString();
}

// An editor sheet is a Sheet that ends in a FormFooter; each one starts the
// one way, setUpEditorSheet (title, size, size grip, build, its draft watched).
TEST(LayerRules, EveryEditorSheetStartsWithSetUpEditorSheet)
{
    static const QRegularExpression sheetClass(QStringLiteral(R"(^class (\w+)(?: final)? : public Sheet\b)"),
                                               QRegularExpression::MultilineOption);
    const QDir src(dulvo::test::sourceDir().filePath(QStringLiteral("src")));
    int editors = 0;
    QDirIterator it(src.filePath(QStringLiteral("Views")), {QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString header = src.relativeFilePath(it.next());
        const QString source = header.chopped(2) + QStringLiteral(".cpp");
        const QString headerText = sourceText(src, header);
        const QString sourceCode = sourceText(src, source);
        for (auto m = sheetClass.globalMatch(headerText); m.hasNext();) {
            const QString name = m.next().captured(1);
            if (!headerText.contains(QLatin1String("FormFooter")) && !sourceCode.contains(QLatin1String("FormFooter")))
                continue;
            ++editors;
            if (!sourceCode.contains(QLatin1String("setUpEditorSheet(")))
                ADD_FAILURE() << "src/" << source.toStdString() << ": the editor sheet " << name.toStdString()
                              << " does not start with setUpEditorSheet";
        }
    }
    EXPECT_GT(editors, 0) << "no editor sheet found under src/Views";
}

// A primary button has one look, viewstyle::makePrimary; no view fills a
// button with a colour of its own.
TEST(LayerRules, ButtonsTakeTheirFillFromTheStyle)
{
    static const QRegularExpression fill(QStringLiteral(R"(QPalette::Button\s*,|QPushButton[^"]*\{[^}"]*background)"));
    const QDir src(dulvo::test::sourceDir().filePath(QStringLiteral("src")));
    for (const char *folder : {"Views", "Controllers"})
        forEachLine(src, QString::fromLatin1(folder), [&](const QString &file, int line, const QString &text) {
            if (!file.startsWith(QLatin1String("Views/Style/")) && fill.match(text).hasMatch())
                ADD_FAILURE() << "src/" << file.toStdString() << ":" << line
                              << ": a button's fill set outside the style: " << text.trimmed().toStdString();
        });
}

// The Qt modules named in `text` ("Qt6::Widgets" and "QtWidgets" both give
// "QtWidgets").
QSet<QString> qtModulesNamed(const QString &text)
{
    static const QRegularExpression name(QStringLiteral(R"(\bQt6?(?:::)?([A-Z][A-Za-z]+)\b)"));
    QSet<QString> modules;
    for (auto it = name.globalMatch(text); it.hasNext();)
        modules.insert(QStringLiteral("Qt") + it.next().captured(1));
    return modules;
}

std::string joined(const QSet<QString> &modules)
{
    QStringList names(modules.begin(), modules.end());
    names.sort();
    return names.join(QStringLiteral(", ")).toStdString();
}

TEST(LayerRules, TheMapNamesTheQtModulesEachLibraryLinks)
{
    const QDir root = dulvo::test::sourceDir();
    QFile cmake(root.filePath(QStringLiteral("CMakeLists.txt")));
    QFile map(root.filePath(QStringLiteral("docs/architecture.md")));
    ASSERT_TRUE(cmake.open(QIODevice::ReadOnly | QIODevice::Text));
    ASSERT_TRUE(map.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString cmakeText = QString::fromUtf8(cmake.readAll());
    const QString mapText = QString::fromUtf8(map.readAll());

    for (const char *target : {"dulvo_core", "dulvo_gui"}) {
        SCOPED_TRACE(target);
        const QString name = QString::fromLatin1(target);
        const QRegularExpression link(QStringLiteral(R"(target_link_libraries\(%1\s+PUBLIC([^)]*)\))").arg(name));
        const QRegularExpressionMatch linked = link.match(cmakeText);
        ASSERT_TRUE(linked.hasMatch()) << "no target_link_libraries for " << target;
        // The map's row of the library: "| `dulvo_gui` (static library) | folders | may use |"; what
        // follows "Never" is what it may not use.
        const QRegularExpression row(QStringLiteral(R"(^\| `%1`[^\n]*\|([^|\n]*)\|\s*$)").arg(name),
                                     QRegularExpression::MultilineOption);
        const QRegularExpressionMatch mapped = row.match(mapText);
        ASSERT_TRUE(mapped.hasMatch()) << "no row for " << target << " in docs/architecture.md";
        const QString mayUse = mapped.captured(1).section(QStringLiteral("Never"), 0, 0);
        EXPECT_EQ(joined(qtModulesNamed(mayUse)), joined(qtModulesNamed(linked.captured(1))))
            << "docs/architecture.md names other Qt modules for " << target << " than CMakeLists.txt links";
    }
}


} // namespace
