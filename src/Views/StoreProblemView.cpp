/*
 * Builds the page shown in place of the records when the store fails to open, and turns the
 * failure's text into advice. It does not open or retry anything itself: Retry and Quit only emit
 * signals, and the owner reports back through setRetrying(), setStatus() and setProblem(). Open
 * Folder is the one button handled here.
 */
#include "Views/StoreProblemView.h"

#include "Platform/IconProvider.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cerrno>

namespace dulvo {

StoreProblemView::StoreProblemView(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(48, 48, 48, 48);
    column->setSpacing(12);
    // One part of the spare height goes above and two below, so 300 spare pixels put the content
    // 100 from the top margin, a little above the middle.
    column->addStretch(1);

    auto *icon = new QLabel(this);
    icon->setPixmap(IconProvider::pixmap(QStringLiteral("exclamationmark.triangle"), 48,
                                         palette().color(QPalette::WindowText), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);

    auto *title = new QLabel(tr("Your records could not be opened"), this);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);

    m_reason = new QLabel(this);
    // The reason and the path come from outside; as plain text, a "<" in them is shown as typed
    // and not read as markup.
    m_reason->setTextFormat(Qt::PlainText);
    m_reason->setWordWrap(true);
    m_reason->setAlignment(Qt::AlignCenter);
    m_reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_reason);

    m_pathLabel = new QLabel(this);
    m_pathLabel->setTextFormat(Qt::PlainText);
    m_pathLabel->setWordWrap(true);
    m_pathLabel->setAlignment(Qt::AlignCenter);
    m_pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_pathLabel);

    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignCenter);
    column->addWidget(m_note);

    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignCenter);
    // Hidden, the label takes no room in the column until setRetrying(true) shows it.
    m_status->hide();
    column->addWidget(m_status);

    // Platform order: Retry accepts, Quit rejects, Open Folder is an action.
    auto *buttons = new QDialogButtonBox(this);
    buttons->setCenterButtons(true);
    m_quit = buttons->addButton(tr("&Quit"), QDialogButtonBox::RejectRole);
    m_openFolder = buttons->addButton(tr("Open &Folder"), QDialogButtonBox::ActionRole);
    m_retry = buttons->addButton(tr("&Retry"), QDialogButtonBox::AcceptRole);
    m_retry->setDefault(true);
    column->addWidget(buttons);
    column->addStretch(2);

    // The buttons' own clicks are connected, not the box's accepted and rejected signals; the
    // roles only decide the order.
    connect(m_retry, &QPushButton::clicked, this, &StoreProblemView::retryRequested);
    connect(m_quit, &QPushButton::clicked, this, &StoreProblemView::quitRequested);
    connect(m_openFolder, &QPushButton::clicked, this, [this] {
        // The path is read at the click, so this follows the latest setProblem(). It opens the
        // directory that holds the file: for /data/book/store.db that is /data/book.
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(m_path).absolutePath()));
    });
}

void StoreProblemView::setRetrying(bool retrying)
{
    // A click on Retry does not come here by itself; the owner calls this with true when it starts
    // and false when it ends. Clearing the text at the end keeps the last step of one attempt from
    // showing at the start of the next. Quit and Open Folder stay enabled throughout.
    m_retrying = retrying;
    m_retry->setEnabled(!retrying);
    m_status->setVisible(retrying);
    if (!retrying)
        m_status->clear();
}

// Changes the text only; it can be seen just while setRetrying(true) is in force.
void StoreProblemView::setStatus(const QString &status) { m_status->setText(status); }

QString StoreProblemView::status() const { return m_status->text(); }

void StoreProblemView::setProblem(const QString &reason, const QString &path)
{
    m_path = path;
    m_reason->setText(reason);
    // The store says a full disk or quota with the system's own reason; then
    // other programs are not what is in the way.
    const bool noRoom = reason.contains(qt_error_string(ENOSPC)) || reason.contains(qt_error_string(EDQUOT));
    m_note->setText(noRoom ? tr("Dulvo has not changed the file. The disk is full: make room on "
                                "it, then try again.")
                           : tr("Dulvo has not changed the file. Close any other program that "
                                "uses it, or restore a copy, then try again."));
    m_pathLabel->setText(tr("File: %1").arg(QDir::toNativeSeparators(path)));
}

QString StoreProblemView::reason() const { return m_reason->text(); }

QString StoreProblemView::advice() const { return m_note->text(); }

} // namespace dulvo
