#pragma once

#include "platform/FileIdentity.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace platform {

// Which files the other processes of the machine hold: their open descriptors (the mount and
// inode of /proc/PID/fdinfo) and their memory mappings (/proc/PID/maps), read once, with the mount
// table to tell devices; the threads that have a descriptor table of their own are read too, and
// so are those left once a process's first thread has ended. Reading these touches no file system,
// so an unresponsive network or FUSE mount cannot hang it; and it sees holders that a write lease
// misses (a descriptor opened with access mode 3, a mapping on overlayfs). It cannot see programs
// on other machines.
class HolderPicture {
public:
    // Looks at every process once; this process itself is left out.
    static HolderPicture Take();

    // True when some other process held the file open or mapped when the picture was taken.
    // `fd` is this program's own descriptor on the file, `info` its fstat.
    bool Holds(int fd, const struct stat& info) const;

    // False when processes may be missing from the picture: those of other users for an
    // unprivileged program, those that /proc hides (hidepid) or that lie outside the program's PID
    // namespace (Flatpak, a container), or one that could not be read.
    bool SeesEveryProcess() const { return seesEveryProcess_; }

private:
    void ReadProcess(int procFd, const char* pid);
    // `task` is the folder of a process or of one of its threads, under /proc.
    bool ReadDescriptors(int procFd, const std::string& task, const char* pid);
    bool ReadMappings(int procFd, const std::string& task);
    void AddOpenFile(int procFd, const std::string& task, const char* pid, const char* fd, std::uint64_t mountId,
                     std::uint64_t inode, bool& processMountsRead);

    std::unordered_map<std::uint64_t, std::uint64_t> ownMounts_; // mount id -> device, as this program sees them
    std::unordered_set<FileIdentity, FileIdentityHash> held_;
    std::unordered_set<std::uint64_t> heldOnUnknownDevice_;  // inodes whose mount could not be told
    std::unordered_set<std::uint64_t> kernelInternalMounts_; // those of pipes, sockets and the like
    std::unordered_set<std::uint64_t> mountDevices_;         // the devices that ownMounts_ names
    bool seesEveryProcess_ = false;                          // until a look at every process says otherwise
};

} // namespace platform
