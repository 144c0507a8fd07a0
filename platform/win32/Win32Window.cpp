/*
 * Builds one program window from a WindowDesign: the top-level window, then a control for each
 * design row, all sized from twips at the window's DPI. The static Procedure ties the HWND to its
 * Win32Window through GWLP_USERDATA, set at WM_NCCREATE, so every later message reaches
 * HandleMessage on that object, and Owning finds the object again from any child handle. Frames
 * and panels pass their controls' notifications up to the root window, where WM_COMMAND reaches
 * the control's adapter through targets_ and colour messages use the per-control brushes. A DPI
 * change rebuilds the font, places the controls again and resizes the window from the stored twips
 * sizes. DestroyWindows drops the adapters and the user-data pointer before the window goes, so no
 * message reaches a half-destroyed object.
 */
#include "platform/win32/Win32Window.h"

#include "platform/Twips.h"
#include "platform/win32/SpacedTextDrawing.h"
#include "platform/win32/Win32Controls.h"
#include "platform/win32/Win32Pictures.h"
#include "platform/windows/WideText.h"

#include <stdexcept>

namespace platform {
namespace {

// Owning compares a root window's class with this name, so the user data of a window of any other
// class is never read as a Win32Window.
constexpr const wchar_t* kWindowClass = L"BarreloWindow";
// Converted to a font height in UseFont: at 96 DPI, -MulDiv(8, 96, 72) gives -11, and at 144 DPI,
// -16.
constexpr int kDesignFontPoints = 8;
// In design pixels; CreateControls scales it by dpi_ over kDesignDotsPerInch, so tips keep the
// same width in inches at any DPI.
constexpr int kTooltipWidth = 400;

// The messages that a container's controls send to their parent, which the window handles.
bool ForWindow(UINT message) {
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_DRAWITEM: return true;
    default: return false;
    }
}

// Gives frames and panels the dialog face colour over their whole client area, so they stay opaque
// over whatever lies beneath them.
void FillWithSystemColour(HWND hwnd, HDC context) {
    RECT area{};
    ::GetClientRect(hwnd, &area);
    ::FillRect(context, &area, ::GetSysColorBrush(COLOR_BTNFACE));
}

// A frame, a BUTTON group box: opaque in the system's colours, holding its controls, whose
// notifications it passes on to the window.
LRESULT CALLBACK FrameProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    // GA_ROOT rather than the parent, so a control inside nested frames or panels still reaches
    // the Win32Window that holds targets_ and the brushes.
    if (ForWindow(message)) return ::SendMessageW(::GetAncestor(hwnd, GA_ROOT), message, wParam, lParam);
    switch (message) {
    // Returning 1 tells the system the background is already erased.
    case WM_ERASEBKGND: FillWithSystemColour(hwnd, reinterpret_cast<HDC>(wParam)); return 1;
    case WM_NCHITTEST: return HTCLIENT; // the frame lies above what is beneath it, also for the mouse
    case WM_PAINT: {
        // The group box draws only its line and caption; its inside is filled first.
        PAINTSTRUCT paint{};
        HDC context = ::BeginPaint(hwnd, &paint);
        // After the fill, WM_PRINTCLIENT with the BeginPaint context makes the group box draw its
        // line and caption into that same context, not begin a paint of its own.
        FillWithSystemColour(hwnd, context);
        ::DefSubclassProc(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(context), PRF_CLIENT);
        ::EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_PRINTCLIENT:
        // A control inside that draws its parent's background behind it gets the frame's colour.
        if (::WindowFromDC(reinterpret_cast<HDC>(wParam)) != hwnd) {
            FillWithSystemColour(hwnd, reinterpret_cast<HDC>(wParam));
            return 0;
        }
        // The frame printing itself goes on to the group box's own drawing.
        break;
    // WM_NCDESTROY is the last message a window gets, so the subclass entry goes with it; subclass
    // ID 0 matches the one set in CreateControls.
    case WM_NCDESTROY: ::RemoveWindowSubclass(hwnd, FrameProcedure, 0); break;
    default: break;
    }
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

// Window procedure of the panel class: like a frame, it forwards control notifications to the
// root, and it paints a child's background in the face colour; its own background comes from the
// class brush.
LRESULT CALLBACK PanelProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (ForWindow(message)) return ::SendMessageW(::GetAncestor(hwnd, GA_ROOT), message, wParam, lParam);
    if (message == WM_PRINTCLIENT) {
        FillWithSystemColour(hwnd, reinterpret_cast<HDC>(wParam));
        return 0;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterPanelClass() {
    // The static lambda registers the class once per process; later calls do nothing.
    static const bool registered = [] {
        WNDCLASSEXW panel{};
        panel.cbSize = sizeof panel;
        panel.lpfnWndProc = PanelProcedure;
        panel.hInstance = ::GetModuleHandleW(nullptr);
        panel.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        // A system colour index plus one is how a class names a system colour as its background
        // brush.
        panel.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        panel.lpszClassName = kPanelClass;
        return ::RegisterClassExW(&panel) != 0;
    }();
    (void)registered;
}

// Example: "#3366CC" drops the first character, parses 0x3366CC, and yields RGB(0x33, 0x66, 0xCC);
// text with no hex digits after the first character makes std::stoul throw.
COLORREF ColourOf(const std::string& text) {
    // "#RRGGBB"
    const unsigned long value = std::stoul(text.substr(1), nullptr, 16);
    return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

// Creation and SetClientSize both use these styles, so the frame size that
// AdjustWindowRectExForDpi adds matches the real window.
DWORD StyleOf(WindowBorder) { return WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN; }
DWORD ExtendedStyleOf(WindowBorder border) {
    // WS_EX_CONTROLPARENT lets dialog keyboard navigation go into child windows that hold
    // controls.
    return WS_EX_CONTROLPARENT | (border == WindowBorder::FixedToolWindow ? WS_EX_TOOLWINDOW : 0);
}

} // namespace

Win32Window::Win32Window(const WindowDesign& design)
    : design_(design), clientWidthTwips_(design.clientWidth), clientHeightTwips_(design.clientHeight) {
    RegisterPanelClass();
    const HINSTANCE program = ::GetModuleHandleW(nullptr);
    static const bool registered = [program] {
        WNDCLASSEXW window{};
        window.cbSize = sizeof window;
        window.style = CS_DBLCLKS;
        window.lpfnWndProc = Procedure;
        window.hInstance = program;
        // The program's icon is its resource with ID 1.
        window.hIcon = ::LoadIconW(program, MAKEINTRESOURCEW(1));
        window.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        window.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        window.lpszClassName = kWindowClass;
        return ::RegisterClassExW(&window) != 0;
    }();
    (void)registered;
    const std::wstring caption = ToUtf16Text(design.caption);
    ::CreateWindowExW(ExtendedStyleOf(design.border), kWindowClass, caption.c_str(), StyleOf(design.border),
                      CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, nullptr, nullptr, program, this);
    // hwnd_ is set only by Procedure at WM_NCCREATE, so null here means the window never got that
    // far.
    if (hwnd_ == nullptr) throw std::runtime_error("the window " + std::string(design.name) + " cannot be created");
    // The window already points at this object: should the rest fail, it must not outlive it.
    try {
        // GetDpiForWindow gives 0 for a handle it cannot use; dpi_ then keeps its initial value.
        if (const UINT dpi = ::GetDpiForWindow(hwnd_); dpi != 0) dpi_ = dpi;
        // The font comes first, as CreateControls hands font_ to each control and to the tooltips.
        UseFont();
        if (*design.picture != '\0') picture_.Reset(LoadPicture(design.picture));
        CreateControls();
        // Last, once dpi_ is known, turning the design's client size in twips into the outer
        // window size.
        SetClientSize(clientWidthTwips_, clientHeightTwips_);
    } catch (...) {
        // Zeroes the user data before destroying, so the partly built object is never reached
        // through the window again.
        DestroyWindows();
        throw;
    }
}

Win32Window::~Win32Window() { DestroyWindows(); }

// The adapters and targets go first, so no WM_COMMAND sent while the windows are destroyed reaches
// a deleted adapter.
void Win32Window::DestroyWindows() {
    targets_.clear();
    controls_.clear();
    if (hwnd_ != nullptr) {
        ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        ::DestroyWindow(hwnd_);
        hwnd_ = nullptr;
    }
    if (tooltips_ != nullptr) ::DestroyWindow(tooltips_);
    tooltips_ = nullptr;
}

void Win32Window::UseFont() {
    // The windows were designed around the system's dialog font (MS Shell Dlg, which Windows
    // draws with Microsoft Sans Serif) at 8 points, here at the window's DPI.
    LOGFONTW design{};
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof design, &design);
    design.lfHeight = -::MulDiv(kDesignFontPoints, static_cast<int>(dpi_), 72);
    // A zero width lets the font mapper choose widths that match the new height.
    design.lfWidth = 0;
    // The old font goes once no control uses it.
    GdiObject<HFONT> font(::CreateFontIndirectW(&design));
    // From the constructor this list is still empty, so only font_ is set; on a DPI change every
    // placed control gets the new font.
    for (const Placed& control : placedControls_)
        ::SendMessageW(control.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), TRUE);
    if (tooltips_ != nullptr) ::SendMessageW(tooltips_, WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), TRUE);
    // Move assignment releases the previous font only now, after every control and the tooltips
    // hold the new one.
    font_ = std::move(font);
}

