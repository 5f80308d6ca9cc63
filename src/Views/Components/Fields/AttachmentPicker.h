#pragma once

// The form control that attaches one image, or one image or PDF document, to
// a record: a receipt, a policy document, the vehicle's photo. It holds the
// chosen file's bytes, unchanged, once they decode as what it takes; the form
// reads them with data() and saves
// them into the record. Without an attachment it offers one button to pick a
// file; with one it shows a thumbnail (click to preview), what kind it is,
// and buttons to change or remove it.

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QStackedLayout;

namespace dulvo {

class AttachmentPreviewSheet;
class ErrorReporter;

class AttachmentPicker : public QWidget {
    Q_OBJECT
public:
    // `label` is the pick button's title, shown as given. `thumbnailSize` is
    // the side of the square thumbnail.
    AttachmentPicker(const QString &label, bool allowsPDF, int thumbnailSize,
                     QWidget *parent = nullptr);

    std::optional<QByteArray> data() const { return m_data; }
    // Shows the given attachment; does not emit dataChanged.
    void setData(const std::optional<QByteArray> &data);

    QString label() const { return m_label; }
    bool allowsPDF() const { return m_allowsPDF; }
    int thumbnailSize() const { return m_thumbnailSize; }

    // True while a thumbnail is shown. Bytes that cannot be pictured (an
    // empty blob, a PDF without pages) show the pick button, as if nothing
    // were attached, and stay in data() until changed.
    bool showsAttachment() const { return !m_thumbnail.isNull(); }
    QImage thumbnail() const { return m_thumbnail; }

    // Failures go to the reporter as well as to errorOccurred.
    void setErrorReporter(ErrorReporter *reporter);

    // Runs the open dialog (one file; images, and PDF documents when
    // allowed) and attaches the chosen file. Cancelling changes nothing.
    void pick();
    // Reads the whole file and attaches its bytes. A file that cannot be read,
    // or cannot be shown (not an image, or a PDF when allowed; damaged; an
    // image too large to decode), keeps the current attachment and reports
    // "attach file" with the file's name and why.
    bool attachFile(const QString &path);
    // Removes the attachment.
    void remove();
    // Opens the preview dialog of the current attachment.
    AttachmentPreviewSheet *openPreview();

    // The name filters of the open dialog.
    QStringList nameFilters() const;

signals:
    // The user attached, changed or removed the attachment.
    void dataChanged();
    // An action failed: `action` reads after "Couldn't ".
    void errorOccurred(const QString &action, const QString &message);

private:
    void refresh();
    void showThumbnail(const QImage &thumbnail);
    void refuse(const QString &path, const QString &reason);

    QString m_label;
    bool m_allowsPDF;
    int m_thumbnailSize;
    std::optional<QByteArray> m_data;
    QImage m_thumbnail;
    QPointer<ErrorReporter> m_reporter;
    QPointer<AttachmentPreviewSheet> m_preview;

    QStackedLayout *m_stack;
    QWidget *m_emptyPage;
    QWidget *m_attachedPage;
    QAbstractButton *m_thumbnailButton;
    QLabel *m_kindIcon;
    QLabel *m_kindText;
};

} // namespace dulvo
