// The holding processes on Windows: a small program of its own (HolderProgram.cpp) that opens the
// files with the access and sharing asked for, says so on its output, and waits to be ended.

#include "support/FileHolder.h"

#include "platform/windows/Handle.h"
#include "platform/windows/WideText.h"

#include <stdexcept>
#include <string>

namespace testing_support {
namespace {

std::wstring HolderProgram() {
    std::wstring self(MAX_PATH, L'\0');
    DWORD length = 0;
    while ((length = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()))) == self.size())
        self.resize(self.size() * 2);
    self.resize(length);
    return self.substr(0, self.find_last_of(L'\\') + 1) + L"barrelo_file_holder.exe";
}

const wchar_t* WayName(FileHolder::Way way) {
    switch (way) {
    case FileHolder::Way::Reading: return L"read";
    case FileHolder::Way::Writing: return L"write";
    case FileHolder::Way::Mapped: return L"map";
    // Threads share one handle table on Windows: a thread of its own holds as the process does.
    case FileHolder::Way::NoAccess:
    case FileHolder::Way::NoAccessInThread:
    case FileHolder::Way::PathOnly: return L"none";
    }
    return L"read";
}

const wchar_t* SharingName(FileHolder::Way way, FileHolder::Sharing sharing) {
    switch (sharing) {
    case FileHolder::Sharing::None: return L"-";
    case FileHolder::Sharing::Read: return L"r";
    case FileHolder::Sharing::ReadWrite: return L"rw";
    case FileHolder::Sharing::ReadWriteDelete: return L"rwd";
    case FileHolder::Sharing::Default: break;
    }
    return way == FileHolder::Way::Reading || way == FileHolder::Way::Writing ? L"r" : L"rwd";
}

// Starts the holder with `arguments` and waits for its word; the process handle, or a failure.
std::intptr_t StartHolder(const std::wstring& arguments, const char* what) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) throw std::runtime_error("pipe");
    const platform::Handle reader(readEnd), writer(writeEnd);
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    std::wstring commandLine = L"\"" + HolderProgram() + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    // Under wine a start now and then fails while the system's own processes are still coming up
    // in a new prefix; a few tries are a matter of a second.
    bool started = false;
    DWORD error = 0;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        if (attempt > 0) ::Sleep(250);
        started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                   &process);
        if (!started) error = ::GetLastError();
    }
    if (!started)
        throw std::runtime_error(std::string("cannot start the holding process for ") + what + " (error " +
                                 std::to_string(error) + ")");
    ::CloseHandle(process.hThread);
    char status = 0;
    DWORD got = 0;
    const bool told = ::ReadFile(readEnd, &status, 1, &got, nullptr) && got == 1;
    if (!told || status != 'y') {
        ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ::CloseHandle(process.hProcess);
        throw std::runtime_error(std::string("the holding process could not ") + what);
    }
    return reinterpret_cast<std::intptr_t>(process.hProcess);
}

void EndHolder(std::intptr_t child) {
    if (child == -1) return;
    const HANDLE process = reinterpret_cast<HANDLE>(child);
    ::TerminateProcess(process, 0);
    ::WaitForSingleObject(process, INFINITE);
    ::CloseHandle(process);
}

std::wstring Quoted(const std::string& path) {
    std::wstring wide;
    if (!platform::ToUtf16(path, wide)) throw std::runtime_error("not a path: " + path);
    return L" \"" + wide + L"\"";
}

} // namespace

// Windows has no other users for these tests: `user` is for Linux.
FileHolder::FileHolder(const std::vector<std::string>& paths, Way way, std::optional<unsigned>, Sharing sharing) {
    std::wstring arguments = std::wstring(WayName(way)) + L" " + SharingName(way, sharing);
    for (const std::string& path : paths) arguments += Quoted(path);
    child_ = StartHolder(arguments, "open its files");
}

FileHolder::~FileHolder() { EndHolder(child_); }

RenamingSaver::RenamingSaver(const std::string& path, std::optional<unsigned>) {
    child_ = StartHolder(L"save rwd" + Quoted(path), "save");
}

RenamingSaver::~RenamingSaver() { EndHolder(child_); }

} // namespace testing_support
