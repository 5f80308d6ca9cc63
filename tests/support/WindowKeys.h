#pragma once

// Typing as the window system delivers it: each key press and release goes
// to the window (QWindowSystemInterface), which hands it to its focus widget
// after the shortcut override, as a real keyboard does, and carries a time
// stamp the test chooses. So a pause of two seconds between keys costs no
// waiting, and Tab and Shift+Tab move the focus as they do for the user.

#include <QTest>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace dulvo::test {

class WindowKeys {
public:
    // Keys for the window of `widget`, the first at `start` milliseconds and
    // each next one `gap` later.
    explicit WindowKeys(QWidget *widget, ulong gap = 40, ulong start = 1'000'000)
        : m_window(widget->window()->windowHandle()), m_gap(gap), m_now(start)
    {
    }

    // One key pressed and released.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = QString())
    {
        m_now += m_gap;
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            m_window, m_now, QEvent::KeyPress, key, modifiers, text);
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            m_window, m_now + 10, QEvent::KeyRelease, key, modifiers, text);
    }
    // Each (ASCII) character as its key.
    void type(const QString &text)
    {
        for (QChar c : text)
            key(QTest::asciiToKey(c.toLatin1()), Qt::NoModifier, QString(c));
    }
    void tab() { key(Qt::Key_Tab); }
    void backtab() { key(Qt::Key_Backtab, Qt::ShiftModifier); }
    // The next key comes `ms` later than it would.
    void pause(ulong ms) { m_now += ms; }

private:
    QWindow *m_window;
    ulong m_gap;
    ulong m_now;
};

} // namespace dulvo::test
