#include "platform/linux/HolderPicture.h"

#include "platform/linux/Descriptor.h"
#include "platform/linux/DirectoryStream.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/kcmp.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {
namespace {

// Reads a whole file of /proc; false when it cannot be opened. `gone` tells a process that has
// ended (or a descriptor closed) meanwhile from one that may not be looked at.
bool ReadProcFile(int dirFd, const char* name, std::string& text, bool& gone, std::size_t limit = SIZE_MAX) {
    text.clear();
    gone = false;
    Descriptor fd(::openat(dirFd, name, O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        gone = errno == ENOENT || errno == ESRCH;
        return false;
    }
    char buffer[16384];
    while (text.size() < limit) {
        const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            gone = errno == ESRCH || errno == ENOENT;
            return false;
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

template <typename Number>
bool ParseNumber(std::string_view& text, Number& value, int base = 10) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc()) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

// The value of a "key:\tvalue" line of a descriptor's fdinfo.
bool FieldOf(std::string_view text, std::string_view key, std::uint64_t& value) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        if (line.substr(0, key.size()) == key && line.size() > key.size() && line[key.size()] == ':') {
            line.remove_prefix(key.size() + 1);
            while (!line.empty() && (line.front() == '\t' || line.front() == ' ')) line.remove_prefix(1);
            return ParseNumber(line, value);
        }
        at = end + 1;
    }
    return false;
}

// Fills mount id -> device from a mountinfo text: "id parent major:minor root point options ...".
// Also tells whether /proc hides other users' processes there.
void ParseMountInfo(std::string_view text, std::unordered_map<std::uint64_t, std::uint64_t>& mounts,
                    bool* procHidesProcesses) {
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));

        std::uint64_t id = 0, parent = 0;
        unsigned major = 0, minor = 0;
        if (!ParseNumber(line, id) || line.empty()) continue;
        line.remove_prefix(1);
        if (!ParseNumber(line, parent) || line.empty()) continue;
        line.remove_prefix(1);
        if (!ParseNumber(line, major) || line.empty() || line.front() != ':') continue;
        line.remove_prefix(1);
        if (!ParseNumber(line, minor)) continue;
        mounts[id] = makedev(major, minor);

        if (procHidesProcesses != nullptr) {
            const std::size_t separator = line.find(" - proc ");
            if (separator == std::string_view::npos) continue;
            const std::string_view options = line.substr(separator);
            const std::size_t hidepid = options.find("hidepid=");
            if (hidepid == std::string_view::npos) continue;
            const std::string_view value =
                options.substr(hidepid + 8, options.find_first_of(", \n", hidepid) - hidepid - 8);
            if (value != "0" && value != "off") *procHidesProcesses = true;
        }
    }
}

// The inode numbers the kernel gives its first PID and user namespaces.
constexpr ino_t kInitialPidNamespace = 0xEFFFFFFC;
constexpr ino_t kInitialUserNamespace = 0xEFFFFFFD;

bool InInitialNamespace(int procFd, const char* kind, ino_t initial) {
    struct stat info {};
    return ::fstatat(procFd, (std::string("self/ns/") + kind).c_str(), &info, 0) == 0 && info.st_ino == initial;
}

// 0 when the two threads share what `kind` names (their descriptors, their memory).
long Compare(pid_t a, pid_t b, int kind) { return ::syscall(SYS_kcmp, a, b, kind, 0, 0); }

} // namespace

HolderPicture HolderPicture::Take() {
    HolderPicture picture;
    picture.seesEveryProcess_ = true;
    Descriptor proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string text;
    bool gone = false;
    bool procHidesProcesses = false;
    if (!proc.Valid() || !ReadProcFile(proc.Get(), "self/mountinfo", text, gone)) {
        picture.seesEveryProcess_ = false;
        return picture;
    }
    ParseMountInfo(text, picture.ownMounts_, &procHidesProcesses);
    // Inside a sandbox (Flatpak, a container) /proc shows the sandbox's processes only.
    if (!InInitialNamespace(proc.Get(), "pid", kInitialPidNamespace)) picture.seesEveryProcess_ = false;
    // Root sees through hidepid; anybody else, root of a user namespace included, may be shown
    // only their own processes.
    if (procHidesProcesses && !(::geteuid() == 0 && InInitialNamespace(proc.Get(), "user", kInitialUserNamespace)))
        picture.seesEveryProcess_ = false;

    DirectoryStream listing(proc.Get());
    if (!listing.Valid()) {
        picture.seesEveryProcess_ = false;
        return picture;
    }
    const std::string self = std::to_string(::getpid());
    while (const dirent* entry = listing.Next()) {
        const std::string_view pid = entry->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string_view::npos || pid == self) continue;
        picture.ReadProcess(proc.Get(), entry->d_name);
    }
    for (const auto& [id, device] : picture.ownMounts_) picture.mountDevices_.insert(device);
    return picture;
}

