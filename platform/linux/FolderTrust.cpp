#include "platform/linux/FolderTrust.h"

#include "platform/Volumes.h"
#include "platform/linux/Descriptor.h"
#include "platform/linux/DirectoryStream.h"
#include "platform/linux/DriveKinds.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

namespace platform {
namespace {

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

bool IsFuse(const std::string& type) { return type == "fuse" || StartsWith(type, "fuse."); }

// The file system's options split at separators that no backslash escapes; the escapes stay.
std::vector<std::string> SplitEscaped(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            parts.back() += text.substr(i, 2);
            ++i;
        } else if (text[i] == separator) {
            parts.emplace_back();
        } else {
            parts.back() += text[i];
        }
    }
    return parts;
}

std::string WithoutEscapes(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// The value of `key` among a mount's options; none when the option is missing.
std::optional<std::string> OptionOf(const std::string& options, const std::string& key) {
    for (const std::string& option : SplitEscaped(options, ',')) {
        if (option == key) return std::string();
        if (StartsWith(option, key + "=")) return option.substr(key.size() + 1);
    }
    return std::nullopt;
}

} // namespace

MountTrust TrustOf(const MountEntry& mount, const std::function<bool(const std::string& source)>& isDiskOrImage) {
    const std::string& type = mount.type;
    // An NFS server delegates a file to one client only while no other client has it open; an
    // SMB server grants the caching that a lease needs on the same terms. A lease granted on
    // "locallease" is this machine's own, without the server.
    const auto version = OptionOf(mount.superOptions, "vers");
    if (type == "nfs4" || (type == "nfs" && version && StartsWith(*version, "4"))) return MountTrust::ServerLease;
    if (type == "cifs" || type == "smb3")
        return OptionOf(mount.superOptions, "locallease") ? MountTrust::Network : MountTrust::ServerLease;
    if (ClassifyDrive(mount, [](const std::string&) { return false; }) == DriveType::Remote) return MountTrust::Network;
    if (type == "fuseblk") return MountTrust::Local;
    if (IsFuse(type)) {
        // A daemon that shows a folder of another file system (bindfs, fuse-overlayfs, a cipher
        // folder) or something of its own: a program may hold those files without passing here.
        const bool diskBacked = StartsWith(mount.source, "/") && isDiskOrImage(mount.source);
        // The drivers of disk file systems read a disk or an image of one, whatever source they name.
        static constexpr std::string_view kDiskDrivers[] = {"fuse.fusefat", "fuse.exfat", "fuse.ntfs-3g", "fuse.ntfs",
                                                            "fuse.fuse2fs"};
        for (const std::string_view driver : kDiskDrivers)
            if (type == driver) return MountTrust::Local;
        return diskBacked ? MountTrust::Local : MountTrust::AnotherView;
    }
    // Only a file system known to live on this machine alone is judged by what this machine sees.
    // Any other (a cluster file system on a shared disk, such as gfs2 or ocfs2, StorNext, GPFS,
    // Lustre, or a type new to us) may have its files held by other machines meanwhile.
    static constexpr std::string_view kLocalTypes[] = {
        "ext2",   "ext3",    "ext4",  "xfs",   "btrfs",   "bcachefs", "f2fs",  "jfs", "reiserfs",
        "nilfs2", "zfs",     "vfat",  "msdos", "exfat",   "ntfs",     "ntfs3", "hfs", "hfsplus",
        "udf",    "iso9660", "tmpfs", "ramfs", "overlay", "squashfs", "erofs",
    };
    for (const std::string_view local : kLocalTypes)
        if (type == local) return MountTrust::Local;
    return MountTrust::Network;
}

std::vector<std::string> OverlayLayers(const MountEntry& mount) {
    std::vector<std::string> layers;
    if (mount.type != "overlay") return layers;
    for (const std::string& option : SplitEscaped(mount.superOptions, ',')) {
        const std::size_t equals = option.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = option.substr(0, equals);
        const std::string value = option.substr(equals + 1);
        // Lower layers are separated by ":", data layers after "::".
        if (key == "lowerdir") {
            for (const std::string& layer : SplitEscaped(value, ':'))
                if (!layer.empty()) layers.push_back(WithoutEscapes(layer));
        } else if (key == "upperdir" || key == "workdir" || key == "lowerdir+" || key == "datadir+") {
            layers.push_back(WithoutEscapes(value));
        }
    }
    return layers;
}

