// The Win32 window system's side of the control interfaces: each control does what the
// interface says through its real control, as the user's clicks and typing reach it.

#include "windows/Win32Probe.h"

#include "support/ProbeWindowDesign.h"

#include "platform/win32/SpacedTextDrawing.h"
#include "platform/win32/Win32UserInterface.h"
#include "platform/win32/Win32Window.h"
#include "platform/win32/Win32WindowSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using platform::CheckValue;
using testing_support::RectInParent;
using testing_support::WindowText;

using testing_support::kProbeDesign;

// Checks each control of the Win32 window system through the platform interfaces, with clicks,
// typing, DPI changes and the close box simulated by sending the real Win32 messages to its
// handle. The fixture creates one window from kProbeDesign for each test. Named finds a control by
// name as its interface type, and Hwnd gives the handle behind it, so a test acts through one side
// and checks the other. Members are built in the order declared, so the window system and the user
// interface exist before the window is created, and the window is destroyed before them.
class Win32Controls : public ::testing::Test {
protected:
    template <typename Kind>
    Kind& Named(const char* name) {
        return platform::ControlOf<Kind>(*window, name);
    }
    HWND Hwnd(const char* name) { return window->ControlHwnd(name); }

    platform::Win32WindowSystem system;
    platform::Win32UserInterface ui{"Barrelo"};
    // CreateWindow returns a platform::Window; the cast counts on the Win32 window system making
    // Win32Window objects.
    std::unique_ptr<platform::Win32Window> window{
        static_cast<platform::Win32Window*>(system.CreateWindow(kProbeDesign).release())};
};

TEST_F(Win32Controls, CheckBoxHoldsThreeValuesAndAClickFollowsTheClickRule) {
    auto& box = Named<platform::CheckBox>("box");
    int changes = 0;
    box.OnClick([&] { ++changes; });
    window->Show();

    // Moving from the initial value to Grayed counts as a change, so the click handler runs once
    // though nothing was clicked.
    box.SetValue(CheckValue::Grayed);
    EXPECT_EQ(::SendMessageW(Hwnd("box"), BM_GETCHECK, 0, 0), BST_INDETERMINATE);
    EXPECT_EQ(changes, 1);
    box.SetValue(CheckValue::Grayed); // no change, no handler
    EXPECT_EQ(changes, 1);

    const struct {
        CheckValue after;
        LRESULT shown;
    } clicksInTurn[] = {
        {CheckValue::Checked, BST_CHECKED}, {CheckValue::Unchecked, BST_UNCHECKED}, {CheckValue::Checked, BST_CHECKED}};
    for (const auto& c : clicksInTurn) {
        ::SendMessageW(Hwnd("box"), BM_CLICK, 0, 0); // as the user's click
        EXPECT_EQ(box.Value(), c.after);
        EXPECT_EQ(::SendMessageW(Hwnd("box"), BM_GETCHECK, 0, 0), c.shown);
    }
    // One change from SetValue plus three clicks gives four.
    EXPECT_EQ(changes, 4);
    box.SetEnabled(false); // the user cannot click it now
    ::SendMessageW(Hwnd("box"), BM_CLICK, 0, 0);
    // A disabled control ignores BM_CLICK, so both the value and the count stay as they were.
    EXPECT_EQ(box.Value(), CheckValue::Checked);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(box.Tag(), ";*.x");
}

