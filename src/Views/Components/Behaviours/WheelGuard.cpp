#include "Views/Components/Behaviours/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QWheelEvent>

namespace dulvo {

namespace {

// A control whose value the wheel changes.
bool isValueControl(const QObject *o)
{
    return qobject_cast<const QComboBox *>(o) || qobject_cast<const QAbstractSpinBox *>(o);
}

// The value control a wheel event over `w` would change: the widget itself or
// the control it is part of (a spin box's line edit, a combo's view port).
QWidget *valueControl(QWidget *w)
{
    for (int depth = 0; w && depth < 3; ++depth, w = w->parentWidget())
        if (isValueControl(w))
            return w;
    return nullptr;
}

// Whether a wheel over `widget` is taken from `control`: always from a combo
// box (a closed one changes its choice with no sign of it, focused or not;
// its open list, a window of its own, scrolls), from a spin box while it
// does not have the focus.
bool takesWheel(const QWidget *control, const QWidget *widget)
{
    if (qobject_cast<const QComboBox *>(control))
        return widget->window() == control->window();
    return !control->hasFocus() && !control->isAncestorOf(QApplication::focusWidget());
}

class Filter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish && isValueControl(watched)) {
            // Qt's default for these, Qt::WheelFocus, would let a wheel passing
            // over one focus it, and the check below let that wheel through.
            auto *control = static_cast<QWidget *>(watched);
            if (control->focusPolicy() == Qt::WheelFocus)
                control->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (event->type() != QEvent::Wheel || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        QWidget *control = valueControl(widget);
        if (!control || !takesWheel(control, widget))
            return false;
        // Hand the wheel to the scroll area around the control, if any.
        QWidget *outer = control->parentWidget();
        while (outer && !qobject_cast<QAbstractScrollArea *>(outer))
            outer = outer->parentWidget();
        if (auto *area = qobject_cast<QAbstractScrollArea *>(outer)) {
            auto *wheel = static_cast<QWheelEvent *>(event);
            QWidget *viewport = area->viewport();
            QWheelEvent copy(viewport->mapFromGlobal(wheel->globalPosition()),
                             wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                             wheel->buttons(), wheel->modifiers(), wheel->phase(),
                             wheel->inverted());
            QApplication::sendEvent(viewport, &copy);
        }
        return true;
    }
};

bool g_installed = false;

} // namespace

void WheelGuard::install()
{
    if (g_installed || !qApp)
        return;
    g_installed = true;
    qApp->installEventFilter(new Filter(qApp));
}

bool WheelGuard::guards(const QWidget *widget)
{
    QWidget *control = valueControl(const_cast<QWidget *>(widget));
    return control && takesWheel(control, widget);
}

} // namespace dulvo
