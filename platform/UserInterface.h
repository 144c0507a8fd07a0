#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// An opaque handle of a window of the program; 0 stands for none.
using WindowHandle = std::uintptr_t;

enum class MessageIcon { Error = 16, Warning = 48 };

enum class MousePointer { Default = 0, Hourglass = 11 };

// Everything the logic asks of the person in front of the screen goes through here, so that
// the logic runs the same under the real toolkit and under a test's recorder.
class UserInterface {
public:
    virtual ~UserInterface() = default;

    // A message box with an OK button; without a title it carries the application's title.
    virtual void ShowMessage(const std::string& text, MessageIcon icon, const std::optional<std::string>& title) = 0;

    // A modal folder chooser, open at `startFolder` where that is a folder; the chosen folder's
    // path, or empty text when cancelled.
    virtual std::string ChooseFolder(WindowHandle owner, const std::string& title, const std::string& startFolder) = 0;

    // The pointer over one window, or over the whole application when `window` is 0.
    virtual void SetMousePointer(WindowHandle window, MousePointer pointer) = 0;

    // Handles pending window messages, so the interface stays responsive during long work.
    virtual void PumpMessages() = 0;
};

} // namespace platform
