#pragma once

#include "platform/BackupRecord.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

struct CopyOutcome {
    bool complete = false;   // every file and subfolder was copied and is on the disk
    std::string failure;     // otherwise, what went wrong first, in Spanish, naming the path
    BackupRecord copied;     // the files whose copy holds what they held while they were copied
};

// How far a copy has come. The totals are counted before the first file is copied; a file that
// appears during the copy can take the figures past them.
struct CopyProgress {
    std::uint64_t filesDone = 0;  // files copied, or given up with a failure
    std::uint64_t filesTotal = 0;
    std::uint64_t bytesDone = 0;  // of the files' lengths, holes included
    std::uint64_t bytesTotal = 0;
};

// Called on the copying thread: once the totals are known and the backup folder is there, then
// after each file and during a long file, often enough to show a live figure a few times a second.
using CopyProgressReport = std::function<void(const CopyProgress&)>;

// Copies every file and subfolder of `source` into `destination`, which is created where it is
// missing: same-named files are replaced, other files already there are left alone.
//
// A file that no longer exists when its turn comes (a temporary file that its program removed)
// has nothing left to protect: it is passed over, neither copied nor a failure. A file that
// cannot be read fails the copy.
//
// A file is recorded in the outcome's `copied` only when nobody could write to it while it was
// copied and it was the same file, unchanged, before and after: on Linux under a read lease, on
// Windows opened without sharing writing. A file that somebody holds or opens for writing
// meanwhile, or where the system offers no such guard, is copied all the same but not recorded.
//
// A file already in the backup is never written into: its replacement is written under a new
// name beside it and then takes its name, so an old backup file stays whole until the new one
// is, and a backup file that is the project's own file under another name (a hard link) is left
// alone and fails the copy. The permissions of a backup file do not matter, only its folder's.
// Modification times and permission bits are kept; symbolic links are copied as links and never
// followed; pipes, sockets and devices are left out; holes stay holes. A failure does not stop
// the copy of the other files. The copy is on the disk when it reports itself complete. The
// owner keeps every right on the backup's folders, so that the next backup can write in them.
// However deep the tree, the copy holds only a few files open at a time.
CopyOutcome CopyFolder(const std::string& source, const std::string& destination,
                       const CopyProgressReport& report = {});

} // namespace platform
