#pragma once

#include "platform/UserInterface.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace bench {

// A user interface with nobody in front of it: nothing to pump, nothing to show.
class SilentUserInterface final : public platform::UserInterface {
public:
    void ShowMessage(const std::string&, platform::MessageIcon, const std::optional<std::string>&) override {}
    std::string ChooseFolder(platform::WindowHandle, const std::string&, const std::string&) override { return {}; }
    void SetMousePointer(platform::WindowHandle, platform::MousePointer) override {}
    void PumpMessages() override {}
};

// Runs a program to its end, its standard output gathered line by line; returns its exit code.
int RunProgram(const std::vector<std::string>& arguments, std::vector<std::string>* outputLines);

// The fastest of `rounds` timings of `work`, in seconds.
template <typename Work>
double FastestOf(int rounds, Work&& work) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

struct TreeShape {
    int folders = 0;
    int files = 0;
};

// Builds a project tree of `sessions` session folders of 49 take folders each (2,500 folders for
// 50 sessions) under `root`, each folder holding one file per name pattern, "%d" replaced by a
// running number.
TreeShape BuildProjectTree(const std::string& root, const std::vector<std::string>& namePatterns, int sessions = 50);

// Writes every file out and drops the page cache, so that the next reads come from the disk. It
// needs root; false, with the reason, where the system refuses.
bool DropPageCache(std::string& why);

// Writes the deletions out and lets the page cache go, so that the inodes they freed may be taken
// again at once. On ext4 without a journal a new file steps over every inode freed in the last
// minute (six while the freeing is not yet written out) whose table block is still cached: a tree
// written right after another was deleted took minutes instead of seconds. It needs root; where
// the system refuses, the next tree is written slowly, and that alone.
void LetDeletionsSettle();

// The middle value of a few timings.
double Median(std::vector<double> values);

// A fresh folder for a benchmark's tree, removed at the end.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace bench
