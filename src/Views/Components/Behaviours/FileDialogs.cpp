#include "Views/Components/Behaviours/FileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>

namespace dulvo {

namespace {

QString g_lastFolder;

// How long the window is left to itself before the next dialog is made:
// after it first asks for one, and after a dialog was used.
constexpr int kFirstMakeAfterMs = 1000;
constexpr int kMakeAfterMs = 100;

QPointer<QWidget> g_keeper;       // the window the next dialog is made under
QPointer<QWidget> g_madeLaterFor; // the keeper a making is due for
QPointer<QFileDialog> g_ready;    // made ahead, not shown yet
QPointer<QFileDialog> g_used;     // shown, let go of in an event of its own
bool g_iconsMade = false;

// The pictures a file dialog shows (its buttons', its folders' and files'),
// made once, in an event of their own, before the first dialog: the
// application's style keeps them (viewstyle::keepStandardIcons).
void makeIcons()
{
    QStyle *style = QApplication::style();
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_ArrowBack, QStyle::SP_ArrowForward, QStyle::SP_FileDialogToParent,
          QStyle::SP_FileDialogNewFolder, QStyle::SP_FileDialogListView, QStyle::SP_FileDialogDetailedView})
        style->standardIcon(which);
    const QFileIconProvider provider;
    for (const auto kind : {QAbstractFileIconProvider::Computer, QAbstractFileIconProvider::Desktop,
                            QAbstractFileIconProvider::Trashcan, QAbstractFileIconProvider::Network,
                            QAbstractFileIconProvider::Drive, QAbstractFileIconProvider::Folder,
                            QAbstractFileIconProvider::File})
        provider.icon(kind);
}

// Makes the next dialog under the keeper in a later event, one piece of
// work an event: the dialog last used let go of (its own settings, the
// folders it went to and its view, are written as it goes, and the next one
// reads them), the icons made the first time, then the dialog.
void makeLater(int afterMs = kMakeAfterMs)
{
    if (!g_keeper || g_ready || g_madeLaterFor == g_keeper)
        return;
    g_madeLaterFor = g_keeper;
    QTimer::singleShot(afterMs, g_keeper, [] {
        g_madeLaterFor = nullptr;
        if (g_used) {
            delete g_used;
            makeLater();
        } else if (!g_iconsMade) {
            makeIcons();
            g_iconsMade = true;
            makeLater();
        } else if (g_keeper && !g_ready) {
            g_ready = new QFileDialog(g_keeper, QString(), FileDialogs::startFolder());
        }
    });
}

// A dialog no one has shown, in `folder` (one made ahead was made in the
// folder dialogs start in, which is where most are asked to), over
// `parent`'s window (over the window, not the widget that asks: a style
// sheet over that widget would style the whole dialog).
QFileDialog *freshDialog(QWidget *parent, const QString &folder)
{
    QWidget *window = parent ? parent->window() : nullptr;
    delete g_used;
    QFileDialog *dialog = g_ready;
    g_ready = nullptr;
    if (!dialog)
        return new QFileDialog(window, QString(), folder);
    dialog->setParent(window, dialog->windowFlags());
    dialog->setDirectory(folder);
    return dialog;
}

QStringList filters(const QString &filter)
{
    return filter.isEmpty() ? QStringList() : QStringList{filter};
}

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

QString FileDialogs::ask(QWidget *parent, const Question &question)
{
    const QFileInfo at(question.path);
    QPointer<QFileDialog> dialog = freshDialog(parent, at.isDir() ? at.absoluteFilePath() : at.absolutePath());
    if (!question.title.isEmpty())
        dialog->setWindowTitle(question.title);
    dialog->setFileMode(question.fileMode);
    dialog->setAcceptMode(question.acceptMode);
    if (!question.nameFilters.isEmpty())
        dialog->setNameFilters(question.nameFilters);
    dialog->setDefaultSuffix(question.defaultSuffix);
    if (!at.isDir())
        dialog->selectFile(at.fileName());
    if (!question.acceptLabel.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, question.acceptLabel);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return {}; // gone with its window
    const QString chosen = accepted ? dialog->selectedFiles().value(0) : QString();
    g_used = dialog.data();
    dialog->deleteLater();
    makeLater();
    return chosen;
}

QString FileDialogs::openFileName(QWidget *parent, const QString &title, const QString &folder,
                                  const QString &filter)
{
    return ask(parent, {title, QFileDialog::AcceptOpen, QFileDialog::ExistingFile, filters(filter), {}, {}, folder});
}

QString FileDialogs::saveFileName(QWidget *parent, const QString &title, const QString &path, const QString &filter,
                                  const QString &defaultSuffix)
{
    return ask(parent,
               {title, QFileDialog::AcceptSave, QFileDialog::AnyFile, filters(filter), defaultSuffix, {}, path});
}

void FileDialogs::keepOneReady(QWidget *window)
{
    g_keeper = window;
    makeLater(kFirstMakeAfterMs);
}

} // namespace dulvo
