// The layer rules of the tree, read from the includes of every file under
// src/: the models include no services, the core (models, services, platform)
// nothing of the GUI – neither our views nor a Qt widgets header – the views
// no controllers, and no feature folder of the views another one (only the
// composition root combines them). Rules name folders, never files, so moving
// files within a folder changes nothing here.

#include "support/SourceDir.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QLibraryInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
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

// Every include of every source file under src/. A quoted include that names
// a file beside the includer is turned into its path from src/, so a relative
// include cannot slip past a rule.
std::vector<Include> projectIncludes(const QDir &src)
{
    static const QRegularExpression directive(QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"));
    std::vector<Include> found;
    QDirIterator it(src.path(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            ADD_FAILURE() << "cannot read " << path.toStdString();
            continue;
        }
        const QString name = src.relativeFilePath(path);
        const QDir folder = QFileInfo(path).dir();
        int line = 0;
        while (!file.atEnd()) {
            ++line;
            const QRegularExpressionMatch m = directive.match(QString::fromUtf8(file.readLine()));
            if (!m.hasMatch())
                continue;
            const bool system = m.captured(1) == QLatin1String("<");
            QString target = m.captured(2);
            if (!system && folder.exists(target))
                target = src.relativeFilePath(QDir::cleanPath(folder.filePath(target)));
            found.push_back({name, line, target, system});
        }
    }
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

// Every line of the source files under `folder` of src/, with its path from src/.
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

// The views take their colours from Views/Style, the printed report from its
// own colour file: a colour typed anywhere else is one a theme or a change of
// the brand misses.
TEST(LayerRules, ColoursLiveInTheStyleAndTheReportColours)
{
    static const QRegularExpression literal(QStringLiteral(
        R"(\brgba?\(|QColor\(\s*\d|QColor::fromRgb\w*\(\s*\d|Qt::(red|green|blue|yellow|cyan|magenta|gray|darkGray|lightGray)\b|"[^"]*#[0-9A-Fa-f]{3,8}\b)"));
    const QDir src(dulvo::test::sourceDir().filePath(QStringLiteral("src")));
    int files = 0;
    for (const char *folder : {"Views", "Services/Report"})
        forEachLine(src, QString::fromLatin1(folder), [&](const QString &file, int line, const QString &text) {
            files += line == 1;
            if (file.startsWith(QLatin1String("Views/Style/")) || file == QLatin1String("Services/Report/ReportColours.h"))
                return;
            if (literal.match(text).hasMatch())
                ADD_FAILURE() << "src/" << file.toStdString() << ":" << line << ": a colour typed outside the style: "
                              << text.trimmed().toStdString();
        });
    ASSERT_GT(files, 0) << "no sources under " << src.path().toStdString();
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

} // namespace