TEST_F(Win32Controls, ButtonClickReachesItsHandlerOnlyWhileEnabled) {
    auto& button = Named<platform::Button>("button");
    int clicks = 0;
    button.OnClick([&] { ++clicks; });
    window->Show();
    ::SendMessageW(Hwnd("button"), BM_CLICK, 0, 0);
    EXPECT_EQ(clicks, 1);
    button.SetEnabled(false);
    EXPECT_FALSE(button.Enabled());
    EXPECT_FALSE(::IsWindowEnabled(Hwnd("button")));
    ::SendMessageW(Hwnd("button"), BM_CLICK, 0, 0);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Win32Controls, TextsGoThroughTheirControlsAsUtf8) {
    auto& path = Named<platform::TextBox>("path");
    // Non-ASCII text must become UTF-16 on the way into the control and UTF-8 again on the way
    // out.
    path.SetText("C:\\Sonido\\Grabación");
    EXPECT_EQ(WindowText(Hwnd("path")), "C:\\Sonido\\Grabación");
    ::SetWindowTextW(Hwnd("path"), L"D:\\A\u00f1o"); // as typed
    EXPECT_EQ(path.Text(), "D:\\Año");

    auto& frame = Named<platform::Frame>("frame");
    frame.SetCaption("3 archivos encontrados");
    EXPECT_EQ(WindowText(Hwnd("frame")), "3 archivos encontrados");
    EXPECT_EQ(frame.Caption(), "3 archivos encontrados");

    auto& list = Named<platform::ListBox>("list");
    const std::vector<std::string> first = {"a.wav", "ñ.wav"};
    const std::vector<std::string> second = {"b.wav"};
    list.Add(first);
    // Add appends rather than replaces, so two lists of two and one entries give three.
    list.Add(second);
    ASSERT_EQ(::SendMessageW(Hwnd("list"), LB_GETCOUNT, 0, 0), 3);
    wchar_t entry[64] = {};
    ::SendMessageW(Hwnd("list"), LB_GETTEXT, 1, reinterpret_cast<LPARAM>(entry));
    EXPECT_EQ(platform::ToUtf8(entry), "ñ.wav");
    list.Clear();
    EXPECT_EQ(::SendMessageW(Hwnd("list"), LB_GETCOUNT, 0, 0), 0);
}

TEST_F(Win32Controls, NamesBeyondTheBasicPlaneAndLoneSurrogatesComeBackExactly) {
    // Names the system allows in paths: a character beyond the basic plane, and a lone surrogate
    // (as the UTF-8 that it would have on its own), each going in and out of the path box and the list.
    const struct {
        const char* kind;
        std::wstring wide;
    } names[] = {
        {"beyond the basic plane", L"C:\\Toma \U0001F3B8.wav"},
        {"lone high surrogate", std::wstring(L"C:\\Toma ") + wchar_t(0xD83C) + L".wav"},
        {"lone low surrogate", std::wstring(L"C:\\Toma ") + wchar_t(0xDFB8) + L".wav"},
    };
    auto& path = Named<platform::TextBox>("path");
    auto& list = Named<platform::ListBox>("list");
    for (const auto& name : names) {
        SCOPED_TRACE(name.kind);
        // Whatever bytes ToUtf8 gives, reading the box must yield those bytes, and writing them
        // back must restore the exact UTF-16 units, surrogates included.
        const std::string utf8 = platform::ToUtf8(name.wide);
        ::SetWindowTextW(Hwnd("path"), name.wide.c_str()); // as the folder chooser's answer or typing puts it
        EXPECT_EQ(path.Text(), utf8);
        path.SetText(utf8);
        wchar_t shown[64] = {};
        ::GetWindowTextW(Hwnd("path"), shown, static_cast<int>(std::size(shown)));
        EXPECT_EQ(std::wstring(shown), name.wide);

        // Cleared on each pass so that entry 0 is always the name under test.
        list.Clear();
        list.Add(std::vector<std::string>{utf8});
        wchar_t entry[64] = {};
        ::SendMessageW(Hwnd("list"), LB_GETTEXT, 0, reinterpret_cast<LPARAM>(entry));
        EXPECT_EQ(std::wstring(entry), name.wide);
    }
}

