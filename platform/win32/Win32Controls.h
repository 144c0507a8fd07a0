#pragma once

#include "platform/win32/Win32Headers.h"

#include "platform/Controls.h"
#include "platform/WindowDesign.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {

// The window class of panels: a plain child window in the system's colours that holds controls.
inline constexpr const wchar_t* kPanelClass = L"BarreloPanel";

// What a control does with the notifications (WM_COMMAND codes) that its window receives for it.
class Win32CommandTarget {
public:
    virtual ~Win32CommandTarget() = default;
    virtual void Command(int code) = 0;
};

// The standard control of `row`, as a child of `container`, not yet placed; its id is `id`.
HWND CreateStandardControl(const ControlRow& row, HWND container, int id);

// The adapter that gives the controllers the control interface of `row`'s kind over `hwnd`.
std::unique_ptr<Control> AdaptControl(const ControlRow& row, HWND hwnd);

// Shown and enabled, in shown and enabled containers, up to its top-level window: what the user
// can click or type into, and what takes the keyboard focus.
bool Usable(HWND control);

// Lets a list box scroll to the end of its widest entry in its present font, as after a change of
// the font.
void FitListScrollToEntries(HWND list);

// Sizes a label that sizes itself to its text: its text on one line in its font.
void SizeLabelToText(HWND label);

// Lets a button's caption wrap only when it is wider than the button's face.
void WrapButtonTextWhereItMustWrap(HWND button);

// Answers a push button's NM_CUSTOMDRAW: the system draws the face (its theme, pressed, hot,
// disabled), and the caption and the focus rectangle are drawn here, the caption kept a pixel
// clear of the rectangle.
LRESULT DrawPushButtonCaption(const NMCUSTOMDRAW& draw);

} // namespace platform
