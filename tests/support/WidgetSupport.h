#pragma once

// Helpers for widget tests: typing into a field as the user does, pictures
// to attach, answering the question a sheet with changes asks before it
// closes, and saving
// screens as PNG files when DULVO_SCREENSHOTS names a folder (run under a
// real X server for the look of the desktop).

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

namespace dulvo::test {

// Replaces the field's text as typing does (textEdited) and leaves the field.
inline void typeInto(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    field->insert(text);
    emit field->editingFinished();
}

// A picture of `size` in one colour, encoded as `format` ("PNG", "JPEG").
inline QByteArray imageBytes(const char *format, QSize size = QSize(40, 20))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

// Answers the "Discard changes?" question that cancelling a sheet with
// changes asks: clicks Discard. False when no question is open.
inline bool discardChanges(QDialog *sheet)
{
    for (QMessageBox *question : sheet->findChildren<QMessageBox *>()) {
        if (!question->isVisible())
            continue;
        for (QAbstractButton *button : question->buttons())
            if (button->text() == QStringLiteral("Discard")) {
                QTest::mouseClick(button, Qt::LeftButton);
                return true;
            }
    }
    return false;
}

// Shows `widget` at `size` and saves it as `<name>.png`; nothing without
// DULVO_SCREENSHOTS.
inline void shoot(QWidget *widget, const char *name, QSize size)
{
    const QString dir = qEnvironmentVariable("DULVO_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    widget->resize(size);
    widget->show();
    QApplication::processEvents();
    widget->grab().save(QDir(dir).filePath(QString::fromLatin1(name) + ".png"));
}

} // namespace dulvo::test
