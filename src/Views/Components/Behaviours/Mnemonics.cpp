/*
 * Works out and places the '&' markers that give menu entries a keyboard letter. addMnemonics()
 * first collects the letters a menu already uses, then has marked() choose one for each unmarked
 * entry and record it in the same set. A submenu starts with a set of its own, so its letters may
 * repeat those of the menu above.
 */
#include "Views/Components/Behaviours/Mnemonics.h"

#include <QAction>
#include <QMenu>
#include <QSet>

namespace dulvo {

QString escapeMnemonics(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    out.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return out;
}

QChar mnemonicOf(const QString &text)
{
    // The bound keeps text[i + 1] in range; a lone '&' at the very end counts as no mnemonic.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            return text[i + 1].toLower();
        ++i; // "&&" is a plain '&'
    }
    return {};
}

namespace {

QString marked(const QString &text, QSet<QChar> &used)
{
    const auto freeAt = [&](qsizetype i) {
        const QChar c = text[i];
        return c.isLetterOrNumber() && !used.contains(c.toLower());
    };
    qsizetype at = -1;
    for (qsizetype i = 0; i < text.size() && at < 0; ++i)
        if ((i == 0 || text[i - 1].isSpace()) && freeAt(i))
            at = i;
    for (qsizetype i = 0; i < text.size() && at < 0; ++i)
        if (freeAt(i))
            at = i;
    if (at < 0)
        return text;
    // With 'e' already used, "Export" finds its initial taken, falls to the second loop and
    // becomes "E&xport".
    used.insert(text[at].toLower());
    QString out = text;
    out.insert(at, QLatin1Char('&'));
    return out;
}

} // namespace

void addMnemonics(QMenu &menu)
{
    const QList<QAction *> actions = menu.actions();
    QSet<QChar> used;
    // Gathered before any letter is given out, so an early entry cannot take one that a later
    // entry already carries.
    for (QAction *a : actions)
        if (const QChar c = mnemonicOf(a->text()); !c.isNull())
            used.insert(c);
    for (QAction *a : actions) {
        if (a->isSeparator())
            continue;
        if (mnemonicOf(a->text()).isNull())
            a->setText(marked(a->text(), used));
        if (QMenu *sub = a->menu())
            addMnemonics(*sub);
    }
}

} // namespace dulvo
