#pragma once

// The composition root of the main window's pages: which view fills the
// sidebar, which fills the detail column, and which section page each detail
// tab gets. The application object builds the pages here and hands them to
// the main window; this is the one place that may combine views of different
// feature folders. A new area adds its page in Pages.cpp.

#include "Views/ContentView.h"

namespace dulvo {

// The vehicle list as the sidebar; the vehicle detail screen, with the
// section pages that exist, as the detail column.
ContentView::Parts mainWindowPages();

} // namespace dulvo