TEST_F(Win32Controls, MovedToAScreenOfAnotherDpiTheControlsAndTheListsScrollFollow) {
    auto& list = Named<platform::ListBox>("list");
    const std::string longest = "C:\\Sonido\\Proyectos\\2026\\Una canción con un nombre muy largo\\Toma 01.wav";
    list.Add(std::vector<std::string>{"a.wav", longest});
    window->Show();

    // What the system sends when the window lands on a screen of 144 dots per inch.
    constexpr unsigned kNewDpi = 144;
    RECT suggested{0, 0, 800, 700};
    ::SendMessageW(window->Hwnd(), WM_DPICHANGED, MAKEWPARAM(kNewDpi, kNewDpi), reinterpret_cast<LPARAM>(&suggested));
    // The window takes its new DPI from the message's WPARAM, and the list's rectangle is then the
    // design's twips converted at that DPI.
    ASSERT_EQ(window->Dpi(), kNewDpi);
    EXPECT_TRUE(
        testing_support::SameRect(RectInParent(Hwnd("list")), platform::TwipsRect(150, 750, 2700, 600, kNewDpi)))
        << testing_support::Describe(RectInParent(Hwnd("list")));

    // The longest entry, in the list's new font, can still be scrolled to its end.
    HDC context = ::GetDC(Hwnd("list"));
    // The width is measured in the font the list holds after the change, since a DPI change can
    // give it a new font.
    const HGDIOBJ before =
        ::SelectObject(context, reinterpret_cast<HFONT>(::SendMessageW(Hwnd("list"), WM_GETFONT, 0, 0)));
    const std::wstring wide = platform::ToUtf16Text(longest);
    SIZE size{};
    ::GetTextExtentPoint32W(context, wide.c_str(), static_cast<int>(wide.size()), &size);
    ::SelectObject(context, before);
    ::ReleaseDC(Hwnd("list"), context);
    // The horizontal extent is the width the list can scroll to, so it must cover the longest
    // entry in pixels.
    EXPECT_GE(::SendMessageW(Hwnd("list"), LB_GETHORIZONTALEXTENT, 0, 0), size.cx);

    // A later entry adds to that width, never takes it back.
    list.Add(std::vector<std::string>{"b.wav"});
    // A shorter entry added later must not shrink the scroll width.
    EXPECT_GE(::SendMessageW(Hwnd("list"), LB_GETHORIZONTALEXTENT, 0, 0), size.cx);
}

TEST_F(Win32Controls, LabelSizedToItsTextGrowsAndAWrappingOneKeepsItsSize) {
    const std::string text = "Inicio : 10:20:30 y algo más de texto";
    for (const char* name : {"sized", "wrapped"}) Named<platform::Label>(name).SetText(text);
    const platform::PixelRect sized = RectInParent(Hwnd("sized"));
    // A label sized to its text keeps the left edge and top from its design and changes only its
    // width.
    EXPECT_EQ(sized.left, 0);
    EXPECT_EQ(sized.top, platform::Pixels(2400, static_cast<int>(window->Dpi())));
    HDC context = ::GetDC(Hwnd("sized"));
    ::SelectObject(context, reinterpret_cast<HFONT>(::SendMessageW(Hwnd("sized"), WM_GETFONT, 0, 0)));
    const std::wstring wide = platform::ToUtf16Text(text);
    SIZE extent{};
    ::GetTextExtentPoint32W(context, wide.c_str(), static_cast<int>(wide.size()), &extent);
    ::ReleaseDC(Hwnd("sized"), context);
    // The width is exactly the text's extent in the label's own font, so sizing to the text adds
    // no padding.
    EXPECT_EQ(sized.width, extent.cx);
    EXPECT_GT(sized.width, platform::Pixels(180, static_cast<int>(window->Dpi())));
    const platform::PixelRect wrapped = RectInParent(Hwnd("wrapped"));
    // The wrapping label keeps its designed rectangle whatever text it is given.
    EXPECT_TRUE(
        testing_support::SameRect(wrapped, platform::TwipsRect(0, 2700, 4425, 1005, static_cast<int>(window->Dpi()))))
        << testing_support::Describe(wrapped);
    EXPECT_EQ(Named<platform::Label>("wrapped").Text(), text);
}

