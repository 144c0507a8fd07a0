#pragma once

#include "platform/win32/GdiObject.h"
#include "platform/win32/Win32Headers.h"

#include "platform/Controls.h"
#include "platform/WindowDesign.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Win32CommandTarget;

// A window built with the system's standard controls from its design. Each control is a child of
// its container's control (a frame is a BUTTON group box, a panel a plain child window), carries
// its row's index plus kFirstControlId as its control id, and sits at its design rectangle in
// pixels at the window's DPI. Within a container an earlier row lies above a later one; the Tab
// key follows the design's tab order, which may differ from that stacking.
class Win32Window final : public Window {
public:
    static constexpr int kFirstControlId = 1000;

    explicit Win32Window(const WindowDesign& design);
    ~Win32Window() override;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    Control& ControlNamed(std::string_view name) override;
    WindowHandle Handle() override;
    void Show() override;
    bool Shown() const override;
    void BringToFront() override;
    void Close() override;
    void OnClose(std::function<void()> handler) override;
    void WhenCloseAsked(std::function<bool()> mayClose) override;
    void SetMousePointer(MousePointer pointer) override;
    void SetClientSize(int widthTwips, int heightTwips) override;
    void PaintNow() override;

    HWND Hwnd() const { return hwnd_; }
    // The system's window of the control that the design calls `name`; null for none.
    HWND ControlHwnd(std::string_view name) const;
    unsigned Dpi() const { return dpi_; }

    // The program's window that `hwnd` is or belongs to; null for another window.
    static Win32Window* Owning(HWND hwnd);
    // Handles the Tab key along the design's tab order; false for any other message.
    bool MoveFocusOnTab(const MSG& message);
    // The busy pointer of the whole program, shown over this window whatever its own pointer.
    void SetApplicationBusy(bool busy);

private:
    struct Placed {
        const ControlRow* row;
        HWND hwnd;
    };

    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    void PlaceControls();
    void UseFont();
    void AddTooltip(const Placed& control);
    void EraseBackground(HDC context);
    LRESULT ControlColours(HDC context, HWND control, UINT message);
    void ShowPointer();
    HWND FocusedControl() const;
    bool IsPushButton(HWND hwnd) const;
    // Destroys the window and its tooltips, once nothing of this object can be reached from them.
    void DestroyWindows();

    const WindowDesign& design_;
    HWND hwnd_ = nullptr;
    HWND tooltips_ = nullptr;
    unsigned dpi_ = 96;
    int clientWidthTwips_;
    int clientHeightTwips_;
    bool placed_ = false;
    bool closing_ = false;
    bool busy_ = false;
    bool applicationBusy_ = false;
    GdiObject<HFONT> font_;
    GdiObject<HBITMAP> picture_;
    HWND lastFocus_ = nullptr;
    std::function<void()> closeHandler_;
    std::function<bool()> mayClose_;
    std::vector<Placed> placedControls_; // in design order
    std::vector<GdiObject<HBITMAP>> images_;
    std::map<std::string, GdiObject<HBRUSH>, std::less<>> brushes_; // by colour
    std::map<HWND, HBRUSH> backgrounds_;
    std::map<HWND, Win32CommandTarget*> targets_;
    std::map<std::string, std::unique_ptr<Control>, std::less<>> controls_;
};

} // namespace platform
