#pragma once

#include "platform/WindowDesign.h"

namespace app {

// The main window's design: a fixed tool window of 573 × 600 pixels at 96 dots per inch, placed
// by the window system, over its background picture, with every control in stacking order within
// its container.
const platform::WindowDesign& MainWindowDesign();

} // namespace app
