#pragma once

#include "platform/Controls.h"
#include "platform/WindowDesign.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class Desktop;
class UserInterface;

// The toolkit that builds the program's windows from their designs and runs them.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // A new window with every control of `design`, in its initial state, not yet shown.
    virtual std::unique_ptr<Window> CreateWindow(const WindowDesign& design) = 0;

    // Runs `task` once the handlers running now have returned to the event loop, never from
    // inside them: what a handler lets go of is destroyed there.
    virtual void AfterHandlers(std::function<void()> task) = 0;

    // Ends the event loop, and with it the program.
    virtual void EndProgram() = 0;

    // The current time of day in the system's time format, without a time zone.
    virtual std::string TimeOfDay() = 0;
    // A count in the user's number format.
    virtual std::string FormatCount(std::uint64_t count) = 0;
};

// The program as its start-up names it to the window system.
struct ProgramIdentity {
    std::string name;
    std::string version;
    std::string icon; // the name of the program's picture
};

// True when the toolkit can reach a display; otherwise the program cannot show a window.
bool DisplayAvailable();

// The toolkit set up for a program with windows, and the event loop that runs them.
class WindowedProgram {
public:
    WindowedProgram(int& argc, char** argv, const ProgramIdentity& identity);
    ~WindowedProgram();
    WindowedProgram(const WindowedProgram&) = delete;
    WindowedProgram& operator=(const WindowedProgram&) = delete;

    WindowSystem& Windows();
    UserInterface& Ui();
    Desktop& FileDesktop();

    // Runs the event loop until WindowSystem::EndProgram; returns the program's exit status.
    int Run();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace platform
