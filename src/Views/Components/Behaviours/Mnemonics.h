#pragma once

// Keyboard mnemonics of menus and buttons: the '&' marker in their texts.

#include <QString>

class QMenu;

namespace dulvo {

// `text` shown as typed on a button or in a menu: '&' is no marker there
// (a garage "Smith & Sons"), and a tab would split off a shortcut column.
QString escapeMnemonics(const QString &text);

// The letter of `text` marked as its mnemonic ('&x'), or a null QChar.
QChar mnemonicOf(const QString &text);

// Gives every entry of `menu` that has no mnemonic one that no other entry of
// the menu uses: the first free initial of a word, else the first free letter
// or digit. Entries that already carry one keep it; submenus get theirs too.
void addMnemonics(QMenu &menu);

} // namespace dulvo