void Win32Window::CreateControls() {
    // The tooltip popup is owned by the window; TTS_ALWAYSTIP shows tips even when the window is
    // inactive.
    tooltips_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
    if (tooltips_ != nullptr) {
        ::SendMessageW(tooltips_, TTM_SETMAXTIPWIDTH, 0,
                       ::MulDiv(kTooltipWidth, static_cast<int>(dpi_), kDesignDotsPerInch));
        ::SendMessageW(tooltips_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
    }
    // Name to handle of each control made so far: a row's container must come earlier in
    // design_.controls, else at() throws and the constructor destroys the windows.
    std::map<std::string_view, HWND> containers;
    for (std::size_t index = 0; index < design_.controls.size(); ++index) {
        const ControlRow& row = design_.controls[index];
        const HWND container = *row.container == '\0' ? hwnd_ : containers.at(row.container);
        // IDs follow the row order, starting at kFirstControlId, so each control gets a distinct
        // ID.
        const HWND control = CreateStandardControl(row, container, kFirstControlId + static_cast<int>(index));
        if (control == nullptr) throw std::runtime_error("the control " + std::string(row.name) + " cannot be created");
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
        switch (row.kind) {
        case ControlKind::Frame: ::SetWindowSubclass(control, FrameProcedure, 0, 0); break;
        case ControlKind::Label: MakeSpacedTextLabel(control); break;
        case ControlKind::Image:
            // images_ keeps each bitmap for the window's lifetime; the picture box is given only
            // the handle, which is null where LoadPicture finds no picture.
            images_.emplace_back(LoadPicture(row.picture));
            MakePictureBox(control, images_.back().Get());
            break;
        default: break;
        }
        // Brushes are shared by colour text: two rows with "#FF0000" use one brush; backgrounds_
        // tells ControlColours which brush belongs to which control.
        if (*row.background != '\0') {
            auto brush = brushes_.find(row.background);
            if (brush == brushes_.end())
                brush =
                    brushes_.emplace(row.background, GdiObject<HBRUSH>(::CreateSolidBrush(ColourOf(row.background))))
                        .first;
            backgrounds_[control] = brush->second.Get();
        }
        // Every control is recorded, container or not, since any later row may name it as its
        // container.
        containers[row.name] = control;
        placedControls_.push_back({&row, control});
        std::unique_ptr<Control> adapter = AdaptControl(row, control);
        // The cast gives null for an adapter that takes no commands; HandleMessage checks for null
        // before calling Command.
        targets_[control] = dynamic_cast<Win32CommandTarget*>(adapter.get());
        controls_.emplace(row.name, std::move(adapter));
        // After the push_back, so back() is this control.
        AddTooltip(placedControls_.back());
    }
    // The last control put on top lies above the others, so going from the last row up puts
    // the first on top.
    for (auto control = placedControls_.rbegin(); control != placedControls_.rend(); ++control)
        ::SetWindowPos(control->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    PlaceControls();
}

// Sets each control from its row's twips rectangle at dpi_; the label, button and list fits run
// after the size is set, as each depends on it.
void Win32Window::PlaceControls() {
    for (const Placed& control : placedControls_) {
        const ControlRow& row = *control.row;
        const PixelRect rect = TwipsRect(row.left, row.top, row.width, row.height, static_cast<int>(dpi_));
        ::SetWindowPos(control.hwnd, nullptr, rect.left, rect.top, rect.width, rect.height,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        if (row.kind == ControlKind::AutoSizeLabel) SizeLabelToText(control.hwnd);
        if (row.kind == ControlKind::Button) WrapButtonTextWhereItMustWrap(control.hwnd);
        if (row.kind == ControlKind::ListBox) FitListScrollToEntries(control.hwnd);
    }
}

void Win32Window::AddTooltip(const Placed& control) {
    // A row without tooltip text gets no tool.
    if (tooltips_ == nullptr || *control.row->tooltip == '\0') return;
    std::wstring text = ToUtf16Text(control.row->tooltip);
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V1_SIZE;
    // TTF_IDISHWND makes uId the control's handle; TTF_SUBCLASS lets the tooltip watch that
    // control's mouse messages by itself.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(control.hwnd);
    tool.lpszText = text.data();
    ::SendMessageW(tooltips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Throws std::out_of_range for a name that no row has, so callers must use names from the design.
Control& Win32Window::ControlNamed(std::string_view name) {
    const auto control = controls_.find(name);
    if (control == controls_.end()) throw std::out_of_range("no control " + std::string(name));
    return *control->second;
}

// A handle that is not one of this window's controls counts as no push button.
bool Win32Window::IsPushButton(HWND hwnd) const {
    for (const Placed& control : placedControls_)
        if (control.hwnd == hwnd) return control.row->kind == ControlKind::Button;
    return false;
}

// The first row with that name wins; null where none has it.
HWND Win32Window::ControlHwnd(std::string_view name) const {
    for (const Placed& control : placedControls_)
        if (control.row->name == name) return control.hwnd;
    return nullptr;
}

WindowHandle Win32Window::Handle() { return reinterpret_cast<WindowHandle>(hwnd_); }

// Centres only on the first Show; placed_ is set whatever the placement, so later Shows keep where
// the user moved the window. Example: a work area 1920 by 1040 at the origin and a window 400 by
// 300 put it at 760, 370.
void Win32Window::Show() {
    if (!placed_ && design_.placement == WindowPlacement::CentredOnScreen) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        ::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor);
        RECT outer{};
        ::GetWindowRect(hwnd_, &outer);
        const RECT& work = monitor.rcWork;
        const int width = outer.right - outer.left, height = outer.bottom - outer.top;
        ::SetWindowPos(hwnd_, nullptr, work.left + (work.right - work.left - width) / 2,
                       work.top + (work.bottom - work.top - height) / 2, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    placed_ = true;
    ::ShowWindow(hwnd_, SW_SHOW);
    BringToFront();
}

bool Win32Window::Shown() const { return ::IsWindowVisible(hwnd_) != FALSE; }

void Win32Window::BringToFront() {
    ::SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(hwnd_);
    // Where the system declines to bring it to the foreground, the window is still made active on
    // this thread.
    if (::GetActiveWindow() != hwnd_) ::SetActiveWindow(hwnd_);
}

// mayClose_ may refuse the close; the window is then only hidden, never destroyed, so it can be
// shown again.
void Win32Window::Close() {
    // A close asked for while the close handler runs (from a message that it pumps) is the same close.
    if (closing_) return;
    if (mayClose_ && !mayClose_()) return;
    closing_ = true;
    if (closeHandler_) {
        // A copy, so a handler that calls OnClose does not destroy the function while it runs.
        const std::function<void()> handler = closeHandler_;
        handler();
    }
    ::ShowWindow(hwnd_, SW_HIDE);
    closing_ = false;
}

void Win32Window::OnClose(std::function<void()> handler) { closeHandler_ = std::move(handler); }

void Win32Window::WhenCloseAsked(std::function<bool()> mayClose) { mayClose_ = std::move(mayClose); }

void Win32Window::SetMousePointer(MousePointer pointer) {
    // busy_ belongs to this window; applicationBusy_ is set for every window by the user
    // interface, and either one shows the wait pointer.
    busy_ = pointer == MousePointer::Hourglass;
    ShowPointer();
}

void Win32Window::SetApplicationBusy(bool busy) { applicationBusy_ = busy; }

void Win32Window::ShowPointer() {
    // The pointer changes at once where it is over the window: a long task that follows handles
    // no mouse message that would change it.
    POINT at{};
    if (!::GetCursorPos(&at)) return;
    const HWND under = ::WindowFromPoint(at);
    // Only a pointer over this window or one of its controls is changed.
    if (under != hwnd_ && (under == nullptr || !::IsChild(hwnd_, under))) return;
    ::SetCursor(::LoadCursorW(nullptr, busy_ || applicationBusy_ ? IDC_WAIT : IDC_ARROW));
}

void Win32Window::SetClientSize(int widthTwips, int heightTwips) {
    // The sizes stay in twips so a DPI change can turn them into pixels again.
    clientWidthTwips_ = widthTwips;
    clientHeightTwips_ = heightTwips;
    RECT outer{0, 0, Pixels(widthTwips, static_cast<int>(dpi_)), Pixels(heightTwips, static_cast<int>(dpi_))};
    ::AdjustWindowRectExForDpi(&outer, StyleOf(design_.border), FALSE, ExtendedStyleOf(design_.border), dpi_);
    ::SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// RDW_UPDATENOW paints before returning, so the window shows the change even while a long task
// keeps messages waiting.
void Win32Window::PaintNow() {
    ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
}

// Takes any handle, control or window, and goes up to its root; null also after DestroyWindows has
// zeroed the user data.
Win32Window* Win32Window::Owning(HWND hwnd) {
    const HWND root = hwnd != nullptr ? ::GetAncestor(hwnd, GA_ROOT) : nullptr;
    wchar_t name[32] = {};
    if (root == nullptr || ::GetClassNameW(root, name, static_cast<int>(std::size(name))) == 0 ||
        std::wstring_view(name) != kWindowClass)
        return nullptr;
    return reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(root, GWLP_USERDATA));
}

HWND Win32Window::FocusedControl() const {
    const HWND focus = ::GetFocus();
    return focus != nullptr && ::IsChild(hwnd_, focus) ? focus : nullptr;
}

bool Win32Window::MoveFocusOnTab(const MSG& message) {
    // Ctrl+Tab and keys other than Tab are left to the caller; a true result means Tab was taken,
    // even where no control could get the focus.
    if (message.message != WM_KEYDOWN || message.wParam != VK_TAB || ::GetKeyState(VK_CONTROL) < 0) return false;
    const bool backwards = ::GetKeyState(VK_SHIFT) < 0;
    std::vector<HWND> order;
    for (const ControlRow* row : TabOrder(design_.controls)) order.push_back(ControlHwnd(row->name));
    if (order.empty()) return true;
    const HWND focus = FocusedControl();
    std::size_t at = order.size() - 1; // from nowhere, Tab goes to the first and Shift+Tab to the last
    if (backwards) at = 0;
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i] == focus || (focus != nullptr && ::IsChild(order[i], focus))) at = i;
    for (std::size_t step = 1; step <= order.size(); ++step) {
        // Example with three controls: from index 2, Tab tries 0, then 1; Shift+Tab from 0 tries
        // 2, then 1; unusable ones are skipped.
        const std::size_t next = backwards ? (at + order.size() - step) % order.size() : (at + step) % order.size();
        if (!Usable(order[next])) continue;
        ::SetFocus(order[next]);
        wchar_t name[16] = {};
        ::GetClassNameW(order[next], name, static_cast<int>(std::size(name)));
        // An edit box reached by Tab has its whole text selected.
        if (std::wstring_view(name) == WC_EDITW) ::SendMessageW(order[next], EM_SETSEL, 0, -1);
        break;
    }
    return true;
}

// The picture is drawn from the top-left corner at its own size; whatever it leaves uncovered has
// the face colour filled first.
void Win32Window::EraseBackground(HDC context) {
    RECT area{};
    ::GetClientRect(hwnd_, &area);
    // Only the window's own painting shows the picture; a control that draws its parent behind
    // itself gets the system's colour, as every control is opaque.
    if (picture_.Get() == nullptr || ::WindowFromDC(context) != hwnd_) {
        ::FillRect(context, &area, ::GetSysColorBrush(COLOR_BTNFACE));
        return;
    }
    BITMAP size{};
    ::GetObjectW(picture_.Get(), sizeof size, &size);
    ::FillRect(context, &area, ::GetSysColorBrush(COLOR_BTNFACE));
    HDC source = ::CreateCompatibleDC(context);
    const HGDIOBJ before = ::SelectObject(source, picture_.Get());
    ::BitBlt(context, 0, 0, size.bmWidth, size.bmHeight, source, 0, 0, SRCCOPY);
    ::SelectObject(source, before);
    ::DeleteDC(source);
}

LRESULT Win32Window::ControlColours(HDC context, HWND control, UINT message) {
    // Only static and button controls get the face colour or their row's brush; edits and list
    // boxes keep the default colours.
    if (message != WM_CTLCOLORSTATIC && message != WM_CTLCOLORBTN)
        return ::DefWindowProcW(hwnd_, message, reinterpret_cast<WPARAM>(context), reinterpret_cast<LPARAM>(control));
    ::SetTextColor(context, ::GetSysColor(COLOR_BTNTEXT));
    if (const auto background = backgrounds_.find(control); background != backgrounds_.end()) {
        // The brush's own colour is read back for SetBkColor, so text cells match the brush
        // painted around them.
        LOGBRUSH brush{};
        ::GetObjectW(background->second, sizeof brush, &brush);
        ::SetBkColor(context, brush.lbColor);
        return reinterpret_cast<LRESULT>(background->second);
    }
    ::SetBkColor(context, ::GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT CALLBACK Win32Window::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* window = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        window->hwnd_ = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    // Messages that come before WM_NCCREATE find no object and go to DefWindowProcW.
    auto* window = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return window != nullptr ? window->HandleMessage(message, wParam, lParam)
                             : ::DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT Win32Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND: {
        const auto target = targets_.find(reinterpret_cast<HWND>(lParam));
        // A zero lParam is a menu or accelerator command, not a control's; HIWORD(wParam) is the
        // notification code passed to the adapter.
        if (lParam != 0 && target != targets_.end() && target->second != nullptr)
            target->second->Command(HIWORD(wParam));
        return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        return ControlColours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), message);
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Only push buttons' custom draw is handled; other notifications go on to DefWindowProcW.
        if (header->code == static_cast<UINT>(NM_CUSTOMDRAW) && IsPushButton(header->hwndFrom))
            return DrawPushButtonCaption(*reinterpret_cast<const NMCUSTOMDRAW*>(lParam));
        break;
    }
    case WM_ERASEBKGND: EraseBackground(reinterpret_cast<HDC>(wParam)); return 1;
    case WM_PRINTCLIENT: EraseBackground(reinterpret_cast<HDC>(wParam)); return 0;
    // While busy, the wait pointer is kept over the window and its controls; otherwise the default
    // takes the class or control pointer.
    case WM_SETCURSOR:
        if (busy_ || applicationBusy_) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        break;
    // WM_CLOSE goes through Close, so mayClose_ and the close handler run and the window is only
    // hidden instead of destroyed by DefWindowProcW.
    case WM_CLOSE: Close(); return 0;
    case WM_ACTIVATE:
        // The focus is kept on deactivation and given back on activation; returning 0 keeps
        // DefWindowProcW from setting the focus itself.
        if (LOWORD(wParam) == WA_INACTIVE) {
            if (const HWND focus = FocusedControl()) lastFocus_ = focus;
        } else if (lastFocus_ != nullptr && ::IsWindow(lastFocus_) && Usable(lastFocus_)) {
            ::SetFocus(lastFocus_);
        } else {
            for (const ControlRow* row : TabOrder(design_.controls)) {
                // Where the keyboard focus starts: the first usable control of the tab order.
                if (!Usable(ControlHwnd(row->name))) continue;
                ::SetFocus(ControlHwnd(row->name));
                break;
            }
        }
        return 0;
    case WM_DPICHANGED: {
        // HIWORD(wParam) is the new vertical DPI.
        dpi_ = HIWORD(wParam);
        UseFont();
        PlaceControls();
        // Only the position of the system's suggested rectangle is used; the size comes from the
        // stored twips sizes at the new DPI.
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetClientSize(clientWidthTwips_, clientHeightTwips_);
        return 0;
    }
    default: break;
    }
    return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

} // namespace platform
