/*
 * Carries the user interface calls to the Windows shell and message functions: text is converted
 * to UTF-16 for display, the chosen folder comes back as UTF-8, the mouse pointer is set for one
 * window or for the whole application, and pending window messages are handled without waiting for
 * more.
 */
#include "platform/windows/Win32UserInterface.h"

#include "platform/windows/Win32Window.h"
#include "platform/windows/Win32WindowSystem.h"
#include "platform/windows/WideText.h"

#include <shlobj.h>

namespace platform {

void Win32UserInterface::ShowMessage(const std::string& text, MessageIcon icon, const std::optional<std::string>& title) {
    // With no title given, the caption is the application's title; the icon is the error one for
    // Error and the warning one for any other kind.
    const std::wstring caption = ToUtf16Text(title ? *title : applicationTitle_);
    ::MessageBoxW(::GetActiveWindow(), ToUtf16Text(text).c_str(), caption.c_str(),
                  MB_OK | (icon == MessageIcon::Error ? MB_ICONERROR : MB_ICONWARNING));
}

std::string Win32UserInterface::ChooseFolder(WindowHandle owner, const std::string& title) {
    const std::wstring heading = ToUtf16Text(title);
    BROWSEINFOW browse{};
    browse.hwndOwner = reinterpret_cast<HWND>(owner);
    browse.lpszTitle = heading.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&browse);
    // A cancelled dialog gives no item list, and so an empty path.
    if (chosen == nullptr) return {};
    // The path of any length that the shell gives for the item; empty when it has none.
    std::string path;
    PWSTR wide = nullptr;
    if (SUCCEEDED(::SHGetNameFromIDList(chosen, SIGDN_FILESYSPATH, &wide))) {
        path = ToUtf8(wide);
        ::CoTaskMemFree(wide);
    }
    ::CoTaskMemFree(chosen);
    return path;
}

void Win32UserInterface::SetMousePointer(WindowHandle window, MousePointer pointer) {
    // A zero handle, or one that no Win32Window owns, falls back to the application-wide busy
    // state: an hourglass sets it, and any other pointer clears it.
    if (Win32Window* own = Win32Window::Owning(reinterpret_cast<HWND>(window)); own != nullptr && window != 0) {
        own->SetMousePointer(pointer);
        return;
    }
    Win32Window::SetApplicationBusy(pointer == MousePointer::Hourglass);
}

void Win32UserInterface::PumpMessages() {
    MSG message{};
    // PeekMessageW never waits, so the loop returns as soon as the queue is empty.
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