// The trimmed lines that the label shows.
std::vector<std::wstring> Sentences(HWND label) {
    std::vector<std::wstring> lines;
    // LabelLines gives the lines as the label draws them. Blank lines are dropped and the rest are
    // trimmed at both ends; for L"  Fin.  " first is 2 and the last non-space is at 5, so
    // substr(2, 4) gives L"Fin.".
    for (const std::wstring& line : platform::LabelLines(label)) {
        const auto first = line.find_first_not_of(L' ');
        if (first != std::wstring::npos) lines.push_back(line.substr(first, line.find_last_not_of(L' ') - first + 1));
    }
    return lines;
}

TEST_F(Win32Controls, WrappingLabelStartsEachSentenceAfterARunOfSpacesOnANewLine) {
    HDC context = ::GetDC(Hwnd("wrapped"));
    ::SelectObject(context, reinterpret_cast<HFONT>(::SendMessageW(Hwnd("wrapped"), WM_GETFONT, 0, 0)));
    auto width = [&](const std::wstring& text) {
        SIZE extent{};
        ::GetTextExtentPoint32W(context, text.c_str(), static_cast<int>(text.size()), &extent);
        return static_cast<int>(extent.cx);
    };
    // Both sentences fit on one line with one space between them, not with the run.
    const std::wstring one = L"Se han eliminado.", two = L"Fin de la copia.";
    // Two pixels above the width with one space, so one space fits but the run of eight does not,
    // as the next assertion checks.
    const int lineWidth = width(one + L" " + two) + 2;
    ASSERT_GT(width(one + L"        " + two), lineWidth);
    // SpacedLines breaks at the run of spaces and puts the second sentence on a new line, which
    // may keep leading spaces that the check skips over.
    const auto lines = platform::SpacedLines(context, one + L"        " + two, lineWidth);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, one.size()), one);
    EXPECT_EQ(lines[1].substr(lines[1].find_first_not_of(L' ')), two);
    for (const auto& line : lines) EXPECT_LE(width(line), lineWidth);
    // With a single space there is no run to break at, and the text fits the width, so it stays on
    // one line.
    EXPECT_THAT(platform::SpacedLines(context, one + L" " + two, lineWidth), testing::ElementsAre(one + L" " + two));
    ::ReleaseDC(Hwnd("wrapped"), context);

    // The dialog's question: its three sentences start on lines of their own at the label's width.
    const std::wstring question = std::wstring(104, L' ') + L"Los archivos que se van a borrar son irrecuperables." +
                                  std::wstring(9, L' ') + L"Quieres hacer una copia." + std::wstring(5, L' ') +
                                  L"O bien cancelar la operación.";
    // The question opens with 104 spaces and has runs of 9 and 5 between its sentences; Sentences
    // trims the spaces, so only the three sentences are compared.
    Named<platform::Label>("wrapped").SetText(platform::ToUtf8(question));
    EXPECT_THAT(Sentences(Hwnd("wrapped")),
                testing::ElementsAre(L"Los archivos que se van a borrar son irrecuperables.",
                                     L"Quieres hacer una copia.", L"O bien cancelar la operación."));
}

TEST_F(Win32Controls, ShownIsTheControlsOwnStateAndFocusGoesToItsControl) {
    window->Show();
    auto& path = Named<platform::TextBox>("path");
    Named<platform::Frame>("frame").SetShown(false);
    EXPECT_TRUE(path.Shown()); // shown, in a hidden frame
    EXPECT_FALSE(::IsWindowVisible(Hwnd("path")));
    Named<platform::Frame>("frame").SetShown(true);
    EXPECT_TRUE(::IsWindowVisible(Hwnd("path")));

    // Pending messages must be handled before focus settles on the first control in tab order.
    ui.PumpMessages();
    EXPECT_TRUE(Named<platform::Button>("button").HasFocus()); // tab 0
    path.SetFocus();
    EXPECT_TRUE(path.HasFocus());
    // SetFocus must move the system's focus to the text box's own handle, not only change what
    // HasFocus reports.
    EXPECT_EQ(::GetFocus(), Hwnd("path"));
}

