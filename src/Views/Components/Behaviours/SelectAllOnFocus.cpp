#include "Views/Components/Behaviours/SelectAllOnFocus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace dulvo {

namespace {

bool g_installed = false;

// Selects after the current event has been handled completely, so the
// field's own focus and click handling (which places the caret) run first.
void selectAllSoon(QLineEdit *field)
{
    QPointer<QLineEdit> weak(field);
    QTimer::singleShot(0, field, [weak] {
        if (weak && weak->hasFocus())
            weak->selectAll();
    });
}

class SelectAllFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::FocusIn && event->type() != QEvent::MouseButtonPress)
            return false;
        auto *field = qobject_cast<QLineEdit *>(watched);
        if (!field || !SelectAllOnFocus::applies(field))
            return false;
        if (event->type() == QEvent::FocusIn) {
            // The focus coming back from a popup (a field's own suggestion
            // list, a context menu) is no move into the field: the user is
            // still typing there, so the caret and the text stay as they are.
            if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
                selectAllSoon(field);
        } else if (!field->hasFocus()
                   && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // A click into a field that is not being edited; clicks inside
            // the field being edited place the caret as usual.
            selectAllSoon(field);
        }
        return false;
    }
};

} // namespace

void SelectAllOnFocus::install()
{
    if (g_installed || !qApp)
        return;
    g_installed = true;
    qApp->installEventFilter(new SelectAllFilter(qApp));
}

bool SelectAllOnFocus::isInstalled() { return g_installed; }

bool SelectAllOnFocus::applies(const QLineEdit *field)
{
    if (!field || field->isReadOnly() || !field->isEnabled())
        return false;
    if (field->echoMode() != QLineEdit::Normal)
        return false;
    for (const QObject *p = field->parent(); p; p = p->parent()) {
        if (qobject_cast<const QAbstractSpinBox *>(p))
            return false;
        if (p->isWidgetType() && static_cast<const QWidget *>(p)->isWindow())
            break;
    }
    return true;
}

} // namespace dulvo
