#pragma once

// The window system's headers for the windowing side of the layer. <windows.h> names its
// functions as macros (CreateWindow among them), which would rename the methods of the
// platform's own interfaces that share those names.
#include <windows.h>

#include <commctrl.h>

#undef CreateWindow
