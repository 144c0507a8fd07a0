#pragma once

#include "platform/UserInterface.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// The three values of a check box.
enum class CheckValue { Unchecked = 0, Checked = 1, Grayed = 2 };

// A click ticks a clear or grayed box and clears a ticked one; only code sets the grayed value.
constexpr CheckValue ValueAfterClick(CheckValue value) {
    return value == CheckValue::Checked ? CheckValue::Unchecked : CheckValue::Checked;
}

// What the windows' controllers ask of every control of a window. Each toolkit implements these
// over its own controls, built from the windows' design tables (WindowDesign.h); a controller
// knows no more of a control than this.
class Control {
public:
    virtual ~Control() = default;

    // The control's own state: a shown control inside a hidden frame is shown, yet not seen.
    virtual bool Shown() const = 0;
    virtual void SetShown(bool shown) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool HasFocus() const = 0;
    virtual void SetFocus() = 0;
    // The text that the design gives the control for the code to read.
    virtual std::string Tag() const = 0;
};

class TextBox : public Control {
public:
    virtual std::string Text() const = 0;
    virtual void SetText(const std::string& text) = 0;
};

class ListBox : public Control {
public:
    virtual void Clear() = 0;
    // Appends the entries after the ones there, in order.
    virtual void Add(std::span<const std::string> entries) = 0;
};

class CheckBox : public Control {
public:
    virtual CheckValue Value() const = 0;
    virtual void SetValue(CheckValue value) = 0;
    // The handler runs after every real change of the value, by the user's click or by code.
    virtual void OnClick(std::function<void()> handler) = 0;
};

class Button : public Control {
public:
    virtual void OnClick(std::function<void()> handler) = 0;
};

class Frame : public Control {
public:
    virtual std::string Caption() const = 0;
    virtual void SetCaption(const std::string& caption) = 0;
};

// A label that sizes itself to its text takes the size of each new text; one that wraps keeps
// its size. Which one a label is, its design says.
class Label : public Control {
public:
    virtual std::string Text() const = 0;
    virtual void SetText(const std::string& text) = 0;
};

// A top-level window with the controls of its design.
class Window {
public:
    virtual ~Window() = default;

    // The control that the design calls `name`; throws std::out_of_range for a name it lacks.
    virtual Control& ControlNamed(std::string_view name) = 0;

    virtual WindowHandle Handle() = 0;
    // Shows the window without blocking and brings it to the front.
    virtual void Show() = 0;
    virtual bool Shown() const = 0;
    virtual void BringToFront() = 0;
    // Closes the window as its close box does: the close handler runs, and the window is hidden.
    virtual void Close() = 0;
    virtual void OnClose(std::function<void()> handler) = 0;
    // Asked first whenever the window is to close, by its close box or by Close: while it answers
    // false, the window stays open and the close handler does not run.
    virtual void WhenCloseAsked(std::function<bool()> mayClose) = 0;
    // The pointer while it is over this window.
    virtual void SetMousePointer(MousePointer pointer) = 0;
    // The size of the client area, where the controls sit; the window system adds its frame.
    virtual void SetClientSize(int widthTwips, int heightTwips) = 0;
    // Paints the window at once, from inside a handler that holds the thread for a long time;
    // nothing else is handled meanwhile.
    virtual void PaintNow() = 0;
};

// The control called `name`, of the kind the caller expects; throws std::bad_cast for another kind.
template <typename Kind>
Kind& ControlOf(Window& window, std::string_view name) {
    return dynamic_cast<Kind&>(window.ControlNamed(name));
}

} // namespace platform
