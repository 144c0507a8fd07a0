#pragma once

#include <string>
#include <vector>

namespace platform {

// The roots of the machine's drives, each ending with the path separator, sorted. On a system
// without drive letters these are the mount points of its real file systems, read from the
// mount table alone: no drive is touched.
std::vector<std::string> DriveRoots();

// For each of the drives at `roots`, whether its folder can be read now. All are asked at once,
// and a drive that has not answered within a short time (a network share that no longer answers,
// a file system in user space whose program hangs) counts as not ready, as a drive without a
// medium does; a root that is no folder is not ready either.
std::vector<bool> DrivesAnswering(const std::vector<std::string>& roots);

// The root of the drive that holds `path`, as the system's own root of a path. Where drives are
// letters it is the path's own root, as the shell strips a path to its root (PathRoot), whether
// or not the path exists: "C:\", "\\server\share", "C:" for a path from drive C's current
// folder ("C:take.wav"). Without drive letters it is the mount point of the file system that the
// path lies on, ending with the path separator (for a path that does not exist, that of the
// nearest folder above it that does). Empty for a relative path. (A drive text that a caller
// gives is turned into a root by RootOfDriveText instead.)
std::string DriveRootOf(const std::string& path);

// Asks the system not to show its own dialogs when a drive without a medium is read.
void SetErrorMode(unsigned mode);

} // namespace platform