namespace {

// Where a folder lies on its file system, whatever mount shows it: the file system's device and
// the folder's path from that file system's own root. A bind mount of a folder, or the same disk
// mounted twice, gives the same place under other paths.
struct Place {
    std::string device;
    std::string path;
};

// True when `inner` is `outer` or lies inside it; both are absolute and normal.
bool Within(const std::string& inner, const std::string& outer) {
    return outer == "/" || inner == outer || (StartsWith(inner, outer) && inner[outer.size()] == '/');
}

bool Related(const Place& a, const Place& b) {
    return a.device == b.device && (Within(a.path, b.path) || Within(b.path, a.path));
}

// "." and ".." and doubled separators taken out, without asking the file system.
std::string Normal(const std::string& path) {
    std::vector<std::string> parts;
    std::istringstream in(path);
    for (std::string part; std::getline(in, part, '/');) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(part);
        }
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

std::string Join(const std::string& root, const std::string& rest) {
    if (rest.empty() || rest == "/") return root;
    return root == "/" ? rest : root + rest;
}

// `path` (absolute, normal) as a place, `mount` being the mount it lies on.
std::optional<Place> PlaceOn(const MountEntry& mount, const std::string& path) {
    if (!Within(path, mount.mountPoint)) return std::nullopt;
    const std::string rest = mount.mountPoint == "/" ? path : path.substr(mount.mountPoint.size());
    return Place{mount.device, Normal(Join(mount.root, rest))};
}

// The mount that shows `path` by the path alone: the deepest mount point above it, the later of
// two mounts on the same point. Nothing on the disk is asked.
const MountEntry* MountByPath(const std::vector<MountEntry>& table, const std::string& path) {
    const MountEntry* found = nullptr;
    for (const MountEntry& mount : table)
        if (Within(path, mount.mountPoint) && (found == nullptr || mount.mountPoint.size() >= found->mountPoint.size()))
            found = &mount;
    return found;
}

const MountEntry* MountById(const std::vector<MountEntry>& table, std::uint64_t id) {
    for (const MountEntry& mount : table)
        if (mount.id == id) return &mount;
    return nullptr;
}

// Whether a path lies on a file system that answers for itself: asking anything of a network
// share or a FUSE daemon that has stopped answering would hang the cleanup.
bool SafeToAsk(const std::vector<MountEntry>& table, const std::string& path) {
    const MountEntry* mount = MountByPath(table, path);
    return mount != nullptr && TrustOf(*mount, [](const std::string&) { return false; }) == MountTrust::Local;
}

// The place of an existing folder of this process's view, links followed.
std::optional<Place> PlaceOfFolder(const std::vector<MountEntry>& table, const std::string& path) {
    char resolved[PATH_MAX];
    struct statx info {};
    if (::realpath(path.c_str(), resolved) == nullptr ||
        ::statx(AT_FDCWD, resolved, AT_NO_AUTOMOUNT, STATX_MNT_ID, &info) != 0 || (info.stx_mask & STATX_MNT_ID) == 0)
        return std::nullopt;
    const MountEntry* mount = MountById(table, info.stx_mnt_id);
    return mount != nullptr ? PlaceOn(*mount, resolved) : std::nullopt;
}

// The place of a folder that a mount's options name, in this process's view: by its path alone
// where its file system could hang, else with its links resolved.
std::optional<Place> PlaceOfNamedFolder(const std::vector<MountEntry>& table, const std::string& path) {
    if (!StartsWith(path, "/")) return std::nullopt;
    const std::string normal = Normal(path);
    if (SafeToAsk(table, normal)) {
        if (auto place = PlaceOfFolder(table, normal)) return place;
    }
    const MountEntry* mount = MountByPath(table, normal);
    return mount != nullptr ? PlaceOn(*mount, normal) : std::nullopt;
}

bool IsDiskOrImage(const std::vector<MountEntry>& table, const std::string& source) {
    struct stat info {};
    return SafeToAsk(table, Normal(source)) && ::stat(source.c_str(), &info) == 0 &&
           (S_ISBLK(info.st_mode) || S_ISREG(info.st_mode));
}

// ---- Folders of the system -------------------------------------------------------------------

struct Identity {
    dev_t device;
    ino_t inode;
};

std::optional<Identity> IdentityOfPath(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return Identity{info.st_dev, info.st_ino};
}

bool Same(const std::optional<Identity>& a, const std::optional<Identity>& b) {
    return a && b && a->device == b->device && a->inode == b->inode;
}

// The system's folders, where nothing is a user's project: choosing one of them, or a folder in
// one of them on the same file system, deletes nothing. A disk mounted inside one of them (a card
// under /run/media, a data disk under /srv) is a file system of its own and stays allowed.
constexpr const char* kSystemFolders[] = {"/bin", "/boot", "/dev", "/etc",  "/lib", "/lib32", "/lib64", "/libx32",
                                          "/opt", "/proc", "/run", "/sbin", "/srv", "/sys",   "/usr",   "/var"};

// Scratch folders that every user may write to, as /tmp.
constexpr const char* kScratchFolders[] = {"/var/tmp"};

// The homes of the user running the cleanup, under every name it may go by: the home folder
// itself holds the desktop's and the programs' own files; the folders inside it are the user's.
std::vector<std::string> UsersHomes() {
    std::vector<std::string> homes;
    if (const char* home = std::getenv("HOME")) homes.emplace_back(home);
    std::vector<uid_t> users = {::getuid(), ::geteuid()};
    // Run through sudo or pkexec, the user at the desktop is another than root.
    for (const char* variable : {"SUDO_UID", "PKEXEC_UID"})
        if (const char* value = std::getenv(variable))
            users.push_back(static_cast<uid_t>(std::strtoul(value, nullptr, 10)));
    for (const uid_t user : users) {
        passwd entry{};
        passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr)
            homes.emplace_back(found->pw_dir);
    }
    homes.emplace_back("/root");
    return homes;
}

