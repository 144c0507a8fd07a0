/*
 * Starts a test's program and ends it if it outlives the test, and lets the test poll for states
 * under wine with patience. WindowsPath turns a build machine path into one Windows can open
 * before CreateProcessW starts it, and the process handle and id kept by ProgramRun are what the
 * window driver and waits need. The process handle stays open for the object's whole life, so exit
 * codes can be read after the program has ended.
 */
#include "support/windows/ProgramRun.h"

#include "platform/windows/WideText.h"

#include <stdexcept>
#include <thread>

namespace testing_support {
namespace {

// The build names its programs by the build machine's paths; under wine the root of that
// machine's file system is drive Z.
std::wstring WindowsPath(const std::string& path) {
    std::wstring wide;
    if (!platform::ToUtf16(path, wide)) throw std::runtime_error("not a path: " + path);
    // A path rooted in '/' gets drive Z in front, so "/home/b/app.exe" becomes "Z:\home\b\app.exe"
    // once the slashes below are turned round.
    if (!wide.empty() && wide.front() == L'/') wide = L"Z:" + wide;
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    return wide;
}

} // namespace

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // `done` is asked before the clock is checked, so even a zero limit gives it one try.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

ProgramRun::ProgramRun(const std::string& program) {
    const std::wstring path = WindowsPath(program);
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &started))
        throw std::runtime_error("cannot start " + program + " (error " + std::to_string(::GetLastError()) + ")");
    ::CloseHandle(started.hThread);
    // The handle is closed only by the destructor, which lets WaitForExit read the exit code after
    // the program has ended.
    process_ = started.hProcess;
    id_ = started.dwProcessId;
}

ProgramRun::~ProgramRun() {
    // A zero wait only tests whether the program is still running; it is ended with code 1 and
    // waited for before its handle is closed.
    if (::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(process_, 1);
        ::WaitForSingleObject(process_, INFINITE);
    }
    ::CloseHandle(process_);
}

std::optional<DWORD> ProgramRun::WaitForExit(std::chrono::milliseconds limit) const {
    // The default patience of 60 seconds becomes 60000 ms here; a timeout or a failed wait gives
    // no code.
    if (::WaitForSingleObject(process_, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    return code;
}

} // namespace testing_support
