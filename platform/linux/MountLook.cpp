/*
 * Runs a look at a path on a detached thread of its own and lets the caller wait for it only until
 * a deadline. A process-wide set of paths with a look still under way ensures that a mount that
 * never answers holds at most one waiting thread per path. The caller and the thread share a
 * PendingLook, in which the thread marks itself done once it has taken its path out of that set.
 * LookAtPath gathers statx and statvfs figures through this bound, and MountOfLook and
 * MountByPathText turn a look, or a path's text alone, into a mount table row.
 */
#include "platform/linux/MountLook.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace platform {

// Held by shared_ptr by both the caller and the thread, so whichever of them ends last frees it.
struct PendingLook {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false; // false also when no thread was started: then there is no answer
};

namespace {

// The paths with a look still unanswered. Made once and never destroyed: a thread that comes back
// from the kernel while the program ends still finds it.
struct UnansweredPaths {
    std::mutex mutex;
    std::set<std::string> paths;
};

// Deliberately leaked, so no static destructor runs on it at exit while an abandoned thread may
// still lock it.
UnansweredPaths& Unanswered() {
    static UnansweredPaths* const paths = new UnansweredPaths;
    return *paths;
}

// Blocks every signal on the calling thread for as long as it lives, so that a thread started
// meanwhile inherits the full mask from its first instruction.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t all;
        ::sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &saved_);
    }
    ~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t saved_{};
};

// Root begins every absolute path. Otherwise the match must end at a separator: "/mnt" matches
// "/mnt" and "/mnt/a" but not "/mnta".
bool IsPrefixPath(const std::string& mountPoint, const std::string& path) {
    if (mountPoint == "/") return true;
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

} // namespace

MountLook::MountLook(const std::string& path, std::function<void()> look) {
    UnansweredPaths& unanswered = Unanswered();
    {
        const std::lock_guard lock(unanswered.mutex);
        // A path already being looked at returns here with pending_ left empty, so Ended gives
        // false: no answer, and no second thread.
        if (!unanswered.paths.insert(path).second) return;
    }
    auto pending = std::make_shared<PendingLook>();
    try {
        // The mask is full only while the thread is created; it is restored when `blocked` leaves
        // this scope.
        const SignalsBlocked blocked;
        std::thread([pending, path, look = std::move(look)] {
            look();
            {
                UnansweredPaths& paths = Unanswered();
                const std::lock_guard lock(paths.mutex);
                // The path leaves the set before done is set, so once the caller sees done, a new
                // look at the path may start a thread.
                paths.paths.erase(path);
            }
            const std::lock_guard lock(pending->mutex);
            pending->done = true;
            pending->ended.notify_all();
        }).detach();
        // Set only after the thread has started; if std::thread throws, pending_ stays empty.
        pending_ = std::move(pending);
    } catch (...) {
        // No thread to look with: the mount is not looked at, and has no answer.
        const std::lock_guard lock(unanswered.mutex);
        unanswered.paths.erase(path);
    }
}

MountLook::~MountLook() = default;

bool MountLook::Ended(std::chrono::steady_clock::time_point deadline) {
    if (!pending_) return false;
    std::unique_lock lock(pending_->mutex);
    // With a predicate, wait_until gives the predicate's value at the deadline: true only when
    // done was set in time.
    return pending_->ended.wait_until(lock, deadline, [&] { return pending_->done; });
}

std::optional<MountEntry> MountByPathText(const std::string& path, const std::vector<MountEntry>& table) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    const MountEntry* best = nullptr;
    std::size_t bestLength = 0;
    for (const MountEntry& mount : table) {
        std::string point = mount.mountPoint;
        while (point.size() > 1 && point.back() == '/') point.pop_back();
        if (!IsPrefixPath(point, path)) continue;
        // The tie goes to the later row (>=), since a later mount over the same point hides the
        // earlier one.
        if (best == nullptr || point.size() >= bestLength) {
            best = &mount;
            bestLength = point.size();
        }
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

std::optional<PathLook> LookAtPath(const std::string& path, bool withSpace) {
    return AnswerWithinBound<PathLook>(path, [path, withSpace] {
        PathLook look;
        struct statx info {};
        if (::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_MNT_ID, &info) == 0) {
            look.reached = true;
            // The mount id counts only if the kernel reports it in stx_mask.
            look.mountIdKnown = (info.stx_mask & STATX_MNT_ID) != 0;
            look.mountId = info.stx_mnt_id;
            look.device = std::to_string(info.stx_dev_major) + ":" + std::to_string(info.stx_dev_minor);
        }
        struct statvfs volume {};
        if (withSpace && ::statvfs(path.c_str(), &volume) == 0) {
            look.spaceKnown = true;
            look.fileSystemId = volume.f_fsid;
            // f_blocks is counted in units of f_frsize; f_bsize stands in when f_frsize is zero.
            look.blockSize = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
            look.blocks = volume.f_blocks;
            look.blocksFree = volume.f_bfree;
            look.blocksAvailable = volume.f_bavail;
        }
        return look;
    });
}

std::optional<MountEntry> MountOfLook(const PathLook& look) {
    if (!look.reached) return std::nullopt;
    if (look.mountIdKnown) {
        // The table is read afresh, and the first row with the same id wins.
        for (MountEntry& entry : ReadMountTable())
            if (entry.id == look.mountId) return std::move(entry);
    }
    MountEntry unseen;
    unseen.device = look.device;
    return unseen;
}

} // namespace platform
