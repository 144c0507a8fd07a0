#pragma once

#include "platform/BackupRecord.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace platform {

// The room that a copy needs on the backup's disk, and the room that the disk has free, in bytes.
struct BackupRoom {
    std::uint64_t needed = 0;
    std::uint64_t available = 0;
};

// What went wrong first in a copy, for the windows to tell the user in their words.
enum class CopyProblem {
    None,
    NoProjectFolder,     // no folder to copy was named
    BackupInsideProject, // the backup's folder would lie inside the project's
    MovedDuringCopy,     // a folder of the project moved elsewhere during the copy
    ChangedDuringCopy,   // a file shrank or changed its kind during its copy
    SameFileAsProject,   // a backup file is the project's own under another name (a hard link)
    ProjectFolder,       // a backup folder is one of the project's (a bind mount, a junction)
    LinkNotCopied,       // a folder link that could not be made again
    NoSpace,
    TooBig, // a file larger than the backup's disk takes
    AccessDenied,
    ReadOnlyDisk,
    NotFound,
    NotAFolder,
    FolderInTheWay, // a folder where a file is to go
    DiskError,
    PathTooLong,
    IsLink,
    TooManyOpen,
    InUse,  // another program holds it without letting it be read
    System, // any other failure of the system: systemError tells which
};

struct CopyFailure {
    CopyProblem problem = CopyProblem::None;
    std::string path;     // the file or folder that it concerns
    long systemError = 0; // the system's own error number, where the system gave one
    bool Failed() const { return problem != CopyProblem::None; }
};

struct CopyOutcome {
    bool complete = false;                 // every file and subfolder was copied and is on the disk
    bool stopped = false;                  // stopped when asked, before its end
    std::optional<BackupRoom> shortOfRoom; // not begun: the copy would not fit on the backup's disk
    CopyFailure failure;                   // otherwise, what went wrong first
    BackupRecord copied;                   // the files whose copy holds what they held while they were copied
    // Of the files and links that an incomplete copy wrote under names new to the backup, those
    // that could not be removed again.
    std::uint64_t leftInBackup = 0;
};

// How far a copy has come. The totals are counted before the first file is copied; a file that
// appears during the copy can take the figures past them.
struct CopyProgress {
    std::uint64_t filesDone = 0; // files copied, or given up with a failure
    std::uint64_t filesTotal = 0;
    std::uint64_t bytesDone = 0; // of the files' lengths, holes included
    std::uint64_t bytesTotal = 0;
};

// Called on the copying thread: once the totals are known and the backup folder is there, then
// after each file and during a long file, often enough to show a live figure a few times a second.
using CopyProgressReport = std::function<void(const CopyProgress&)>;

// Copies every file and subfolder of `source` into `destination`, which is created where it is
// missing: same-named files are replaced, other files already there are left alone.
//
// Before the first file, the files and bytes to copy are counted, and the room that the copy
// needs is weighed against the room free to the user on the backup's disk: the files' allocated
// bytes in that disk's blocks (a sparse file's whole length where the disk may not keep holes),
// less what same-named files in the backup already hold and free when replaced, plus room for the
// largest of those to be replaced beside itself, and nothing for the files of the backup's own
// disk where it shares the copies' blocks with them. A copy that would not fit does not begin, and
// the outcome gives both figures.
//
// A stop asked for through `stop` takes effect once the file being copied is done. A copy that
// stops or fails removes what it wrote under names new to the backup, files, links and the folders
// that it made; a file that was in the backup before it began stays, replaced or not.
//
// A file that no longer exists when its turn comes (a temporary file that its program removed)
// has nothing left to protect: it is passed over, neither copied nor a failure. A file that
// cannot be read fails the copy.
//
// A file is recorded in the outcome's `copied` only when nobody could write to it while it was
// copied and it was the same file, unchanged, before and after: on Linux under a read lease, on
// Windows opened sharing reading only. A file that somebody holds or opens for writing, or maps
// writable, meanwhile, or where the system offers no such guard (another user's file without
// root, a file system without leases), is copied all the same but not recorded.
//
// A file already in the backup is never written into: its replacement is written under a new
// name beside it and then takes its name, so an old backup file stays whole until the new one
// is, and a failed copy leaves no such file behind. In a folder that the copy has just made there
// is no old file: each file is created under its own name, only where no file has that name, and
// removed again if its copy fails. A backup file that is the project's own file under another
// name (a hard link), and a backup folder that is one of the project's (a bind mount), are left
// alone and fail the copy. The permissions of a backup file do not matter, only its folder's.
// Modification times and permission bits are kept; symbolic links are copied as links and never
// followed; pipes, sockets and devices are left out; holes stay holes. A failure does not stop
// the copy of the other files. The copy is on the disk when it reports itself complete. The
// owner keeps every right on the backup's folders, so that the next backup can write in them.
// However deep the tree, the copy holds only a few files open at a time.
CopyOutcome CopyFolder(const std::string& source, const std::string& destination, const CopyProgressReport& report = {},
                       std::stop_token stop = {});

} // namespace platform
