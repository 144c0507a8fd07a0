/*
 * Displayless fakes of the platform's windows and controls that record what a controller does and
 * let a test act as a user would. Each FakeWindow builds one fake control per row of its design,
 * chosen by the row's kind, and adds itself to its FakeWindowSystem's list, leaving it when
 * destroyed. Whether a control is seen or usable is worked out by walking up its chain of
 * containers by name. Clicks and typing go through Usable, so a test can only reach what the user
 * could. Tasks given to AfterHandlers wait until the test calls RunDeferred.
 */
#include "support/FakeWindowSystem.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace testing_support {

// Shown and enabled start from the design's row; the row is held by reference, so the design must
// outlive the control.
template <typename Interface>
FakeControl<Interface>::FakeControl(FakeWindow& window, const platform::ControlRow& row)
    : window_(window), row_(row), shown_(row.visible), enabled_(row.enabled) {}

template <typename Interface>
bool FakeControl<Interface>::HasFocus() const {
    // The focus lives on the window as a control name, so focusing one control takes it from any
    // other.
    return window_.focus == row_.name;
}

template <typename Interface>
void FakeControl<Interface>::SetFocus() {
    window_.focus = row_.name;
}

template <typename Interface>
bool FakeControl<Interface>::Seen() const {
    return window_.Seen(row_.name);
}

template <typename Interface>
bool FakeControl<Interface>::Usable() const {
    return window_.Usable(row_.name);
}

// The members above are defined here and not in the header, so each control interface used by the
// fakes is instantiated here.
template class FakeControl<platform::Control>;
template class FakeControl<platform::TextBox>;
template class FakeControl<platform::ListBox>;
template class FakeControl<platform::CheckBox>;
template class FakeControl<platform::Button>;
template class FakeControl<platform::Frame>;
template class FakeControl<platform::Label>;

bool FakeTextBox::Type(const std::string& text) {
    if (!Usable()) return false;
    SetText(text);
    return true;
}

void FakeCheckBox::SetValue(platform::CheckValue value) {
    // Only a change of value runs the click handler, whether the controller or Click sets it.
    if (value == value_) return;
    value_ = value;
    if (click_) click_();
}

bool FakeCheckBox::Click() {
    if (!Usable()) return false;
    SetValue(platform::ValueAfterClick(value_));
    return true;
}

bool FakeButton::Click() {
    if (!Usable()) return false;
    if (click_) click_();
    return true;
}

namespace {

// Panels, images and any kind no case returns for become plain controls with no text or click.
std::unique_ptr<platform::Control> CreateControl(FakeWindow& window, const platform::ControlRow& row) {
    using platform::ControlKind;
    switch (row.kind) {
    case ControlKind::CheckBox: return std::make_unique<FakeCheckBox>(window, row);
    case ControlKind::Button: return std::make_unique<FakeButton>(window, row);
    case ControlKind::Frame: return std::make_unique<FakeFrame>(window, row);
    case ControlKind::ListBox: return std::make_unique<FakeListBox>(window, row);
    case ControlKind::TextBox: return std::make_unique<FakeTextBox>(window, row);
    case ControlKind::Label:
    case ControlKind::AutoSizeLabel: return std::make_unique<FakeLabel>(window, row);
    case ControlKind::Panel:
    case ControlKind::Image: break;
    }
    return std::make_unique<FakePlainControl>(window, row);
}

// Throws std::out_of_range for a name that no row of the design has.
const platform::ControlRow& RowNamed(const platform::WindowDesign& design, std::string_view name) {
    for (const platform::ControlRow& row : design.controls)
        if (row.name == name) return row;
    throw std::out_of_range("no control " + std::string(name));
}

} // namespace

FakeWindow::FakeWindow(FakeWindowSystem& system, const platform::WindowDesign& design, platform::WindowHandle handle)
    : clientSize(design.clientWidth, design.clientHeight), system_(system), design_(design), handle_(handle) {
    for (const platform::ControlRow& row : design.controls) controls_.emplace(row.name, CreateControl(*this, row));
    // With no control to focus, FirstFocus gives null and the focus stays empty.
    if (const platform::ControlRow* first = platform::FirstFocus(design.controls)) focus = first->name;
    system_.windows_.push_back(this);
}

FakeWindow::~FakeWindow() { std::erase(system_.windows_, this); }

platform::Control& FakeWindow::ControlNamed(std::string_view name) {
    const auto control = controls_.find(name);
    if (control == controls_.end()) throw std::out_of_range("no control " + std::string(name));
    return *control->second;
}

bool FakeWindow::Seen(std::string_view name) {
    const platform::ControlRow& row = RowNamed(design_, name);
    // Recurses through containers until a row with an empty container; a button in FrameA is seen
    // only while both it and FrameA are shown.
    return ControlNamed(name).Shown() && (*row.container == '\0' || Seen(row.container));
}

bool FakeWindow::Usable(std::string_view name) {
    const platform::ControlRow& row = RowNamed(design_, name);
    const platform::Control& control = ControlNamed(name);
    return control.Shown() && control.Enabled() && (*row.container == '\0' || Usable(row.container));
}

void FakeWindow::Show() {
    shown_ = true;
    ++broughtToFront;
}

void FakeWindow::Close() {
    // As a toolkit does: the handler runs, then the window is hidden; a close asked for while the
    // handler runs (from a message that it pumps) is the same close.
    if (closing_) return;
    // A refusal leaves the window shown and the close handler unrun.
    if (mayClose_ && !mayClose_()) return;
    closing_ = true;
    if (close_) close_();
    shown_ = false;
    closing_ = false;
}

void FakeWindow::SetMousePointer(platform::MousePointer pointer) {
    pointers.push_back(pointer);
    if (onPointer) onPointer(pointer);
}

void FakeWindow::PaintNow() {
    ++paints;
    if (onPaint) onPaint();
}

std::unique_ptr<platform::Window> FakeWindowSystem::CreateWindow(const platform::WindowDesign& design) {
    return std::make_unique<FakeWindow>(*this, design, nextHandle_++);
}

std::string FakeWindowSystem::TimeOfDay() {
    // Each reading moves a second on: the third (timesOfDay 2) is 36002 seconds, "10:00:02".
    const int seconds = 10 * 3600 + timesOfDay++;
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

std::string FakeWindowSystem::FormatCount(std::uint64_t count) {
    std::string digits = std::to_string(count);
    // Dots go in from the right every three digits: 1234567 gets one at 4, then at 1, giving
    // "1.234.567"; for 123456 the loop stops at 0, so no dot leads.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ".");
    return digits;
}

void FakeWindowSystem::RunDeferred() {
    while (!deferred_.empty()) {
        // The task is taken off before it runs, so tasks it queues are appended behind and run in
        // this same call.
        std::function<void()> task = std::move(deferred_.front());
        deferred_.pop_front();
        task();
    }
}

FakeWindow* FakeWindowSystem::Find(std::string_view name) {
    // Searching from the back finds the most recently created window of that design.
    const auto window = std::find_if(windows_.rbegin(), windows_.rend(),
                                     [&](const FakeWindow* window) { return window->Design().name == name; });
    return window == windows_.rend() ? nullptr : *window;
}

} // namespace testing_support
