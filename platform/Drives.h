#pragma once

#include <string>
#include <vector>

namespace platform {

// The roots of the machine's drives, each ending with the path separator, sorted. On a system
// without drive letters these are the mount points of its real file systems.
std::vector<std::string> DriveRoots();

// The root of the drive that holds `path`, ending with the path separator, as the system's own
// root of a path: on a system without drive letters, the mount point of the file system that the
// path lies on (for a path that does not exist, that of the nearest folder above it that does).
// Empty for a relative path.
std::string DriveRootOf(const std::string& path);

// Asks the system not to show its own dialogs when a drive without a medium is read.
void SetErrorMode(unsigned mode);

} // namespace platform
