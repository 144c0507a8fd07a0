#include "platform/Drives.h"

#include "platform/linux/DriveKinds.h"
#include "platform/linux/MountLook.h"
#include "platform/linux/MountTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <set>

namespace platform {
namespace {

std::string WithSeparator(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// Whether the folder at `root` can be listed now. Containers mount single files over others
// (/etc/hosts and the like): such a mount holds no folder to search. An automount point that is
// not mounted is not opened, which would mount it.
bool ListsAsFolder(const std::string& root) {
    struct statx info {};
    if (::statx(AT_FDCWD, root.c_str(), AT_NO_AUTOMOUNT, STATX_TYPE, &info) != 0 || !S_ISDIR(info.stx_mode) ||
        (info.stx_attributes & STATX_ATTR_AUTOMOUNT) != 0)
        return false;
    // The attributes may come from what the kernel keeps of an earlier answer; a listing is asked
    // of the file system itself, as the walk will ask it.
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* folder = ::fdopendir(fd);
    if (folder == nullptr) {
        ::close(fd);
        return false;
    }
    const bool listed = ::readdir(folder) != nullptr;
    ::closedir(folder);
    return listed;
}

} // namespace

std::vector<std::string> DriveRoots() {
    // From the mount table alone: a drive is looked at only when someone asks about it.
    std::set<std::string> roots;
    for (const MountEntry& mount : ReadMountTable())
        if (IsDrive(mount)) roots.insert(WithSeparator(mount.mountPoint));
    if (roots.empty()) roots.insert("/");
    return {roots.begin(), roots.end()};
}

std::vector<bool> DrivesAnswering(const std::vector<std::string>& roots) {
    // All are asked at once, so that the drives that do not answer cost one wait together.
    std::vector<std::shared_ptr<bool>> answers;
    std::vector<std::unique_ptr<MountLook>> looks;
    for (const std::string& root : roots) {
        auto answer = answers.emplace_back(std::make_shared<bool>(false));
        looks.push_back(std::make_unique<MountLook>(root, [root, answer] { *answer = ListsAsFolder(root); }));
    }
    const auto deadline = std::chrono::steady_clock::now() + kMountAnswerTime;
    std::vector<bool> answering;
    for (std::size_t i = 0; i < roots.size(); ++i) answering.push_back(looks[i]->Ended(deadline) && *answers[i]);
    return answering;
}

std::string DriveRootOf(const std::string& path) {
    if (path.empty() || path.front() != '/') return {};
    struct Holding {
        bool found = false;
        bool idKnown = false;
        std::uint64_t id = 0;
    };
    // A path that does not exist (yet) lies on the drive of the nearest folder above it that does.
    const auto holding = AnswerWithinBound<Holding>(path, [path] {
        Holding holding;
        for (std::string existing = path;;) {
            struct statx info {};
            if (::statx(AT_FDCWD, existing.c_str(), AT_NO_AUTOMOUNT, STATX_MNT_ID, &info) == 0) {
                holding = {true, (info.stx_mask & STATX_MNT_ID) != 0, info.stx_mnt_id};
                return holding;
            }
            if (existing == "/") return holding;
            while (existing.size() > 1 && existing.back() == '/') existing.pop_back();
            const auto separator = existing.rfind('/');
            existing.erase(separator == 0 ? 1 : separator);
        }
    });
    const std::vector<MountEntry> table = ReadMountTable();
    // A mount that does not answer is found by the path's text.
    if (!holding) {
        const auto mount = MountByPathText(path, table);
        return mount ? WithSeparator(mount->mountPoint) : "/";
    }
    if (holding->found && holding->idKnown) {
        for (const MountEntry& mount : table)
            if (mount.id == holding->id && !mount.mountPoint.empty()) return WithSeparator(mount.mountPoint);
    }
    // Reachable, yet on a mount that this process cannot see: the root is all that is sure.
    return "/";
}

void SetErrorMode(unsigned) {
    // A drive without a medium fails quietly here anyway: there is no system dialog to suppress.
}

} // namespace platform
