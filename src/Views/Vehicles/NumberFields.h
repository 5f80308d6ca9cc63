#pragma once

// Moved to Views/Components, where every area can share it.
#include "Views/Components/NumberFields.h"
