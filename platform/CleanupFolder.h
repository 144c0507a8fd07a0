#pragma once

#include "platform/BackupRecord.h"
#include "platform/FileIdentity.h"
#include "platform/FileUse.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The identity of the folder at `path` (links followed, as a search follows them); none when
// there is no folder there. A folder put in the place of the searched one after the search
// (another disk mounted at the same place, a link, a copy) differs in it.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// What Delete did with a file; for a file it kept, why it stays.
enum class Removal {
    Deleted,
    InUse,       // another program holds it, or it cannot be opened for writing
    Unjudgeable, // nothing here can tell whether another program holds it (see CleanupFolder::Limit)
    NotBackedUp, // its backup copy is not known to hold what the file holds now
    Refused,     // the system refused to delete it, or could not do so without risk to another file
    Gone,        // nothing is there any more; the last value, which sizes tables by reason
};

// Why no file of a whole folder may be deleted, when that is so.
enum class FolderLimit {
    None,
    Replaced,     // another folder has taken the searched one's place since the search
    SystemFolder, // the root of the system's disk, a folder of the system, or the users' homes
    NetworkShare, // programs on other machines may hold its files, and its server does not say
    AnotherView,  // the same files are reachable through another mount that hides who holds them
};

// Why nothing may be deleted in `searchedFolder`, decided before anything is copied or deleted;
// None when its files may be judged one by one. Folders are compared by what they are, links and
// bind mounts resolved, never by how their paths are spelled: on Linux a folder's place is its file
// system's device and its path from that file system's root, on Windows its volume serial number
// and file index.
// - SystemFolder: the root of the system's disk, a folder of the system or one inside it on the
//   same file system (Linux: /usr, /etc, /var, /opt, /boot, /lib..., /proc, /sys, /dev, /run,
//   /srv, /bin, /sbin, but not /var/tmp, a scratch folder like /tmp; Windows: the Windows folder
//   but not its Temp, the program folders, ProgramData), the folder of the users' homes (/home,
//   C:\Users) and the homes in it, and the user's own home under every name it goes by (Linux:
//   $HOME, the user's entry in the password database, the home of the user behind sudo or pkexec,
//   and /root; Windows: the known-folder API's). Folders inside a home, the root of a data disk or
//   memory card, and a disk mounted inside a system folder (a card under /run/media) stay allowed.
// - NetworkShare: a network file system whose server cannot say that nobody else has a file
//   open. Linux: on NFS version 4, and on SMB unless mounted with "locallease" (whose leases are
//   this machine's own), a file may go when a lease is granted, which rests on the server's
//   delegation or oplock; on every other network file system (NFS 2 and 3, sshfs, rclone and
//   other network FUSE file systems, 9p, WebDAV, Ceph, a virtual machine's shared folders), on
//   any file system not known to live on this machine alone (a cluster file system on a shared
//   disk, such as gfs2, ocfs2 or GPFS, or a type new to this program), and in a folder that this
//   machine's own NFS server exports, lies inside or holds an export, nothing can be deleted.
//   Windows: an SMB share enforces the sharing modes of every client's opens itself, so the in-use
//   test holds there as on a local disk; a share of any other network (NFS, WebDAV) is refused.
// - AnotherView (Linux only; Windows has no such mounts): the folder is on a FUSE file system
//   that is not backed by a disk or a disk image (bindfs, fuse-overlayfs, ...), or its files are
//   also shown by another mount: it, a folder inside it or one around it is a layer of a kernel
//   overlay anywhere on the machine, the source of a FUSE mount that names its source, or a
//   folder that a FUSE daemon holds open. The merged folder of a kernel overlay is not refused:
//   the programs that use it are seen through it.
FolderLimit CleanupLimitOf(const std::string& searchedFolder);

// The one place that deletes files. It serves one cleanup of one searched folder and looks at
// the processes of the machine once, when it is made.
//
// Every path is resolved from the searched folder downwards without following any link or
// reparse point and without entering another mount or volume, as `rm --one-file-system` would; a
// path that no longer resolves that way counts as in use and is never deleted. A file is removed
// only while the in-use test on that very file says nobody uses it, and what is removed is the
// file that was tested: if the name came to point at another file meanwhile, that file is kept.
//
// On Linux a file is first moved to a private name beside it, ".NAME.barrelo-PID-N" (PID this
// process, N a running number); where that name would be too long for the file system, it is
// moved under its own name into a private folder beside it, ".barrelo-PID-N". A process killed
// between that move and the removal leaves the file there; PutBackLeftovers returns it. On file
// systems that cannot rename without replacing (ntfs-3g, exfat-fuse, fusefat), the private name
// is checked to be free before a plain rename, and a file is put back only while its own name is
// free. On Windows the file is deleted through the handle of its test and never renamed.
class CleanupFolder {
public:
    // The folder's limit is CleanupLimitOf(searchedFolder), as it is when the object is made.
    explicit CleanupFolder(const std::string& searchedFolder, InUseMethod method = InUseMethod::Best);
    ~CleanupFolder();
    CleanupFolder(const CleanupFolder&) = delete;
    CleanupFolder& operator=(const CleanupFolder&) = delete;

    // The folder searched must still be the one that was there when the search started: if
    // another has taken its place, nothing is deleted and every file counts as in use.
    void RequireIdentity(const FileIdentity& searched);

    // After a backup copy: a file is deleted only when the copy recorded it as copied faithfully,
    // it is still the file it was then, unchanged, and its copy is still in the backup with its
    // length. A take that somebody wrote to during or after its copy is kept (NotBackedUp). The
    // stamp is taken from the deletion's own open of the file, after the in-use test (on Linux
    // under its write lease), and compared with the file's own stamp at its copy, never with the
    // copy's, whose times a backup disk may round (FAT to two seconds, exFAT, NTFS).
    void RequireBackupCopies(BackupRecord copied);

    // The in-use test of IsFileInUse, for a file of the searched folder; a path that does not
    // resolve inside it counts as in use, and so does every file while the folder has a Limit. A
    // file found unused stays open (on Linux with its lease held) until the next call, so that
    // Delete of that path right after it removes the very file tested without opening it again. A
    // folder opened for one file serves the next file in it. As on the original platform, a link
    // in the file's place is followed for the test: it counts as in use when its target does (a
    // target on a share that no longer answers makes the test wait for it); Delete still removes
    // only the link.
    bool IsInUse(const std::string& path);

    // Why nothing in the searched folder may be deleted; None when files may be.
    FolderLimit Limit() const;

    // Deletes the file at `path` for good, unless it is in use or the system refuses to delete it
    // (a read-only file, or one that another program holds without letting it be deleted). A
    // symbolic link is removed itself, never what it points to; folders and special files are
    // never deleted. Says what became of the file.
    Removal Delete(const std::string& path);

    // The lengths of the files that Delete removed, added up.
    std::uint64_t BytesFreed() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// What PutBackLeftovers found of the files that a deletion killed midway left under a private name.
struct Leftovers {
    std::vector<std::string> restored; // put back: the paths they have again
    // Left under their private names, because another file has taken their own names meanwhile:
    // the private paths, which the user must look at.
    std::vector<std::string> stranded;
};

// Puts the files that an ended process left under its private names in `folder` (and, when
// `subfolders`, in the folders beneath it, without following a link or entering another mount)
// back under their own names, where those names are still free; a file that has taken such a
// name meanwhile is never replaced. The private names of running processes are left alone. On
// Windows, where Delete renames nothing, there is nothing to put back.
Leftovers PutBackLeftovers(const std::string& folder, bool subfolders);

} // namespace platform
