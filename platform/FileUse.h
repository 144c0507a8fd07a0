#pragma once

#include <string>

namespace platform {

// How the in-use test learns whether another process holds a file open.
enum class InUseMethod {
    Best,         // a lease where the file system grants one, else the process table
    Lease,        // a write lease only; where it cannot be had, the file counts as in use
    ProcessTable, // the open files and mappings of the processes the program may look at
};

// True when the file at `path` counts as in use: another process holds it open in any way
// (reading, writing or mapped into memory), or it cannot be opened for writing (no write
// permission bit, even for root; access denied; not an ordinary file; gone). The test creates,
// changes, truncates and keeps open nothing, never blocks, and never opens the file for writing.
bool IsFileInUse(const std::string& path, InUseMethod method = InUseMethod::Best);

// True when `path` names an existing ordinary file (a link to one included).
bool IsOrdinaryFile(const std::string& path);

// True when something exists at `path`, a dangling link included.
bool PathExists(const std::string& path);

// Deletes a file for good. As on Windows, a file that another process holds open is not
// deleted; a symbolic link is removed itself, never what it points to; folders and special
// files are never deleted. False when the file is still there afterwards.
bool DeleteFile(const std::string& path);

} // namespace platform
