#pragma once

// Helpers for widget tests: typing into a field as the user does, and saving
// screens as PNG files when DULVO_SCREENSHOTS names a folder (run under a
// real X server for the look of the desktop).

#include <QApplication>
#include <QDir>
#include <QLineEdit>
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
