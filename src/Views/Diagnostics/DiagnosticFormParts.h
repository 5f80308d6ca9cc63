#pragma once

// What the diagnostics sheets share: plain labels, titled form sections,
// fields with a unit after them, and number fields in the fixed-pitch font.

#include <QFontDatabase>
#include <QString>

class QFormLayout;
class QGroupBox;
class QLabel;
class QWidget;

namespace dulvo::diagnosticform {

// A number field showing `text` as given (empty for no value yet).
template <typename Field>
Field *numberField(Field *f, const QString &text)
{
    f->setFrame(false);
    f->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    f->setText(text);
    return f;
}

QLabel *plain(const QString &text, QWidget *parent);
// A group box titled `title` whose form layout goes to `form`.
QGroupBox *section(const QString &title, QFormLayout *&form, QWidget *parent);
// `field` with `suffix` (a unit) after it, muted; no suffix when empty.
QWidget *withSuffix(QWidget *field, const QString &suffix, QWidget *parent);

} // namespace dulvo::diagnosticform