bool IsSystemFolder(const std::vector<MountEntry>& table, const std::string& folder) {
    const auto identity = IdentityOfPath(folder);
    if (!identity) return false;
    if (Same(identity, IdentityOfPath("/")) || Same(identity, IdentityOfPath("/home"))) return true;
    for (const std::string& home : UsersHomes())
        if (Same(identity, IdentityOfPath(home))) return true;
    // A folder right inside the folder of the homes is somebody's home.
    char resolved[PATH_MAX];
    if (::realpath(folder.c_str(), resolved) != nullptr) {
        const std::string path = resolved;
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos &&
            Same(IdentityOfPath(slash == 0 ? "/" : path.substr(0, slash)), IdentityOfPath("/home")))
            return true;
    }
    const auto place = PlaceOfFolder(table, folder);
    for (const char* scratch : kScratchFolders) {
        const auto scratchPlace = PlaceOfFolder(table, scratch);
        if (place && scratchPlace && place->device == scratchPlace->device && Within(place->path, scratchPlace->path))
            return false;
    }
    for (const char* system : kSystemFolders) {
        const auto systemIdentity = IdentityOfPath(system);
        if (Same(identity, systemIdentity)) return true;
        if (!place || !systemIdentity) continue;
        const auto systemPlace = PlaceOfFolder(table, system);
        if (systemPlace && place->device == systemPlace->device && Within(place->path, systemPlace->path)) return true;
    }
    return false;
}

// ---- Other views of the same files -----------------------------------------------------------

bool ReadWhole(const std::string& path, std::string& text) {
    std::ifstream in(path);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

std::vector<MountEntry> ParseMountInfo(const std::string& text) {
    std::vector<MountEntry> table;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (auto entry = ParseMountInfoLine(line)) table.push_back(std::move(*entry));
    return table;
}

std::uint64_t FieldOf(const std::string& fdinfo, const std::string& key, int base) {
    std::istringstream lines(fdinfo);
    for (std::string line; std::getline(lines, line);)
        if (StartsWith(line, key + ":")) return std::strtoull(line.c_str() + key.size() + 1, nullptr, base);
    return 0;
}

std::string LinkText(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    return length > 0 && static_cast<std::size_t>(length) < sizeof target
               ? std::string(target, static_cast<std::size_t>(length))
               : std::string();
}

// A FUSE daemon that does not name what it shows (fuse-overlayfs) still has to reach it: such
// daemons hold their layers open as folders. The processes that hold /dev/fuse open are the
// daemons; the folders they hold open (opened with O_DIRECTORY), and the folder they work in,
// are what they may show. Nothing is asked of those folders' file systems, which may be the very
// mounts that hang: the link texts and the fdinfo of /proc, read against the daemon's own mount
// table, give each folder's place. A folder that the daemon holds is related to the searched one
// when either lies inside the other, except the daemon's root, which holds everything. Its
// working folder counts only when it lies inside the searched folder: a daemon that has moved to
// "/" or was started from the user's home says nothing of the projects there. An unprivileged
// run sees only its own user's daemons.
bool FuseDaemonShows(const Place& searched) {
    Descriptor proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!proc.Valid()) return false;
    DirectoryStream listing(proc.Get());
    if (!listing.Valid()) return false;
    const std::string self = std::to_string(::getpid());
    bool shows = false;
    while (const dirent* entry = listing.Next()) {
        const std::string pid = entry->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
        const std::string base = "/proc/" + pid;
        DIR* fds = ::opendir((base + "/fd").c_str());
        if (fds == nullptr) continue;
        std::vector<std::pair<std::string, std::string>> links; // descriptor, target
        bool daemon = false;
        while (const dirent* fd = ::readdir(fds)) {
            if (fd->d_name[0] == '.') continue;
            std::string target = LinkText(base + "/fd/" + fd->d_name);
            if (target == "/dev/fuse") daemon = true;
            if (StartsWith(target, "/")) links.emplace_back(fd->d_name, std::move(target));
        }
        ::closedir(fds);
        if (!daemon) continue;
        std::string text;
        if (!ReadWhole(base + "/mountinfo", text)) continue;
        const std::vector<MountEntry> table = ParseMountInfo(text);
        for (const auto& [fd, target] : links) {
            std::string fdinfo;
            if (!ReadWhole(base + "/fdinfo/" + fd, fdinfo) || (FieldOf(fdinfo, "flags", 8) & O_DIRECTORY) == 0)
                continue;
            if (target == "/" || target.ends_with(" (deleted)")) continue;
            const MountEntry* mount = MountById(table, FieldOf(fdinfo, "mnt_id", 10));
            if (mount == nullptr) mount = MountByPath(table, target);
            const auto place = mount != nullptr ? PlaceOn(*mount, Normal(target)) : std::nullopt;
            if (place && Related(*place, searched)) shows = true;
        }
        const std::string workingFolder = LinkText(base + "/cwd");
        if (const MountEntry* mount = StartsWith(workingFolder, "/") ? MountByPath(table, workingFolder) : nullptr) {
            const auto place = PlaceOn(*mount, Normal(workingFolder));
            if (place && place->device == searched.device && Within(place->path, searched.path)) shows = true;
        }
        if (shows) break;
    }
    return shows;
}

