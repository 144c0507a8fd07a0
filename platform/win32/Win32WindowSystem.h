#pragma once

#include "platform/win32/Win32Headers.h"

#include "platform/WindowSystem.h"

#include <deque>
#include <functional>

namespace platform {

// The windows as the system's standard controls, and the program's message loop.
class Win32WindowSystem final : public WindowSystem {
public:
    Win32WindowSystem();
    ~Win32WindowSystem() override;
    Win32WindowSystem(const Win32WindowSystem&) = delete;
    Win32WindowSystem& operator=(const Win32WindowSystem&) = delete;

    std::unique_ptr<Window> CreateWindow(const WindowDesign& design) override;
    // The task waits in a queue of the loop's own; a message to a hidden message window wakes
    // the loop, which runs the tasks between two messages, never from a pump inside a handler.
    void AfterHandlers(std::function<void()> task) override;
    void EndProgram() override;
    std::string TimeOfDay() override;
    std::string FormatCount(std::uint64_t count) override;

    // Runs the message loop until EndProgram; returns the program's exit status.
    int Run();
    std::size_t TasksWaiting() const { return tasks_.size(); }

private:
    void RunTasks();

    HWND messageWindow_ = nullptr;
    std::deque<std::function<void()>> tasks_;
};

// Hands one message of the loop or of a pump to its window: the Tab key along the design's tab
// order and the dialog keys (IsDialogMessageW) for the program's windows, then the window's
// procedure.
void DispatchWindowMessage(MSG& message);

} // namespace platform