TEST_F(Win32Controls, BusyPointerIsTheWindowsOwn) {
    window->Show();
    // WM_SETCURSOR returns TRUE when the window set the cursor itself and FALSE when it leaves the
    // cursor to default handling, which is what happens with the default pointer.
    EXPECT_EQ(::SendMessageW(window->Hwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(window->Hwnd()),
                             MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              FALSE);
    window->SetMousePointer(platform::MousePointer::Hourglass);
    EXPECT_EQ(::SendMessageW(window->Hwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(window->Hwnd()),
                             MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              TRUE);
    // With Hourglass the window sets the system's wait cursor in answer to WM_SETCURSOR.
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_WAIT));
    window->SetMousePointer(platform::MousePointer::Default);
    EXPECT_EQ(::SendMessageW(window->Hwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(window->Hwnd()),
                             MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              FALSE);
}

TEST_F(Win32Controls, ProgramsBusyPointerShowsOverEveryWindowAndLeavesEachWindowsOwn) {
    std::unique_ptr<platform::Window> other = system.CreateWindow(kProbeDesign);
    const HWND windows[] = {window->Hwnd(), reinterpret_cast<HWND>(other->Handle())};
    auto busyOver = [](HWND each) {
        return ::SendMessageW(each, WM_SETCURSOR, reinterpret_cast<WPARAM>(each), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)) ==
               TRUE;
    };
    // The program-wide pointer is set through the user interface and applies to both windows,
    // including one that never set its own.
    ui.SetMousePointer(0, platform::MousePointer::Hourglass);
    for (HWND each : windows) EXPECT_TRUE(busyOver(each));
    window->SetMousePointer(platform::MousePointer::Hourglass);
    // Clearing the program-wide pointer leaves each window's own setting: the first still shows
    // busy, the second goes back to default.
    ui.SetMousePointer(0, platform::MousePointer::Default);
    EXPECT_TRUE(busyOver(windows[0])); // its own pointer
    EXPECT_FALSE(busyOver(windows[1]));
}

TEST_F(Win32Controls, CloseBoxAndCloseBothRunTheCloseHandlerAndHideTheWindow) {
    int closed = 0;
    window->OnClose([&] { ++closed; });
    window->Show();
    EXPECT_TRUE(window->Shown());
    ::SendMessageW(window->Hwnd(), WM_CLOSE, 0, 0); // the close box
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(window->Shown());
    EXPECT_TRUE(::IsWindow(window->Hwnd())); // hidden, not destroyed
    window->Show();
    // Close goes through the same handler as the close box, so the count reaches two and the
    // window is hidden again.
    window->Close();
    EXPECT_EQ(closed, 2);
    EXPECT_FALSE(::IsWindowVisible(window->Hwnd()));
}

TEST_F(Win32Controls, CentredWindowIsShownInTheMiddleOfTheWorkAreaAtItsClientSize) {
    window->Show();
    RECT client{}, outer{};
    ::GetClientRect(window->Hwnd(), &client);
    // The client area is the design's size converted by Pixels at the window's DPI.
    EXPECT_EQ(client.right, platform::Pixels(4500, static_cast<int>(window->Dpi())));
    EXPECT_EQ(client.bottom, platform::Pixels(3900, static_cast<int>(window->Dpi())));
    ::GetWindowRect(window->Hwnd(), &outer);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(window->Hwnd(), MONITOR_DEFAULTTOPRIMARY), &monitor);
    // Centres are compared within one pixel to allow for integer halving of odd sizes.
    EXPECT_LE(std::abs((outer.left + outer.right) / 2 - (monitor.rcWork.left + monitor.rcWork.right) / 2), 1);
    EXPECT_LE(std::abs((outer.top + outer.bottom) / 2 - (monitor.rcWork.top + monitor.rcWork.bottom) / 2), 1);
    // SetClientSize takes the same units as the design and converts them at the window's DPI, as
    // the checks after it show.
    window->SetClientSize(3000, 1500);
    ::GetClientRect(window->Hwnd(), &client);
    EXPECT_EQ(client.right, platform::Pixels(3000, static_cast<int>(window->Dpi())));
    EXPECT_EQ(client.bottom, platform::Pixels(1500, static_cast<int>(window->Dpi())));
}

} // namespace
