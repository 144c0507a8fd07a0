#pragma once

#include "platform/linux/MountTable.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// How long a look at a mount may take. A mount that has not answered by then (a network share
// that no longer answers, a FUSE daemon that is stopped or hangs) counts as not ready, as a drive
// without a medium does on Windows. A mount that answers at all answers within milliseconds.
inline constexpr std::chrono::milliseconds kMountAnswerTime{2000};

struct PendingLook;

// One look at a path, made on a helper thread of its own so that the caller waits for it no
// longer than it chooses to. A look whose mount never answers is abandoned, its thread left
// waiting in the kernel: it holds nothing but its own copy of what it was given and the block
// where it puts its answer, which it shares with the caller, so the program needs nothing it holds
// and may end meanwhile (the end of the process ends such a wait too). It blocks every signal, so
// that none meant for the program waits on it. While a look at a path is still unanswered, another
// look at the same path starts no second thread and has no answer: a mount that does not answer
// gathers one waiting thread per path asked about, not one per question.
class MountLook {
public:
    // Starts `look` on its thread; it must touch nothing but the system and what it captured by copy.
    MountLook(const std::string& path, std::function<void()> look);
    ~MountLook();
    MountLook(const MountLook&) = delete;
    MountLook& operator=(const MountLook&) = delete;

    // True when the look has ended by `deadline`; what it put aside may then be read.
    bool Ended(std::chrono::steady_clock::time_point deadline);

private:
    std::shared_ptr<PendingLook> pending_;
};

// Runs `look` at `path` within kMountAnswerTime; none when the mount has not answered by then.
template <class Answer>
std::optional<Answer> AnswerWithinBound(const std::string& path, std::function<Answer()> look) {
    auto answer = std::make_shared<std::optional<Answer>>();
    MountLook running(path, [answer, look = std::move(look)] { *answer = look(); });
    if (!running.Ended(std::chrono::steady_clock::now() + kMountAnswerTime)) return std::nullopt;
    return std::move(*answer);
}

// The row of the mount on which `path` lies by its text alone: the mount whose mount point is the
// longest that begins the path (a later mount over the same point hiding the earlier). Nothing on
// the way is touched, so a link on the way is not followed. None for a relative path.
std::optional<MountEntry> MountByPathText(const std::string& path, const std::vector<MountEntry>& table);

} // namespace platform

namespace platform {

// What one look at a path tells of the mount that it lies on (links followed, an automount point
// looked at and never triggered), and of its volume when asked.
struct PathLook {
    bool reached = false;      // something is at the path
    bool mountIdKnown = false; // the system told the mount's id
    std::uint64_t mountId = 0;
    std::string device; // "major:minor" of the file system that holds the path
    bool spaceKnown = false;
    std::uint64_t fileSystemId = 0; // the kernel's id for the file system
    std::uint64_t blockSize = 0, blocks = 0, blocksFree = 0, blocksAvailable = 0;
};

// Looks at `path` within kMountAnswerTime (its volume's figures too with `withSpace`); none when
// its mount has not answered by then.
std::optional<PathLook> LookAtPath(const std::string& path, bool withSpace);

// The row of the mount that a look found, as MountHolding gives it: a mount that this process's
// table does not show gets a row with an empty type. None when nothing was at the path.
std::optional<MountEntry> MountOfLook(const PathLook& look);

} // namespace platform
