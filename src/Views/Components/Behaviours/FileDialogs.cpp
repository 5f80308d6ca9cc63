#include "Views/Components/Behaviours/FileDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace dulvo {

namespace {

QString g_lastFolder;

} // namespace

QString FileDialogs::startFolder()
{
    if (!g_lastFolder.isEmpty() && QFileInfo(g_lastFolder).isDir())
        return g_lastFolder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString FileDialogs::proposedPath(const QString &name)
{
    return QDir(startFolder()).filePath(name);
}

void FileDialogs::remember(const QString &chosenPath)
{
    if (!chosenPath.isEmpty())
        g_lastFolder = QFileInfo(chosenPath).absolutePath();
}

void FileDialogs::reset() { g_lastFolder.clear(); }

} // namespace dulvo
