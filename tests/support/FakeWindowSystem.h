#pragma once

#include "platform/Controls.h"
#include "platform/WindowSystem.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

class FakeWindow;

// A control of a fake window: it keeps what the controller sets, and lets a test act as the user
// would, on a control that the user can see and use only.
template <typename Interface>
class FakeControl : public Interface {
public:
    FakeControl(FakeWindow& window, const platform::ControlRow& row);

    bool Shown() const override { return shown_; }
    void SetShown(bool shown) override { shown_ = shown; }
    bool Enabled() const override { return enabled_; }
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool HasFocus() const override;
    void SetFocus() override;
    std::string Tag() const override { return row_.tag; }

    const platform::ControlRow& Row() const { return row_; }
    // Shown, in shown containers: what the user sees of the window.
    bool Seen() const;
    // Seen and enabled, in enabled containers: what the user can click or type into.
    bool Usable() const;

protected:
    FakeWindow& window_;

private:
    const platform::ControlRow& row_;
    bool shown_;
    bool enabled_;
};

class FakePlainControl final : public FakeControl<platform::Control> {
public:
    using FakeControl::FakeControl;
};

class FakeTextBox final : public FakeControl<platform::TextBox> {
public:
    FakeTextBox(FakeWindow& window, const platform::ControlRow& row) : FakeControl(window, row), text_(row.text) {}
    std::string Text() const override { return text_; }
    void SetText(const std::string& text) override { text_ = text; }
    // The user types `text` over what the box holds; false when the box cannot be used.
    bool Type(const std::string& text);

private:
    std::string text_;
};

class FakeListBox final : public FakeControl<platform::ListBox> {
public:
    using FakeControl::FakeControl;
    void Clear() override { entries.clear(); }
    void Add(std::span<const std::string> added) override { entries.insert(entries.end(), added.begin(), added.end()); }

    std::vector<std::string> entries;
};

class FakeCheckBox final : public FakeControl<platform::CheckBox> {
public:
    FakeCheckBox(FakeWindow& window, const platform::ControlRow& row) : FakeControl(window, row), value_(row.value) {}
    platform::CheckValue Value() const override { return value_; }
    void SetValue(platform::CheckValue value) override;
    void OnClick(std::function<void()> handler) override { click_ = std::move(handler); }
    // The user clicks the box; false, and nothing happens, when it cannot be used.
    bool Click();

private:
    platform::CheckValue value_;
    std::function<void()> click_;
};

class FakeButton final : public FakeControl<platform::Button> {
public:
    using FakeControl::FakeControl;
    void OnClick(std::function<void()> handler) override { click_ = std::move(handler); }
    // The user clicks the button; false, and nothing happens, when it cannot be used.
    bool Click();

private:
    std::function<void()> click_;
};

class FakeFrame final : public FakeControl<platform::Frame> {
public:
    FakeFrame(FakeWindow& window, const platform::ControlRow& row) : FakeControl(window, row), caption_(row.text) {}
    std::string Caption() const override { return caption_; }
    void SetCaption(const std::string& caption) override { caption_ = caption; }

private:
    std::string caption_;
};

class FakeLabel final : public FakeControl<platform::Label> {
public:
    FakeLabel(FakeWindow& window, const platform::ControlRow& row) : FakeControl(window, row), text_(row.text) {}
    std::string Text() const override { return text_; }
    void SetText(const std::string& text) override { text_ = text; }

private:
    std::string text_;
};

class FakeWindowSystem;

// A window that records what its controller does to it, built from the same design as a real one.
class FakeWindow final : public platform::Window {
public:
    FakeWindow(FakeWindowSystem& system, const platform::WindowDesign& design, platform::WindowHandle handle);
    ~FakeWindow() override;

    platform::Control& ControlNamed(std::string_view name) override;
    platform::WindowHandle Handle() override { return handle_; }
    void Show() override;
    bool Shown() const override { return shown_; }
    void BringToFront() override { ++broughtToFront; }
    void Close() override;
    void OnClose(std::function<void()> handler) override { close_ = std::move(handler); }
    void WhenCloseAsked(std::function<bool()> mayClose) override { mayClose_ = std::move(mayClose); }
    void SetMousePointer(platform::MousePointer pointer) override;
    void SetClientSize(int widthTwips, int heightTwips) override { clientSize = {widthTwips, heightTwips}; }
    void PaintNow() override;

    const platform::WindowDesign& Design() const { return design_; }
    FakeTextBox& TextBox(std::string_view name) { return Named<FakeTextBox>(name); }
    FakeListBox& ListBox(std::string_view name) { return Named<FakeListBox>(name); }
    FakeCheckBox& CheckBox(std::string_view name) { return Named<FakeCheckBox>(name); }
    FakeButton& Button(std::string_view name) { return Named<FakeButton>(name); }
    FakeFrame& Frame(std::string_view name) { return Named<FakeFrame>(name); }
    FakeLabel& Label(std::string_view name) { return Named<FakeLabel>(name); }
    // Seen by the user, as FakeControl::Seen: the control and its containers are shown.
    bool Seen(std::string_view name);
    bool Usable(std::string_view name);
    // The user closes the window with its close box.
    void ClickCloseBox() { Close(); }

    // The name of the control that has the keyboard focus, empty for none.
    std::string focus;
    std::vector<platform::MousePointer> pointers;
    std::function<void(platform::MousePointer)> onPointer; // runs when a pointer is set
    int paints = 0;
    std::function<void()> onPaint; // runs when the window is painted at once
    int broughtToFront = 0;
    std::pair<int, int> clientSize; // twips

private:
    template <typename Kind>
    Kind& Named(std::string_view name) {
        return dynamic_cast<Kind&>(ControlNamed(name));
    }

    FakeWindowSystem& system_;
    const platform::WindowDesign& design_;
    platform::WindowHandle handle_;
    bool shown_ = false;
    bool closing_ = false;
    std::function<void()> close_;
    std::function<bool()> mayClose_;
    std::map<std::string, std::unique_ptr<platform::Control>, std::less<>> controls_;
};

// A window system without a display: its windows are FakeWindows, its event loop is a queue that
// the test runs, and its time of day and number format are fixed.
class FakeWindowSystem final : public platform::WindowSystem {
public:
    std::unique_ptr<platform::Window> CreateWindow(const platform::WindowDesign& design) override;
    void AfterHandlers(std::function<void()> task) override { deferred_.push_back(std::move(task)); }
    void EndProgram() override { ++programEnded; }
    // "10:00:00" for the first reading, a second later for each one after it.
    std::string TimeOfDay() override;
    // Groups of three digits separated by dots, as a Spanish user writes them.
    std::string FormatCount(std::uint64_t count) override;

    // A turn of the event loop: runs the tasks left for it, those that they leave included.
    void RunDeferred();
    std::size_t TasksWaiting() const { return deferred_.size(); }

    // The window of the design called `name` that was created last and is not destroyed; null
    // when there is none.
    FakeWindow* Find(std::string_view name);
    // The fake window that a controller was given.
    static FakeWindow& Of(platform::Window& window) { return dynamic_cast<FakeWindow&>(window); }

    int programEnded = 0;
    int timesOfDay = 0;

private:
    friend class FakeWindow;

    std::deque<std::function<void()>> deferred_;
    std::vector<FakeWindow*> windows_;
    platform::WindowHandle nextHandle_ = 0x1000;
};

} // namespace testing_support
