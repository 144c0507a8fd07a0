#pragma once

#include <string>

namespace platform {

// How the in-use test learns whether another process holds a file open.
enum class InUseMethod {
    Best,         // a write lease where one can be had, and always the picture of the holders
    Lease,        // a write lease only; where it cannot be had, the file counts as in use
    ProcessTable, // the picture of the holders only: the open files and mappings of every process
};

// True when the file at `path` counts as in use: another process holds it open, or it cannot be
// opened for writing (read-only, not writable by this user, access denied, not an ordinary file,
// gone). The test creates, changes, truncates and keeps open nothing, and never blocks. A link to
// a file is followed. How another process's hold is seen is the system's own:
// - Linux: held in any way (reading, writing, mapped into memory, or for no access at all).
//   Read-only means no write permission bit at all, so such a file counts as in use when the
//   program runs as root too. The file is opened for reading only: an open for writing would tell file watchers, and
//   the program that uses the file, that it changed. `method` chooses the witnesses, a write lease
//   (WriteLease) and the picture of the holders (HolderPicture); the file is in use when the lease
//   finds another descriptor open or the picture holds it. When the program can neither take a
//   lease on the file nor see every process, the file counts as in use too, and so does a file on
//   a network file system that a lease does not clear. Each call looks at every process once; a
//   cleanup asks its CleanupFolder instead, which looks once for all its files.
// - Windows: the file cannot be opened for writing while others may read and write it
//   (CreateFileW with GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING): another
//   program holds it without sharing writing, or it is read-only. A file mapped into memory, or
//   held with write sharing, passes this test; CleanupFolder::Delete refuses it all the same.
//   `method` changes nothing.
bool IsFileInUse(const std::string& path, InUseMethod method = InUseMethod::Best);

// True when `path` names an existing ordinary file (a link to one included). On Windows a hidden
// or system file does not count, as the system's file search without attributes passes it over.
bool IsOrdinaryFile(const std::string& path);

// True when something exists at `path`, a dangling link included, or may exist: only a path whose
// entry is known to be missing answers false, never one that cannot be looked at (access denied,
// a path too long to name at once).
bool PathExists(const std::string& path);

} // namespace platform
