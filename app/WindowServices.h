#pragma once

namespace platform {
class Desktop;
class UserInterface;
class WindowSystem;
} // namespace platform

namespace app {

class ProgramLifetime;

// What the program's windows are given by its start-up: the toolkit that builds and runs them,
// the person in front of the screen, the desktop's knowledge of files (none in some tests), and
// the count of the windows left.
struct WindowServices {
    platform::WindowSystem& windows;
    platform::UserInterface& ui;
    platform::Desktop* desktop;
    ProgramLifetime& lifetime;
};

} // namespace app
