// The two windows of the program as the system's standard controls build them from their
// designs: places, texts, states, stacking, tab order and pictures, read back from the controls.

#include "windows/Win32Probe.h"

#include "app/MainWindowLayout.h"
#include "app/BackupDialogLayout.h"
#include "platform/win32/SpacedTextDrawing.h"
#include "platform/win32/Win32Controls.h"
#include "platform/win32/Win32Pictures.h"
#include "platform/win32/Win32UserInterface.h"
#include "platform/win32/Win32Window.h"
#include "platform/win32/Win32WindowSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace {

using platform::ControlKind;
using platform::ControlRow;
using platform::Win32Window;
using platform::WindowDesign;
using testing_support::RectInParent;
using testing_support::WindowText;

// Both designs the tests walk over, the main window's first; each test that loops over them
// creates a fresh window from each in turn, so no state carries from one design to the next.
const WindowDesign* const kDesigns[] = {&app::MainWindowDesign(), &app::BackupDialogDesign()};

// Text and the focus rectangle's dots, against the light face of a push button.
bool Dark(COLORREF colour) { return std::max({GetRValue(colour), GetGValue(colour), GetBValue(colour)}) < 100; }

// The smallest rectangle, edges included, around the pixels added to it.
struct Extent {
    // The edges start at the opposite extremes, so the first Add sets all four to that pixel;
    // while count is still 0 the edges mean nothing, which is why the tests assert a non-zero
    // count before comparing them.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    int count = 0;

    void Add(int x, int y) {
        // Edges are inclusive pixel coordinates: adding (3,5) and then (7,2) leaves left 3, top 2,
        // right 7, bottom 5 and count 2.
        left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
        ++count;
    }
};

