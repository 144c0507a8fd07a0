#include "platform/win32/Win32UserInterface.h"

#include "platform/win32/Win32Window.h"
#include "platform/win32/Win32WindowSystem.h"
#include "platform/windows/WideText.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <vector>

namespace platform {
namespace {

// The top-level windows of the program on this thread, shown or not.
std::vector<HWND> ProgramWindows() {
    std::vector<HWND> windows;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM found) -> BOOL {
            if (Win32Window::Owning(window) != nullptr) reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::vector<HWND> ShownProgramWindows() {
    std::vector<HWND> windows = ProgramWindows();
    std::erase_if(windows, [](HWND window) { return !::IsWindowVisible(window); });
    return windows;
}

// A standard dialog of the program is modal to all of its windows, not only to its owner, which
// the system disables by itself: no handler of another window runs while the dialog waits, as
// none does under the modal dialogs of the Qt toolkit.
class ProgramModal {
public:
    // `wanted` owns the dialog where it is a shown window of the program; else the active one,
    // else any shown one, so that the dialog never stands alone beside the program's windows.
    explicit ProgramModal(HWND wanted) {
        const std::vector<HWND> windows = ShownProgramWindows();
        auto ours = [&](HWND window) { return std::find(windows.begin(), windows.end(), window) != windows.end(); };
        const HWND active = ::GetActiveWindow();
        owner_ = ours(wanted) ? wanted : ours(active) ? active : windows.empty() ? nullptr : windows.front();
        for (HWND window : windows) {
            if (window == owner_ || !::IsWindowEnabled(window)) continue;
            ::EnableWindow(window, FALSE);
            held_.push_back(window);
        }
    }
    ~ProgramModal() {
        for (HWND window : held_)
            if (::IsWindow(window)) ::EnableWindow(window, TRUE);
    }
    ProgramModal(const ProgramModal&) = delete;
    ProgramModal& operator=(const ProgramModal&) = delete;

    HWND Owner() const { return owner_; }

private:
    HWND owner_ = nullptr;
    std::vector<HWND> held_;
};

} // namespace

void Win32UserInterface::ShowMessage(const std::string& text, MessageIcon icon,
                                     const std::optional<std::string>& title) {
    const std::wstring caption = ToUtf16Text(title ? *title : applicationTitle_);
    const ProgramModal modal(::GetActiveWindow());
    ::MessageBoxW(modal.Owner(), ToUtf16Text(text).c_str(), caption.c_str(),
                  MB_OK | (icon == MessageIcon::Error ? MB_ICONERROR : MB_ICONWARNING));
}

namespace {

// The folder that the browser opens at, and what the user typed into its edit box when pressing
// OK: a full path there chooses that folder, as the shell's browser does on Windows (wine's
// ignores the box).
struct BrowserState {
    std::wstring start;
    std::wstring typed;
};

LRESULT CALLBACK BrowserProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR typed) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        if (const HWND box = ::FindWindowExW(dialog, nullptr, WC_EDITW, nullptr)) {
            const int length = ::GetWindowTextLengthW(box);
            std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
            text.resize(static_cast<std::size_t>(::GetWindowTextW(box, text.data(), length + 1)));
            *reinterpret_cast<std::wstring*>(typed) = text;
        }
    } else if (message == WM_NCDESTROY) {
        ::RemoveWindowSubclass(dialog, BrowserProcedure, 0);
    }
    return ::DefSubclassProc(dialog, message, wParam, lParam);
}

int CALLBACK BrowserStarted(HWND dialog, UINT message, LPARAM, LPARAM data) {
    if (message != BFFM_INITIALIZED) return 0;
    auto& state = *reinterpret_cast<BrowserState*>(data);
    ::SetWindowSubclass(dialog, BrowserProcedure, 0, reinterpret_cast<DWORD_PTR>(&state.typed));
    if (!state.start.empty())
        ::SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(state.start.c_str()));
    return 0;
}

bool IsFullFolderPath(const std::wstring& path) {
    if (path.empty() || ::PathIsRelativeW(path.c_str())) return false;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A full path as the shell gives a chosen folder's: from the drive's or share's root, "." and
// ".." resolved, no backslash at the end but a drive root's. Empty where it cannot be had.
std::wstring PlainFolderPath(const std::wstring& path) {
    const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return {};
    std::wstring full(size, L'\0');
    const DWORD written = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (written == 0 || written >= size) return {};
    full.resize(written);
    while (full.size() > 3 && full.back() == L'\\') full.pop_back();
    return full;
}

} // namespace

std::string Win32UserInterface::ChooseFolder(WindowHandle owner, const std::string& title,
                                             const std::string& startFolder) {
    const std::wstring heading = ToUtf16Text(title);
    BrowserState state;
    if (IsFullFolderPath(ToUtf16Text(startFolder))) state.start = ToUtf16Text(startFolder);
    const std::wstring& typed = state.typed;
    const ProgramModal modal(reinterpret_cast<HWND>(owner));
    BROWSEINFOW browse{};
    browse.hwndOwner = modal.Owner();
    browse.lpszTitle = heading.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
    browse.lpfn = BrowserStarted;
    browse.lParam = reinterpret_cast<LPARAM>(&state);
    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&browse);
    if (chosen == nullptr) return {};
    std::string path;
    if (const std::wstring plain = IsFullFolderPath(typed) ? PlainFolderPath(typed) : L""; !plain.empty()) {
        path = ToUtf8(plain);
    } else {
        // The path of any length that the shell gives for the item; empty when it has none.
        PWSTR wide = nullptr;
        if (SUCCEEDED(::SHGetNameFromIDList(chosen, SIGDN_FILESYSPATH, &wide))) {
            path = ToUtf8(wide);
            ::CoTaskMemFree(wide);
        }
    }
    ::CoTaskMemFree(chosen);
    return path;
}

void Win32UserInterface::SetMousePointer(WindowHandle window, MousePointer pointer) {
    if (Win32Window* own = Win32Window::Owning(reinterpret_cast<HWND>(window)); own != nullptr && window != 0) {
        own->SetMousePointer(pointer);
        return;
    }
    // Each window of the program holds the program's pointer: the windows that exist now are
    // all the windows that a drive query, the only caller, keeps waiting.
    const bool busy = pointer == MousePointer::Hourglass;
    for (HWND each : ProgramWindows()) Win32Window::Owning(each)->SetApplicationBusy(busy);
    ::SetCursor(::LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

void Win32UserInterface::PumpMessages() {
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The end of the program is the loop's to handle, once the handlers have returned.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        DispatchWindowMessage(message);
    }
}

} // namespace platform
