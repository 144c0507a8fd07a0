/*
 * Runs the program's message loop and a queue of tasks that wait for it. AfterHandlers appends a
 * task and posts a null message to a hidden message-only window so that GetMessageW returns, and
 * Run empties the whole queue before each wait for a message. Each message goes through
 * DispatchWindowMessage, which lets the program's windows take their Tab and dialog keys first.
 * EndProgram ends the loop by posting the quit message.
 */
#include "platform/win32/Win32WindowSystem.h"

#include "platform/Clock.h"
#include "platform/win32/Win32Window.h"
#include "platform/windows/WideText.h"

namespace platform {

Win32WindowSystem::Win32WindowSystem() {
    // A message-only window: it is never shown and only wakes the loop.
    messageWindow_ = ::CreateWindowExW(0, L"STATIC", L"Barrelo", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       ::GetModuleHandleW(nullptr), nullptr);
}

Win32WindowSystem::~Win32WindowSystem() {
    if (messageWindow_ != nullptr) ::DestroyWindow(messageWindow_);
}

std::unique_ptr<Window> Win32WindowSystem::CreateWindow(const WindowDesign& design) {
    return std::make_unique<Win32Window>(design);
}

void Win32WindowSystem::AfterHandlers(std::function<void()> task) {
    tasks_.push_back(std::move(task));
    ::PostMessageW(messageWindow_, WM_NULL, 0, 0);
}

void Win32WindowSystem::EndProgram() { ::PostQuitMessage(0); }

std::string Win32WindowSystem::TimeOfDay() { return TimeOfDayText(); }

std::string Win32WindowSystem::FormatCount(std::uint64_t count) {
    const std::wstring digits = std::to_wstring(count);
    wchar_t text[64] = {};
    if (::GetNumberFormatEx(LOCALE_NAME_USER_DEFAULT, 0, digits.c_str(), nullptr, text,
                            static_cast<int>(std::size(text))) == 0)
        return ToUtf8(digits);
    // The user's grouping, without the decimals that the user's format adds to every number.
    std::wstring formatted = text;
    wchar_t separator[8] = {};
    if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator,
                          static_cast<int>(std::size(separator))) != 0 &&
        *separator != L'\0') {
        // For example, 1234 may come back as "1,234.00" with the separator "."; the last "." and
        // all after it go, which leaves "1,234".
        if (const auto at = formatted.rfind(separator); at != std::wstring::npos) formatted.erase(at);
    }
    return ToUtf8(formatted);
}

void Win32WindowSystem::RunTasks() {
    // A task queued by a running task also runs in this pass, since the queue is checked again
    // until it is empty.
    while (!tasks_.empty()) {
        std::function<void()> task = std::move(tasks_.front());
        // The task leaves the queue before it runs, so a task that queues more does not disturb
        // the one running.
        tasks_.pop_front();
        task();
    }
}

int Win32WindowSystem::Run() {
    MSG message{};
    for (;;) {
        RunTasks();
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        // Zero means WM_QUIT arrived; its wParam holds the status given to PostQuitMessage, 0 from
        // EndProgram.
        if (got == 0) return static_cast<int>(message.wParam);
        if (got == -1) return 1;
        DispatchWindowMessage(message);
    }
}

void DispatchWindowMessage(MSG& message) {
    // Only the program's own windows get the Tab and dialog keys; a handled message is neither
    // translated nor dispatched.
    if (Win32Window* window = Win32Window::Owning(message.hwnd)) {
        if (window->MoveFocusOnTab(message)) return;
        if (::IsDialogMessageW(window->Hwnd(), &message)) return;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

} // namespace platform
