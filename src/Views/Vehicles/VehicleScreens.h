#pragma once

// Puts the vehicle screens into the main window: the vehicle list as the
// sidebar and the vehicle detail screen (with the section pages that exist)
// as the detail column. Call once at start-up, before the main window builds
// its content.

namespace dulvo {

void installVehicleScreens();

} // namespace dulvo
