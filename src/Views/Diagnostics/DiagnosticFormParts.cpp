/*
 * Builds small widget pieces for form sheets: labels, titled boxes with a form layout, and fields
 * followed by a unit. The parent passed in owns what is returned.
 */
#include "Views/Diagnostics/DiagnosticFormParts.h"

#include "Views/Style/Style.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

namespace dulvo::diagnosticform {

QLabel *plain(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QGroupBox *section(const QString &title, QFormLayout *&form, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    return box;
}

QWidget *withSuffix(QWidget *field, const QString &suffix, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    // The layout moves the field under the new row widget, and stretch 1 gives it the width the
    // suffix leaves.
    h->addWidget(field, 1);
    if (!suffix.isEmpty()) {
        auto *s = plain(suffix, w);
        QPalette pal = s->palette();
        pal.setColor(QPalette::WindowText, viewstyle::secondary(pal));
        s->setPalette(pal);
        h->addWidget(s);
    }
    return w;
}

} // namespace dulvo::diagnosticform
