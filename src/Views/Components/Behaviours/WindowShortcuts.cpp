/*
 * Gives a window one shortcut for each of the platform's Close keys, plus Escape and Ctrl+W.
 */
#include "Views/Components/Behaviours/WindowShortcuts.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace dulvo {

void installCloseShortcuts(QWidget *window)
{
    QList<QKeySequence> all = QKeySequence::keyBindings(QKeySequence::Close);
    // Added only where the platform's list lacks them: the same keys twice in one window are
    // ambiguous to Qt, and activated would not be emitted.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        if (!all.contains(keys))
            all.append(keys);
    for (const QKeySequence &keys : std::as_const(all)) {
        auto *shortcut = new QShortcut(keys, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }
}

} // namespace dulvo
