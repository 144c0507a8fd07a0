#pragma once

#include <string>
#include <vector>

namespace platform {

// The roots of the machine's drives, each ending with the path separator, sorted. On a system
// without drive letters these are the mount points of its real file systems.
std::vector<std::string> DriveRoots();

// Asks the system not to show its own dialogs when a drive without a medium is read.
void SetErrorMode(unsigned mode);

} // namespace platform