void HolderPicture::ReadProcess(int procFd, const char* pid) {
    bool complete = ReadDescriptors(procFd, pid, pid) && ReadMappings(procFd, pid);
    // A thread may have a descriptor table of its own, and once the first thread has ended the
    // process's own entries are empty while the others still hold their files.
    const std::string tasks = std::string(pid) + "/task";
    Descriptor taskFolder(::openat(procFd, tasks.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!taskFolder.Valid()) {
        if (seesEveryProcess_ && errno != ENOENT && errno != ESRCH) seesEveryProcess_ = false;
        return;
    }
    DirectoryStream listing(taskFolder.Get());
    if (!listing.Valid()) {
        seesEveryProcess_ = false;
        return;
    }
    const pid_t process = static_cast<pid_t>(std::atol(pid));
    while (const dirent* entry = listing.Next()) {
        if (entry->d_name[0] == '.' || std::string_view(entry->d_name) == pid) continue;
        const pid_t thread = static_cast<pid_t>(std::atol(entry->d_name));
        const std::string folder = tasks + "/" + entry->d_name;
        if (Compare(process, thread, KCMP_FILES) != 0) complete = ReadDescriptors(procFd, folder, pid) && complete;
        if (Compare(process, thread, KCMP_VM) != 0) complete = ReadMappings(procFd, folder) && complete;
    }
    if (!complete) seesEveryProcess_ = false;
}

bool HolderPicture::ReadDescriptors(int procFd, const std::string& task, const char* pid) {
    const std::string folder = task + "/fdinfo";
    Descriptor fdinfo(::openat(procFd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fdinfo.Valid()) return errno == ENOENT || errno == ESRCH;
    DirectoryStream listing(fdinfo.Get());
    if (!listing.Valid()) return false;
    bool complete = true;
    bool processMountsRead = false;
    std::string text;
    while (const dirent* entry = listing.Next()) {
        if (entry->d_name[0] == '.') continue;
        bool gone = false;
        // The fields wanted come first: "pos", "flags", "mnt_id", "ino".
        if (!ReadProcFile(fdinfo.Get(), entry->d_name, text, gone, 512)) {
            complete = complete && gone;
            continue;
        }
        std::uint64_t mountId = 0, inode = 0;
        if (!FieldOf(text, "mnt_id", mountId) || !FieldOf(text, "ino", inode)) {
            complete = false; // a kernel that does not tell the inode here
            continue;
        }
        AddOpenFile(procFd, task, pid, entry->d_name, mountId, inode, processMountsRead);
    }
    return complete;
}

void HolderPicture::AddOpenFile(int procFd, const std::string& task, const char* pid, const char* fd,
                                std::uint64_t mountId, std::uint64_t inode, bool& processMountsRead) {
    if (kernelInternalMounts_.count(mountId) != 0) return;
    auto mount = ownMounts_.find(mountId);
    if (mount == ownMounts_.end() && !processMountsRead) {
        // A process in another mount namespace: its own table names the mount.
        processMountsRead = true;
        std::string text;
        bool gone = false;
        if (ReadProcFile(procFd, (std::string(pid) + "/mountinfo").c_str(), text, gone))
            ParseMountInfo(text, ownMounts_, nullptr);
        mount = ownMounts_.find(mountId);
    }
    if (mount != ownMounts_.end()) {
        held_.insert({mount->second, inode});
        return;
    }
    // Pipes, sockets and the like live on mounts that no table lists; their link text says so
    // without touching any file system. Anything else unnamed (a mount detached since the file
    // was opened) may hold a project file: its inode alone is enough to keep such a file.
    char target[64];
    const ssize_t length = ::readlinkat(procFd, (task + "/fd/" + fd).c_str(), target, sizeof target - 1);
    const std::string_view link(target, length > 0 ? static_cast<std::size_t>(length) : 0);
    for (std::string_view internal : {"pipe:", "socket:", "anon_inode:"}) {
        if (link.substr(0, internal.size()) == internal) {
            kernelInternalMounts_.insert(mountId);
            return;
        }
    }
    heldOnUnknownDevice_.insert(inode);
}

bool HolderPicture::ReadMappings(int procFd, const std::string& task) {
    std::string text;
    bool gone = false;
    if (!ReadProcFile(procFd, (task + "/maps").c_str(), text, gone)) return gone;
    // "start-end perms offset major:minor inode path"
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        for (int field = 0; field < 3; ++field) {
            const std::size_t space = line.find(' ');
            line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
        }
        unsigned major = 0, minor = 0;
        std::uint64_t inode = 0;
        if (!ParseNumber(line, major, 16) || line.empty() || line.front() != ':') continue;
        line.remove_prefix(1);
        if (!ParseNumber(line, minor, 16) || line.empty()) continue;
        line.remove_prefix(1);
        if (!ParseNumber(line, inode) || inode == 0) continue;
        held_.insert({makedev(major, minor), inode});
    }
    return true;
}

bool HolderPicture::Holds(int fd, const struct stat& info) const {
    const std::uint64_t inode = info.st_ino;
    if (held_.count({info.st_dev, inode}) != 0 || heldOnUnknownDevice_.count(inode) != 0) return true;
    // Some file systems (btrfs subvolumes) give files a device of their own that differs from
    // their mount's; the picture may know either. A file whose device is a mount's own was
    // looked up by it already, which spares the cleanup one call per file.
    if (mountDevices_.count(info.st_dev) != 0) return false;
    struct statx mount {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &mount) != 0 || (mount.stx_mask & STATX_MNT_ID) == 0) return false;
    const auto device = ownMounts_.find(mount.stx_mnt_id);
    return device != ownMounts_.end() && held_.count({device->second, inode}) != 0;
}

} // namespace platform
