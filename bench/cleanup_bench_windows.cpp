// Times the cleanup of a project of 10,000 unused files on Windows (or under wine) against the
// system's own `cmd /c del /s /q` over a copy of the same tree, in the same run: the median of
// three rounds, each on fresh trees.
//
//     scripts/wine build/windows/bench/cleanup_bench.exe

#include "cleanup/ProjectCleanup.h"
#include "platform/CleanupFolder.h"
#include "platform/windows/WideText.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSessions = 25;
constexpr int kFoldersEach = 20;
constexpr int kFilesEach = 20; // 10,000 files in 525 folders

// Converts through platform::ToUtf16 into a fresh string, because every Windows call here takes
// wide paths.
std::wstring Wide(const std::string& text) {
    std::wstring wide;
    platform::ToUtf16(text, wide);
    return wide;
}

void MakeFolder(const std::string& path) { ::CreateDirectoryW(Wide(path).c_str(), nullptr); }

// Each file gets one byte, so neither contender deletes empty files.
void MakeFile(const std::string& path) {
    const HANDLE file =
        ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(file, "x", 1, &written, nullptr);
    ::CloseHandle(file);
}

// The tree's files, as a search lists them.
std::vector<std::string> BuildTree(const std::string& root) {
    // Paths come back in creation order. `serial` runs across all folders, so every name is unique
    // in the tree: session 1, take 0 starts at "Take 400.wav", since each session holds 20 × 20 =
    // 400 files.
    std::vector<std::string> files;
    MakeFolder(root);
    int serial = 0;
    for (int session = 0; session < kSessions; ++session) {
        const std::string sessionFolder = root + "\\Sesion " + std::to_string(session);
        MakeFolder(sessionFolder);
        for (int take = 0; take < kFoldersEach; ++take) {
            const std::string folder = sessionFolder + "\\Tomas " + std::to_string(take);
            MakeFolder(folder);
            for (int i = 0; i < kFilesEach; ++i) {
                files.push_back(folder + "\\Take " + std::to_string(serial++) + ".wav");
                MakeFile(files.back());
            }
        }
    }
    return files;
}

// A path counts as left while GetFileAttributesW still finds it, so the result is 0 only when
// every listed file is gone.
std::size_t CountLeft(const std::vector<std::string>& files) {
    return static_cast<std::size_t>(std::count_if(files.begin(), files.end(), [](const std::string& path) {
        return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    }));
}

template <typename Work>
double SecondsOf(Work&& work) {
    // steady_clock is monotonic, so a change to the wall clock mid-run cannot skew a timing.
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool RunDel(const std::string& folder) {
    // The quotes keep folder names with spaces, such as "Sesion 0", in one argument. The
    // redirection to NUL keeps del's per-file output out of the timing.
    std::wstring command = L"cmd.exe /c del /s /q \"" + Wide(folder) + L"\" > NUL";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command-line buffer, so it gets the string's mutable data.
    // If the process does not start, the round counts as wrong.
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup, &process))
        return false;
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

// The vector is taken by value so sorting leaves the caller's order alone. With three rounds this
// picks index 1, the middle value.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main() {
    wchar_t temporary[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temporary);
    std::string scratch = platform::ToUtf8(temporary);
    // GetTempPathW ends its path with a backslash, so the name is appended directly. The process
    // ID keeps concurrent runs apart.
    scratch += "barrelo-bench-" + std::to_string(::GetCurrentProcessId());
    MakeFolder(scratch);

    std::vector<double> cleanups, dels, ratios;
    bool right = true;
    for (int round = 0; round < 3; ++round) {
        const std::string project = scratch + "\\proyecto" + std::to_string(round);
        const std::string copy = scratch + "\\copia" + std::to_string(round);
        // Both trees are built before either timing starts, so building costs neither contender.
        const std::vector<std::string> found = BuildTree(project);
        const std::vector<std::string> copied = BuildTree(copy);
        StringList list;
        for (const std::string& path : found) list.Append(path);
        CleanupAccount account;
        const double cleanup = SecondsOf([&] {
            // The folder is made inside the timed work, so its setup counts toward the cleanup's
            // time.
            platform::CleanupFolder folder(project);
            account = CleanUpProject(list, {}, folder, [&](const std::string& path) { return folder.IsInUse(path); });
        });
        bool started = true;
        const double del = SecondsOf([&] { started = RunDel(copy); });
        // A round is right only if the cleanup reports all 10,000 files deleted and no file is
        // left in either tree.
        right =
            right && started && account.deletedFiles == found.size() && CountLeft(found) == 0 && CountLeft(copied) == 0;
        cleanups.push_back(cleanup);
        dels.push_back(del);
        // Ratios are kept per round. Their median can differ from the ratio of the medians: for
        // ratios 1.5, 2.5 and 1.8, it is 1.8.
        ratios.push_back(cleanup / del);
        std::printf("round %d: cleanup %.0f ms, del /s /q %.0f ms, ratio %.2f\n", round + 1, cleanup * 1e3, del * 1e3,
                    cleanup / del);
        std::fflush(stdout);
    }
    // 525 folders are 25 session folders plus 25 × 20 take folders, with the scratch and project
    // roots not counted.
    std::printf("%zu unused files in %d folders: %s\n", static_cast<std::size_t>(kSessions * kFoldersEach * kFilesEach),
                kSessions * (kFoldersEach + 1), right ? "every file deleted by both" : "WRONG");
    std::printf("median of 3 rounds: cleanup %.0f ms, del /s /q %.0f ms, ratio %.2f (target at most 2)\n",
                Median(cleanups) * 1e3, Median(dels) * 1e3, Median(ratios));
    // rmdir also removes the folders that del leaves behind.
    std::wstring remove = L"cmd.exe /c rmdir /s /q \"" + Wide(scratch) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (::CreateProcessW(nullptr, remove.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                         &process)) {
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    return right ? 0 : 1;
}
