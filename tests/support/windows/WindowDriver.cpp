/*
 * Finds another program's windows and controls and drives them with window messages. The lookups
 * list the process's shown top-level windows or a window's controls at any depth, then pick one by
 * caption, class or control id. Calls that need an answer go through Ask, which fails when the
 * program is still silent after the tests' patience. Clicks are posted so the test goes on while a
 * modal dialog runs. The folder chooser is answered either in its tree, through memory written
 * into the chooser's own process, or in its name box.
 */
#include "support/windows/WindowDriver.h"

#include "platform/windows/WideText.h"
#include "platform/win32/Win32Window.h"
#include "support/windows/ProgramRun.h"

#include <shlobj.h>

#include <algorithm>
#include <stdexcept>

namespace testing_support {
namespace {

// The folder chooser of SHBrowseForFolderW lists the folders in a tree with this id; the common
// item dialog has no such control and takes the folder in its name box.
constexpr int kBrowseTreeId = 14145;

std::wstring Wide(const std::string& text) {
    std::wstring wide;
    // Any text that is not valid UTF-8 throws rather than passing on a damaged path.
    if (!platform::ToUtf16(text, wide)) throw std::runtime_error("not UTF-8: " + text);
    return wide;
}

std::wstring ClassOf(HWND window) {
    // 256 characters is the longest class name Windows allows, so the name always fits with room
    // for its terminator.
    wchar_t name[256] = {};
    ::GetClassNameW(window, name, 256);
    return name;
}

// Sends to another program's window and waits, while the program is busy, for its answer.
LRESULT Ask(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    DWORD_PTR answer = 0;
    // The 60 seconds of patience become a timeout of 60000 ms.
    const auto patience = static_cast<UINT>(std::chrono::milliseconds(kPatience).count());
    if (!::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, patience, &answer))
        throw std::runtime_error("the window did not answer message " + std::to_string(message));
    // A timeout or a dead window has thrown already, so the answer here is always the window's
    // own.
    return static_cast<LRESULT>(answer);
}

std::vector<HWND> TopWindowsOf(DWORD processId) {
    struct Search {
        DWORD processId;
        std::vector<HWND> found;
    } search{processId, {}};
    ::EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            // A lambda without captures converts to the plain callback EnumWindows takes; the
            // search comes back through `context`.
            auto& search = *reinterpret_cast<Search*>(context);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            // Hidden windows are skipped, so a dialog that has closed but not yet been destroyed
            // is not found.
            if (owner == search.processId && ::IsWindowVisible(window)) search.found.push_back(window);
            // TRUE keeps the enumeration going through every window.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> ControlsOf(HWND window) {
    std::vector<HWND> found;
    ::EnumChildWindows(
        window,
        [](HWND child, LPARAM context) -> BOOL {
            // EnumChildWindows also visits the children of children, so controls inside frames are
            // found too.
            reinterpret_cast<std::vector<HWND>*>(context)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The first visible Edit control; a chooser may have hidden ones.
HWND ShownEdit(HWND dialog) {
    for (HWND control : ControlsOf(dialog))
        if (ClassOf(control) == L"Edit" && ::IsWindowVisible(control)) return control;
    return nullptr;
}

// Hands the chooser the path in its own memory, as BFFM_SETSELECTIONW takes it.
void SelectInTree(HWND chooser, HANDLE process, const std::wstring& path) {
    // The size counts the terminator: a path of 4 characters needs 10 bytes.
    const SIZE_T bytes = (path.size() + 1) * sizeof(wchar_t);
    void* remote = ::VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (remote == nullptr) throw std::runtime_error("cannot reach the chooser's memory");
    SIZE_T written = 0;
    const bool copied = ::WriteProcessMemory(process, remote, path.c_str(), bytes, &written) && written == bytes;
    // With wParam TRUE the chooser reads lParam as a path string in its own address space, so the
    // string has to be copied there first.
    if (copied) Ask(chooser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(remote));
    ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    if (!copied) throw std::runtime_error("cannot write into the chooser's memory");
}

} // namespace

HWND WindowOf(DWORD processId, const std::string& caption) {
    for (HWND window : TopWindowsOf(processId))
        if (TextOf(window) == caption) return window;
    return nullptr;
}

HWND StandardDialogOf(DWORD processId) {
    for (HWND window : TopWindowsOf(processId))
        if (ClassOf(window) == L"#32770") return window;
    return nullptr;
}

std::string TextOf(HWND window) {
    const auto length = static_cast<std::size_t>(Ask(window, WM_GETTEXTLENGTH));
    // WM_GETTEXT needs room for the terminator, so the buffer is one longer than the reported
    // length.
    std::wstring text(length + 1, L'\0');
    const auto got =
        static_cast<std::size_t>(Ask(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
    // If the text has changed between the two messages, the count is cut to the first length: with
    // length 5 and a buffer of 6, at most 5 characters are kept.
    text.resize(std::min(got, length));
    return platform::ToUtf8(text);
}

HWND ControlWithId(HWND window, int id) {
    for (HWND control : ControlsOf(window))
        if (::GetDlgCtrlID(control) == id) return control;
    return nullptr;
}

HWND DesignedControl(HWND window, const platform::WindowDesign& design, std::string_view name) {
    const auto row = std::find_if(design.controls.begin(), design.controls.end(),
                                  [&](const platform::ControlRow& r) { return name == r.name; });
    if (row == design.controls.end()) throw std::runtime_error("the design has no control " + std::string(name));
    const int index = static_cast<int>(row - design.controls.begin());
    // The toolkit numbers controls by their row in the design: the third row, index 2, has id
    // kFirstControlId + 2.
    const HWND control = ControlWithId(window, platform::Win32Window::kFirstControlId + index);
    if (control == nullptr) throw std::runtime_error("the window has no control " + std::string(name));
    return control;
}

bool DialogSays(HWND dialog, const std::string& text) {
    if (TextOf(dialog) == text) return true;
    for (HWND control : ControlsOf(dialog))
        if (TextOf(control) == text) return true;
    return false;
}

bool Seen(HWND control) { return ::IsWindowVisible(control) != FALSE; }

bool Enabled(HWND control) { return ::IsWindowEnabled(control) != FALSE; }

platform::CheckValue CheckOf(HWND box) {
    // Any answer other than checked or grey, unchecked included, reads as Unchecked.
    switch (Ask(box, BM_GETCHECK)) {
    case BST_CHECKED: return platform::CheckValue::Checked;
    case BST_INDETERMINATE: return platform::CheckValue::Grayed;
    default: return platform::CheckValue::Unchecked;
    }
}

std::vector<std::string> ItemsOf(HWND listBox) {
    std::vector<std::string> items;
    const LRESULT count = Ask(listBox, LB_GETCOUNT);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = Ask(listBox, LB_GETTEXTLEN, static_cast<WPARAM>(i));
        // LB_GETTEXTLEN answers LB_ERR, a negative value, for an index the list no longer has.
        if (length < 0) throw std::runtime_error("the list lost an entry while it was read");
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        const LRESULT got = Ask(listBox, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        // A negative answer gives an empty entry, and a text that has grown since its length was
        // asked is cut to that length.
        text.resize(static_cast<std::size_t>(std::clamp<LRESULT>(got, 0, length)));
        items.push_back(platform::ToUtf8(text));
    }
    return items;
}

void Click(HWND control) {
    // A user cannot click what is hidden or greyed out; neither may a test.
    if (!Seen(control) || !Enabled(control))
        throw std::runtime_error("\"" + TextOf(control) + "\" cannot be clicked: hidden or disabled");
    // Posted, not sent: the handler may run a modal dialog that waits for this test.
    if (!::PostMessageW(control, BM_CLICK, 0, 0)) throw std::runtime_error("cannot click \"" + TextOf(control) + "\"");
}

void PressCloseBox(HWND window) {
    // Posted, like Click, so that a confirmation the program shows on closing does not hold up the
    // test.
    if (!::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0)) throw std::runtime_error("cannot close the window");
}

void ChooseFolder(HWND chooser, HANDLE process, const std::string& folder) {
    const std::wstring path = Wide(folder);
    const HWND tree = ControlWithId(chooser, kBrowseTreeId);
    const HWND edit = ShownEdit(chooser);
    if (tree != nullptr && ClassOf(tree) == L"SysTreeView32") {
        // The chooser shows the selected folder's name in its name box, if it has one, once the
        // selection has taken: a chooser that has only just appeared may not take it yet.
        const std::string name = folder.substr(folder.find_last_of('\\') + 1);
        // Each round selects the folder again and then waits up to a second for the name box. The
        // whole wait ends after the tests' patience, and a chooser without a name box counts as
        // taken after one selection.
        const bool taken = WaitUntil([&] {
            SelectInTree(chooser, process, path);
            return edit == nullptr || WaitUntil([&] { return TextOf(edit) == name; }, std::chrono::seconds(1));
        });
        if (!taken) throw std::runtime_error("the folder chooser did not take " + folder);
    } else if (edit != nullptr) {
        // The system carries WM_SETTEXT's string across to the other process, so no memory has to
        // be written there for the name box.
        Ask(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    } else {
        throw std::runtime_error("this folder chooser has neither a folder tree nor a name box");
    }
    // Confirmed by the OK button in either case; it returns at once because the click is posted.
    AnswerDialog(chooser);
}

void AnswerDialog(HWND dialog, bool cancel) {
    // IDOK and IDCANCEL are the ids that standard dialogs give their OK and Cancel buttons.
    const HWND button = ControlWithId(dialog, cancel ? IDCANCEL : IDOK);
    if (button == nullptr)
        throw std::runtime_error(cancel ? "the dialog has no Cancel button" : "the dialog has no OK button");
    Click(button);
}

} // namespace testing_support