// The dark pixels of `text` drawn on one line in `font` on white, unclipped.
int InkPixelsOf(const std::wstring& text, HFONT font) {
    // The DC is first used only to measure: DT_CALCRECT grows the 1×1 area to the text's size
    // without drawing anything.
    HDC memory = ::CreateCompatibleDC(nullptr);
    const HGDIOBJ fontBefore = ::SelectObject(memory, font);
    RECT area{0, 0, 1, 1};
    ::DrawTextW(memory, text.c_str(), static_cast<int>(text.size()), &area, DT_SINGLELINE | DT_CALCRECT);
    // Eight pixels are added to each dimension so that, once the text is drawn at (4,4), a
    // four-pixel margin of white lies on every side of it.
    area.right += 8, area.bottom += 8;
    BITMAPINFO format{};
    // A negative height makes the DIB top-down, so row 0 comes first in memory, and 32 bits per
    // pixel give four bytes per pixel; a text measured at 50×16 gets a 58×24 bitmap.
    format.bmiHeader = {sizeof format.bmiHeader, area.right, -area.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    // `bits` points into the section's own memory and is read only while the bitmap is still
    // alive, before it is deleted below.
    HBITMAP bitmap = ::CreateDIBSection(memory, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ bitmapBefore = ::SelectObject(memory, bitmap);
    ::FillRect(memory, &area, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::SetTextColor(memory, RGB(0, 0, 0));
    ::SetBkMode(memory, TRANSPARENT);
    RECT at{4, 4, area.right, area.bottom};
    ::DrawTextW(memory, text.c_str(), static_cast<int>(text.size()), &at, DT_SINGLELINE | DT_NOCLIP);
    ::GdiFlush();
    int ink = 0;
    const auto* bgrx = static_cast<const BYTE*>(bits);
    // Each pixel is stored as blue, green, red and an unused byte; RGB rebuilds it in red, green,
    // blue order so Dark sees the real channels. White never counts, and an antialiased edge
    // counts only when its brightest channel is under 100.
    for (int i = 0; i < area.right * area.bottom; ++i) ink += Dark(RGB(bgrx[4 * i + 2], bgrx[4 * i + 1], bgrx[4 * i]));
    ::SelectObject(memory, bitmapBefore);
    ::SelectObject(memory, fontBefore);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    // The test compares this count with the caption's dark pixels in the painted button, so equal
    // counts mean the button drew every pixel of its caption.
    return ink;
}

// Sixty-four characters hold the standard class names compared below; a longer name would come
// back truncated and fail the comparison.
std::wstring ClassOf(HWND hwnd) {
    wchar_t name[64] = {};
    ::GetClassNameW(hwnd, name, static_cast<int>(std::size(name)));
    return name;
}

// Each test gets its own window system and user interface, which live for that test only.
class Win32Windows : public ::testing::Test {
protected:
    std::unique_ptr<Win32Window> Create(const WindowDesign& design) {
        // The static cast takes the created window as a Win32Window to reach Hwnd, ControlHwnd and
        // Dpi; release hands ownership to the new pointer, so the window is destroyed once.
        return std::unique_ptr<Win32Window>(static_cast<Win32Window*>(system.CreateWindow(design).release()));
    }

    // Members are built in declaration order, the window system before the user interface, and
    // destroyed in the reverse order.
    platform::Win32WindowSystem system;
    platform::Win32UserInterface ui{"Barrelo"};
};

TEST_F(Win32Windows, EveryControlSitsAtItsDesignRectangleInItsContainer) {
    for (const WindowDesign* design : kDesigns) {
        const auto window = Create(*design);
        // Design rectangles are in twips; TwipsRect and Pixels turn them into pixels at the
        // window's own DPI.
        const int dpi = static_cast<int>(window->Dpi());
        for (std::size_t index = 0; index < design->controls.size(); ++index) {
            const ControlRow& row = design->controls[index];
            SCOPED_TRACE(std::string(design->name) + " " + row.name);
            const HWND control = window->ControlHwnd(row.name);
            ASSERT_NE(control, nullptr);
            // Control identifiers run on from kFirstControlId in design order: the row at index 2
            // has kFirstControlId + 2.
            EXPECT_EQ(::GetDlgCtrlID(control), Win32Window::kFirstControlId + static_cast<int>(index));
            // An empty container name puts the control straight in the window's client area;
            // otherwise the named control must be its parent.
            const HWND container = *row.container == '\0' ? window->Hwnd() : window->ControlHwnd(row.container);
            EXPECT_EQ(::GetParent(control), container);
            const platform::PixelRect expected = platform::TwipsRect(row.left, row.top, row.width, row.height, dpi);
            // RectInParent gives the outer rectangle in the parent's client coordinates, the same
            // space the design's rectangle is in.
            const platform::PixelRect placed = RectInParent(control);
            if (row.kind == ControlKind::AutoSizeLabel) {
                // It keeps its corner and takes the size of its text.
                EXPECT_EQ(placed.left, expected.left);
                EXPECT_EQ(placed.top, expected.top);
            } else {
                EXPECT_TRUE(testing_support::SameRect(placed, expected))
                    << testing_support::Describe(placed) << " instead of " << testing_support::Describe(expected);
            }
        }
        RECT client{};
        ::GetClientRect(window->Hwnd(), &client);
        // The client area, not the outer window with its caption and borders, has the design's
        // size.
        EXPECT_EQ(client.right, platform::Pixels(design->clientWidth, dpi)) << design->name;
        EXPECT_EQ(client.bottom, platform::Pixels(design->clientHeight, dpi)) << design->name;
    }
}

TEST_F(Win32Windows, ControlsAreTheStandardClassesWithTheDesignsTextsAndStates) {
    for (const WindowDesign* design : kDesigns) {
        const auto window = Create(*design);
        EXPECT_EQ(WindowText(window->Hwnd()), design->caption);
        for (const ControlRow& row : design->controls) {
            SCOPED_TRACE(std::string(design->name) + " " + row.name);
            const HWND control = window->ControlHwnd(row.name);
            const LONG_PTR style = ::GetWindowLongPtrW(control, GWL_STYLE);
            switch (row.kind) {
            case ControlKind::CheckBox: {
                EXPECT_EQ(ClassOf(control), L"Button");
                // Check boxes are plain three-state buttons, which change their check only when
                // told to; the design's Checked gives BST_CHECKED, and any other value
                // BST_UNCHECKED.
                EXPECT_EQ(style & BS_TYPEMASK, BS_3STATE);
                const LRESULT check = ::SendMessageW(control, BM_GETCHECK, 0, 0);
                EXPECT_EQ(check, row.value == platform::CheckValue::Checked ? BST_CHECKED : BST_UNCHECKED);
                break;
            }
            case ControlKind::Button:
                EXPECT_EQ(ClassOf(control), L"Button");
                EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);
                break;
            case ControlKind::Frame:
                EXPECT_EQ(ClassOf(control), L"Button");
                EXPECT_EQ(style & BS_TYPEMASK, BS_GROUPBOX);
                break;
            case ControlKind::ListBox: EXPECT_EQ(ClassOf(control), L"ListBox"); break;
            case ControlKind::TextBox: EXPECT_EQ(ClassOf(control), L"Edit"); break;
            case ControlKind::Label:
            case ControlKind::AutoSizeLabel:
            case ControlKind::Image: EXPECT_EQ(ClassOf(control), L"Static"); break;
            // A panel's class is not checked; only its text, state, visibility and tag are.
            case ControlKind::Panel: break;
            }
            EXPECT_EQ(WindowText(control), row.text);
            EXPECT_EQ(::IsWindowEnabled(control) != FALSE, row.enabled);
            // Visibility is read from the style bit because the window is never shown in this
            // test, where IsWindowVisible would report every control hidden.
            EXPECT_EQ((style & WS_VISIBLE) != 0, row.visible);
            // The tag lives on the platform control object, not on the system window, so it is
            // read through ControlNamed.
            EXPECT_EQ(window->ControlNamed(row.name).Tag(), row.tag);
        }
    }
}

// A caption that fits its button's face on one line stays on one line: wrapped, its second line
// would be cut off by the button's height. One too wide for the face wraps.
TEST_F(Win32Windows, ButtonCaptionsWrapOnlyWhenTheyDoNotFitOnOneLine) {
    for (const WindowDesign* design : kDesigns) {
        const auto window = Create(*design);
        for (const ControlRow& row : design->controls) {
            if (row.kind != ControlKind::Button) continue;
            SCOPED_TRACE(std::string(design->name) + " " + row.name);
            const HWND button = window->ControlHwnd(row.name);
            // A DC from GetDC starts with the system font; the button's own font is selected so
            // the measured width is the one the button draws with.
            HDC context = ::GetDC(button);
            ::SelectObject(context, reinterpret_cast<HFONT>(::SendMessageW(button, WM_GETFONT, 0, 0)));
            const std::wstring caption = platform::ToUtf16Text(row.text);
            SIZE extent{};
            ::GetTextExtentPoint32W(context, caption.c_str(), static_cast<int>(caption.size()), &extent);
            ::ReleaseDC(button, context);
            RECT face{};
            ::GetClientRect(button, &face);
            const bool wraps = (::GetWindowLongPtrW(button, GWL_STYLE) & BS_MULTILINE) != 0;
            // The usable face is the client width less one edge on each side: with a 100-pixel
            // face and 2-pixel edges, a 97-pixel caption must wrap and a 96-pixel one must not.
            EXPECT_EQ(wraps, extent.cx > face.right - 2 * ::GetSystemMetrics(SM_CXEDGE))
                << extent.cx << " in " << face.right;
        }
    }
    // The design's folder button holds its caption on one line; the delete button's needs two.
    const auto main = Create(app::MainWindowDesign());
    EXPECT_EQ(::GetWindowLongPtrW(main->ControlHwnd("cmdBrowserFolder"), GWL_STYLE) & BS_MULTILINE, 0);
    EXPECT_NE(::GetWindowLongPtrW(main->ControlHwnd("cmdBorrado"), GWL_STYLE) & BS_MULTILINE, 0);
}

// The focus rectangle of a push button goes round its caption, a pixel clear of it on every side,
// and the caption is drawn whole: the folder button's caption is nearly as wide as the button.
TEST_F(Win32Windows, AButtonsFocusRectangleLeavesItsCaptionClear) {
    // Counts the buttons actually examined, so a design change that skips some shows up in the
    // final count.
    int probed = 0;
    for (const WindowDesign* design : kDesigns) {
        const auto window = Create(*design);
        // The window is shown and its messages handled so the buttons are painted and can take the
        // focus.
        window->Show();
        ui.PumpMessages();
        for (const ControlRow& row : design->controls) {
            const HWND button = window->ControlHwnd(row.name);
            // Buttons the user cannot reach are skipped; they cannot take the focus that draws the
            // rectangle.
            if (row.kind != ControlKind::Button || !platform::Usable(button)) continue;
            SCOPED_TRACE(std::string(design->name) + " " + row.name);
            ::SetFocus(window->Hwnd());
            ui.PumpMessages();
            const testing_support::PaintedImage plain = testing_support::PaintedImageOf(button);
            ::SetFocus(button);
            ui.PumpMessages();
            // Without the focus there is no rectangle to find, so the test stops here rather than
            // compare nothing.
            ASSERT_EQ(::GetFocus(), button);
            const testing_support::PaintedImage focused = testing_support::PaintedImageOf(button);
            // Inside the face's edges the focus adds only the rectangle's dots, dark on the face
            // and light where one falls on the caption.
            Extent dots, caption;
            // The SM_CXEDGE border on each side is left out, so only pixels inside the button's 3D
            // edges are compared.
            const int edge = ::GetSystemMetrics(SM_CXEDGE);
            for (int y = edge; y < plain.height - edge; ++y)
                for (int x = edge; x < plain.width - edge; ++x) {
                    const COLORREF before = plain.At(x, y), after = focused.At(x, y);
                    // A dot on the face turns a light pixel dark, and a dot on the caption turns a
                    // dark pixel lighter; either way the pixel changed and one side of it is dark.
                    if (after != before && (Dark(after) || Dark(before))) dots.Add(x, y);
                    if (Dark(before)) caption.Add(x, y);
                }
            ASSERT_GT(dots.count, 0) << "no focus rectangle";
            ASSERT_GT(caption.count, 0) << "no caption";
            // The margin of 2 leaves at least one clear pixel between dots and ink: dots at x = 3
            // allow the caption to start no earlier than x = 5.
            EXPECT_GE(caption.left, dots.left + 2);
            EXPECT_LE(caption.right, dots.right - 2);
            EXPECT_GE(caption.top, dots.top + 2);
            EXPECT_LE(caption.bottom, dots.bottom - 2);
            // The same text in the same font drawn off-screen and unclipped gives the full ink
            // count; a caption cut by the button's edges would have fewer dark pixels.
            EXPECT_EQ(caption.count, InkPixelsOf(platform::ToUtf16Text(row.text),
                                                 reinterpret_cast<HFONT>(::SendMessageW(button, WM_GETFONT, 0, 0))))
                << "the caption is not drawn whole";
            ++probed;
        }
        window->Close();
    }
    EXPECT_EQ(probed, 7); // the main window's four buttons that the user can reach, and the dialog's three
}

// A disabled button's caption is greyed, an enabled one's in the buttons' text colour.
TEST_F(Win32Windows, ADisabledButtonsCaptionIsGreyed) {
    const auto window = Create(app::MainWindowDesign());
    platform::Control& stop = window->ControlNamed("cmdStop");
    // Disabled, enabled, then disabled again, so each change of state is painted in both
    // directions.
    for (const bool enabled : {false, true, false}) {
        stop.SetEnabled(enabled);
        const testing_support::PaintedImage painted = testing_support::PaintedImageOf(window->ControlHwnd("cmdStop"));
        int grey = 0, black = 0;
        for (const COLORREF pixel : painted.pixels) {
            // Pixels are counted only where they equal the system colours exactly, so antialiased
            // edges of the caption count for neither.
            grey += pixel == ::GetSysColor(COLOR_GRAYTEXT);
            black += pixel == ::GetSysColor(COLOR_BTNTEXT);
        }
        EXPECT_EQ(grey > 0, !enabled) << "enabled " << enabled;
        EXPECT_EQ(black > 0, enabled) << "enabled " << enabled;
    }
}

TEST_F(Win32Windows, EveryControlWithATooltipHasItsTextInTheWindowsTooltips) {
    const auto window = Create(app::MainWindowDesign());
    HWND tooltips = nullptr;
    // FindWindowExW on the desktop walks the top-level tooltip windows one after another; the loop
    // stops at the one owned by this window, or at null after the last.
    while ((tooltips = ::FindWindowExW(HWND_DESKTOP, tooltips, TOOLTIPS_CLASSW, nullptr)) != nullptr)
        if (::GetWindow(tooltips, GW_OWNER) == window->Hwnd()) break;
    ASSERT_NE(tooltips, nullptr);
    int withTooltip = 0;
    for (const ControlRow& row : app::MainWindowDesign().controls) {
        if (*row.tooltip == '\0') continue;
        ++withTooltip;
        wchar_t text[256] = {};
        TTTOOLINFOW tool{};
        // The first version's size covers the hwnd, uId and lpszText fields this query uses.
        tool.cbSize = TTTOOLINFOW_V1_SIZE;
        tool.hwnd = window->Hwnd();
        // Tools are looked up by the pair of owner window and control handle, which is how each
        // control's tooltip is found.
        tool.uId = reinterpret_cast<UINT_PTR>(window->ControlHwnd(row.name));
        tool.lpszText = text;
        ::SendMessageW(tooltips, TTM_GETTEXTW, std::size(text), reinterpret_cast<LPARAM>(&tool));
        EXPECT_EQ(platform::ToUtf8(text), row.tooltip) << row.name;
    }
    // The tool count equals the rows with a tooltip, so no control has a tool without a design
    // tooltip.
    EXPECT_EQ(::SendMessageW(tooltips, TTM_GETTOOLCOUNT, 0, 0), withTooltip);
}

TEST_F(Win32Windows, EarlierRowsOfAContainerLieAboveLaterOnes) {
    for (const WindowDesign* design : kDesigns) {
        const auto window = Create(*design);
        std::map<HWND, std::vector<HWND>> designed;
        for (const ControlRow& row : design->controls) {
            const HWND control = window->ControlHwnd(row.name);
            // Controls are grouped by the parent they actually have, in design order within each
            // group.
            designed[::GetParent(control)].push_back(control);
        }
        for (const auto& [container, children] : designed) {
            std::vector<HWND> stacked;
            // GW_CHILD gives the topmost child and GW_HWNDNEXT each one below it, so design order
            // must run from top to bottom; equality also means a container has no children beyond
            // its designed ones.
            for (HWND child = ::GetWindow(container, GW_CHILD); child != nullptr;
                 child = ::GetWindow(child, GW_HWNDNEXT))
                stacked.push_back(child);
            EXPECT_EQ(stacked, children) << design->name << " " << WindowText(container);
        }
    }
}

TEST_F(Win32Windows, BordersFollowTheDesigns) {
    const struct {
        const WindowDesign& design;
        bool toolWindow;
    } cases[] = {{app::MainWindowDesign(), true}, {app::BackupDialogDesign(), false}};
    for (const auto& c : cases) {
        const auto window = Create(c.design);
        const LONG_PTR style = ::GetWindowLongPtrW(window->Hwnd(), GWL_STYLE);
        const LONG_PTR extended = ::GetWindowLongPtrW(window->Hwnd(), GWL_EXSTYLE);
        // The main window has the narrow tool-window caption and the backup dialog the ordinary
        // one; both keep a caption but cannot be resized, minimised or maximised.
        EXPECT_EQ((extended & WS_EX_TOOLWINDOW) != 0, c.toolWindow) << c.design.name;
        EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0) << c.design.name;
        EXPECT_EQ(style & WS_CAPTION, WS_CAPTION) << c.design.name;
        // Neither window has an owner: each is a top-level window of its own.
        EXPECT_EQ(::GetWindow(window->Hwnd(), GW_OWNER), nullptr) << c.design.name;
    }
}

TEST_F(Win32Windows, FocusStartsAtTheFirstUsableControlAndTabFollowsTheTabColumn) {
    const struct {
        const WindowDesign& design;
        // The last entry repeats the first, so the list also proves that Tab wraps round from the
        // last control.
        std::vector<std::string> order; // from the first focus, shown and enabled controls only
    } cases[] = {
        {app::MainWindowDesign(),
         {"chkSearchSubDir", "txtPath", "cmdBrowserFolder", "lstResult", "cmdBorrado", "chkTipos(3)", "chkTipos(0)",
          "chkTipos(1)", "chkTipos(2)", "cmdSalir", "chkAsociados", "lstResto", "CheckRutaResult", "CheckRutaResto",
          "cmdNuevaBusqueda", "chkSearchSubDir"}},
        {app::BackupDialogDesign(), {"cmdOpcion(2)", "cmdOpcion(1)", "cmdOpcion(0)", "cmdOpcion(2)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.design.name);
        const auto window = Create(c.design);
        window->Show();
        ui.PumpMessages();
        auto focused = [&] {
            for (const ControlRow& row : c.design.controls)
                if (window->ControlHwnd(row.name) == ::GetFocus()) return std::string(row.name);
            return std::string("(none)");
        };
        // The first entry is the focus the window gives itself on showing, read before any key is
        // pressed.
        std::vector<std::string> order = {focused()};
        for (std::size_t i = 1; i < c.order.size(); ++i) {
            // PressKey posts the key to the focused control; pumping messages lets the window's
            // navigation move the focus before it is read.
            testing_support::PressKey(VK_TAB);
            ui.PumpMessages();
            order.push_back(focused());
        }
        EXPECT_EQ(order, c.order);
        testing_support::PressKey(VK_TAB, true);
        ui.PumpMessages();
        // The entry before the repeated first one: in the main window's 16 entries that is index
        // 14, cmdNuevaBusqueda.
        EXPECT_EQ(focused(), c.order[c.order.size() - 2]); // Shift+Tab goes back
        window->Close();
    }
}

TEST_F(Win32Windows, PicturesAreDecodedFromTheProgramsResourcesAndShownUnscaled) {
    const struct {
        const char* name;
        LONG width, height;
    } pictures[] = {{"fondo.jpg", 1280, 1024}, {"imagen.jpg", 432, 62}};
    for (const auto& picture : pictures) {
        // Pictures are looked up by name; an unknown name gives null, as the missing.jpg check
        // below shows.
        const HBITMAP bitmap = platform::LoadPicture(picture.name);
        ASSERT_NE(bitmap, nullptr) << picture.name;
        BITMAP size{};
        ::GetObjectW(bitmap, sizeof size, &size);
        // The decoded bitmap keeps the picture's pixel size, with no scaling at load time.
        EXPECT_EQ(size.bmWidth, picture.width) << picture.name;
        EXPECT_EQ(size.bmHeight, picture.height) << picture.name;
        ::DeleteObject(bitmap);
    }
    EXPECT_EQ(platform::LoadPicture("missing.jpg"), nullptr);

    // The image box draws its picture pixel for pixel from its corner.
    const auto window = Create(app::MainWindowDesign());
    const HBITMAP image = platform::LoadPicture("imagen.jpg");
    HDC memory = ::CreateCompatibleDC(nullptr);
    const HGDIOBJ before = ::SelectObject(memory, image);
    // (431,61) is the last pixel of the 432×62 picture, so matching there as well as at the corner
    // shows neither scaling nor an offset.
    for (const POINT at : {POINT{0, 0}, POINT{200, 30}, POINT{431, 61}})
        EXPECT_EQ(testing_support::PaintedPixel(window->ControlHwnd("Image1"), at.x, at.y),
                  ::GetPixel(memory, at.x, at.y))
            << at.x << "," << at.y;
    ::SelectObject(memory, before);
    ::DeleteDC(memory);
    ::DeleteObject(image);
}

TEST_F(Win32Windows, LabelsShowTheirBackgroundColours) {
    const auto window = Create(app::BackupDialogDesign());
    const struct {
        const char* label;
        COLORREF colour;
    } cases[] = {{"Label1(0)", RGB(0xFF, 0xE0, 0xC0)},
                 {"Label1(1)", RGB(0xC0, 0xFF, 0xFF)},
                 {"LabelFin", RGB(0xC0, 0xFF, 0xC0)}};
    for (const auto& c : cases) {
        const HWND label = window->ControlHwnd(c.label);
        ::SetWindowTextW(label, L"                    Texto");
        // PaintedPixel has the label paint itself into a bitmap, so the colour comes from the
        // label's own painting and not from the screen.
        EXPECT_EQ(testing_support::PaintedPixel(label, 2, 2), c.colour) << c.label;
    }
}

} // namespace
