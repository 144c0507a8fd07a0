#pragma once

// Drives the windows of another program through window messages, as a user's clicks would, and
// reads back what they show. Every call that needs the program's answer waits for it while the
// program is busy in a handler, up to the tests' patience.

#include "platform/Controls.h"
#include "platform/WindowDesign.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The shown top-level window of the process with this caption; null when there is none.
HWND WindowOf(DWORD processId, const std::string& caption);
// A shown standard dialog of the process (a message box, the folder chooser); null when none.
HWND StandardDialogOf(DWORD processId);

std::string TextOf(HWND window);
// The control inside `window`, at any depth, with this control id; null when none.
HWND ControlWithId(HWND window, int id);
// The control that `design` names `name`, in a window that the Win32 toolkit built from it, which
// numbers the controls by their rows; fails when the window has no such control.
HWND DesignedControl(HWND window, const platform::WindowDesign& design, std::string_view name);
// True when the text appears in the dialog: its caption or the text of one of its controls.
bool DialogSays(HWND dialog, const std::string& text);

// Shown, with every window around it shown too: what the user can see.
bool Seen(HWND control);
bool Enabled(HWND control);
platform::CheckValue CheckOf(HWND box);
std::vector<std::string> ItemsOf(HWND listBox);

// A click on a button or check box. It returns at once: the handler may open a modal dialog,
// which the test then answers.
void Click(HWND control);
// What the close box of the title bar does.
void PressCloseBox(HWND window);

// Answers the folder chooser with `folder` and confirms it. `process` is the chooser's program,
// which receives the path in its own memory where the chooser takes it from there.
void ChooseFolder(HWND chooser, HANDLE process, const std::string& folder);
// Presses the dialog's OK button, or Cancel when `cancel`.
void AnswerDialog(HWND dialog, bool cancel = false);

} // namespace testing_support