// Another mount shows the files of the searched folder, or of a folder inside it or around it:
// a program that holds them there holds other inodes on another device, and neither a lease
// nor the picture of the holders links those to the files here.
bool SeenThroughAnotherMount(const std::vector<MountEntry>& table, const Place& searched) {
    for (const MountEntry& mount : table) {
        // A kernel overlay's layers. One named by a relative path (Docker's, when its paths are
        // long) lies beside a folder that the table does not show, and is not recognised.
        for (const std::string& layer : OverlayLayers(mount)) {
            const auto place = PlaceOfNamedFolder(table, layer);
            if (place && Related(*place, searched)) return true;
        }
        // A FUSE daemon that names the folder it shows, as bindfs does.
        const auto diskOrImage = [&](const std::string& source) { return IsDiskOrImage(table, source); };
        if (IsFuse(mount.type) && StartsWith(mount.source, "/") &&
            TrustOf(mount, diskOrImage) == MountTrust::AnotherView) {
            const auto place = PlaceOfNamedFolder(table, mount.source);
            if (place && Related(*place, searched)) return true;
        }
    }
    return FuseDaemonShows(searched);
}

// The folders that this machine's NFS server exports, with their octal escapes undone. Their
// files may be held by programs on other machines, which the server keeps no open state for.
std::vector<std::string> NfsExports() {
    std::vector<std::string> exported;
    std::ifstream exports("/proc/fs/nfs/exports");
    for (std::string line; std::getline(exports, line);) {
        if (line.empty() || line.front() != '/') continue;
        const std::string field = line.substr(0, line.find_first_of(" \t"));
        std::string path;
        for (std::size_t i = 0; i < field.size(); ++i) {
            const std::string digits = field.substr(i + 1, 3);
            if (field[i] == '\\' && digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                path += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                path += field[i];
            }
        }
        exported.push_back(path);
    }
    return exported;
}

bool ExportedOverNfs(const std::vector<MountEntry>& table, const Place& searched) {
    for (const std::string& exported : NfsExports()) {
        const auto place = PlaceOfNamedFolder(table, exported);
        if (place && Related(*place, searched)) return true;
    }
    return false;
}

} // namespace

FolderLimit CleanupLimitOf(const std::string& searchedFolder) {
    // A folder that cannot be reached has nothing to delete, which the cleanup finds by itself.
    if (searchedFolder.empty() || searchedFolder.front() != '/' || !IdentityOfPath(searchedFolder))
        return FolderLimit::None;
    const std::vector<MountEntry> table = ReadMountTable();
    if (IsSystemFolder(table, searchedFolder)) return FolderLimit::SystemFolder;

    const auto mount = MountHolding(searchedFolder);
    if (!mount || mount->type.empty()) return FolderLimit::AnotherView; // a mount this process cannot see
    switch (TrustOf(*mount, [&](const std::string& source) { return IsDiskOrImage(table, source); })) {
    case MountTrust::Network: return FolderLimit::NetworkShare;
    case MountTrust::AnotherView: return FolderLimit::AnotherView;
    case MountTrust::Local:
    case MountTrust::ServerLease: break;
    }
    const auto place = PlaceOfFolder(table, searchedFolder);
    if (!place) return FolderLimit::AnotherView;
    if (ExportedOverNfs(table, *place)) return FolderLimit::NetworkShare;
    return SeenThroughAnotherMount(table, *place) ? FolderLimit::AnotherView : FolderLimit::None;
}

} // namespace platform
