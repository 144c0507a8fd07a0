#pragma once

#include <string>

namespace platform {

struct CopyOutcome {
    bool complete = false;   // every file and subfolder was copied
    std::string failure;     // otherwise, what went wrong first, in Spanish, naming the path
};

// Copies every file and subfolder of `source` into `destination`, which is created where it is
// missing: same-named files are replaced, other files already there are left alone. Modification
// times and permission bits are kept; symbolic links are copied as links and never followed;
// pipes, sockets and devices are left out. A failure does not stop the copy of the other files.
CopyOutcome CopyFolder(const std::string& source, const std::string& destination);

} // namespace platform
