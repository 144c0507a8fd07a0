#pragma once

#include <string>

namespace platform {

// How the in-use test learns whether another process holds a file open.
enum class InUseMethod {
    Best,         // a write lease where one can be had, and always the picture of the holders
    Lease,        // a write lease only; where it cannot be had, the file counts as in use
    ProcessTable, // the picture of the holders only: the open files and mappings of every process
};

// True when the file at `path` counts as in use: another process holds it open in any way
// (reading, writing, mapped into memory, or for no access at all), or it cannot be opened for
// writing (no write permission bit, even for root; not writable by this user; not an ordinary
// file; gone). When the program can neither take a lease on the file nor see every process, the
// file counts as in use too. The test creates, changes, truncates and keeps open nothing, never
// blocks, and never opens the file for writing. Each call looks at every process once; a cleanup
// asks its CleanupFolder instead, which looks once for all its files.
bool IsFileInUse(const std::string& path, InUseMethod method = InUseMethod::Best);

// True when `path` names an existing ordinary file (a link to one included).
bool IsOrdinaryFile(const std::string& path);

// True when something exists at `path`, a dangling link included.
bool PathExists(const std::string& path);

} // namespace platform
