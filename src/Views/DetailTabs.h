#pragma once

// Titles, symbols and the orders of the nine detail sections. The enumeration
// itself (cases and stored raw values) is in Services/DetailTab.h.
//
// Three orders exist on purpose: the declaration order (the start-up tab
// picker of the settings), the section picker's display order, and the order
// of the View menu's Ctrl+1 … Ctrl+9 items.

#include "Services/Settings/DetailTab.h"

#include <QString>

#include <array>

namespace dulvo {

// "Dashboard", "Overview", ...: shown by both pickers.
QString title(DetailTab tab);
// Symbol name for the icon provider; only the start-up tab picker shows it.
QString icon(DetailTab tab);

// The section picker of the vehicle detail screen.
const std::array<DetailTab, 9> &detailTabDisplayOrder();
// The View menu: Ctrl+1 is the first entry, Ctrl+9 the last.
const std::array<DetailTab, 9> &detailTabMenuOrder();

} // namespace dulvo
