#pragma once

// What the main window shows when the store cannot be opened: the reason, the
// file's path, and Retry, Open Folder and Quit. The file itself is never
// touched from here.

#include <QWidget>

class QLabel;
class QPushButton;

namespace dulvo {

class StoreProblemView : public QWidget {
    Q_OBJECT
public:
    explicit StoreProblemView(QWidget *parent = nullptr);

    // `reason` is the store's own message (it names the file); `path` the file.
    void setProblem(const QString &reason, const QString &path);

    QString reason() const;
    // What the user can do about it: make room on a full disk, else close
    // what holds the file or restore a copy.
    QString advice() const;
    // While the store is being opened again: Retry is off and `status` says
    // how far the opening got.
    void setRetrying(bool retrying);
    bool isRetrying() const { return m_retrying; }
    void setStatus(const QString &status);
    QString status() const;
    QString path() const { return m_path; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *openFolderButton() const { return m_openFolder; }
    QPushButton *quitButton() const { return m_quit; }

signals:
    void retryRequested();
    void quitRequested();

private:
    QLabel *m_reason;
    QLabel *m_note;
    QLabel *m_pathLabel;
    QLabel *m_status;
    QPushButton *m_retry;
    QPushButton *m_openFolder;
    QPushButton *m_quit;
    QString m_path;
    bool m_retrying = false;
};

} // namespace dulvo
