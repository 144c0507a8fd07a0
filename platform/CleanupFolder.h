#pragma once

#include "platform/FileUse.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// What tells one folder from another while both exist: a folder put in the place of the searched
// one after the search (another disk mounted at the same place, a link, a copy) differs in it.
struct FolderIdentity {
    std::uint64_t volume = 0; // the mounted file system, or a volume's serial number
    std::uint64_t file = 0;   // the folder's number on it: its inode, or its file index
    bool operator==(const FolderIdentity&) const = default;
};

// The identity of the folder at `path` (links followed, as a search follows them); none when
// there is no folder there.
std::optional<FolderIdentity> IdentityOf(const std::string& path);

// The one place that deletes files. It serves one cleanup of one searched folder and looks at
// the processes of the machine once, when it is made.
//
// Every path is resolved from the searched folder downwards without following any link or
// reparse point and without entering another mount or volume, as `rm --one-file-system` would; a
// path that no longer resolves that way counts as in use and is never deleted. A file is removed
// only while the in-use test on that very file says nobody uses it, and what is removed is the
// file that was tested: if the name came to point at another file meanwhile, that file is kept.
class CleanupFolder {
public:
    explicit CleanupFolder(const std::string& searchedFolder, InUseMethod method = InUseMethod::Best);
    ~CleanupFolder();
    CleanupFolder(const CleanupFolder&) = delete;
    CleanupFolder& operator=(const CleanupFolder&) = delete;

    // The folder searched must still be the one that was there when the search started: if
    // another has taken its place, nothing is deleted and every file counts as in use.
    void RequireIdentity(const FolderIdentity& searched);

    // After a backup copy into `backupFolder`: a file is deleted only while its size and
    // modification time still equal those of its copy there, so a take that changed after it
    // was copied is kept.
    void RequireBackupCopies(const std::string& backupFolder);

    // The in-use test of IsFileInUse, for a file of the searched folder; a path that does not
    // resolve inside it counts as in use.
    bool IsInUse(const std::string& path);

    // Deletes the file at `path` for good, unless it is in use or the system refuses to delete it
    // (a read-only file, or one that another program holds without letting it be deleted). A
    // symbolic link is removed itself, never what it points to; folders and special files are
    // never deleted. True when the file was removed.
    bool Delete(const std::string& path);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
