#pragma once

#include "app/ProgramLifetime.h"
#include "app/WindowServices.h"
#include "platform/qt/QtDesktop.h"
#include "platform/qt/QtWindowSystem.h"
#include "support/RecordingUserInterface.h"

namespace testing_support {

// What the program's windows are given, with the real Qt windows and desktop and a recording
// user interface in place of the message boxes and the folder chooser.
struct QtServices {
    RecordingUserInterface ui;
    platform::QtWindowSystem windows;
    platform::QtDesktop desktop;
    app::ProgramLifetime lifetime{windows};
    app::WindowServices services{windows, ui, &desktop, lifetime};
};

} // namespace testing_support
