#pragma once

#include "platform/FileUse.h"
#include "platform/linux/HolderPicture.h"
#include "platform/linux/WriteLease.h"

#include <sys/stat.h>

#include <optional>

namespace platform {

// The in-use test on a file that this program has open: for reading where it may read the file,
// else as a path only. `info` is the descriptor's fstat. A lease granted on the way is left in
// `lease`, so that a caller about to delete the file keeps everybody else out until it is done.
// On a network file system (NFS, SMB, 9p, Ceph, AFS, ...) only a granted lease, which rests on
// the server's word, clears a file: the picture sees none of the other machines' programs.
bool JudgeInUse(int fd, const struct stat& info, const HolderPicture& picture, InUseMethod method,
                std::optional<WriteLease>& lease);

// Opens the entry named `name` in the folder `folderFd` for the in-use test and puts its fstat in
// `info`. It is opened as a path first, and reopened for reading through that very descriptor
// only when it is an ordinary file: a pipe or a device put there meanwhile is never opened. Where
// reading is denied, or the entry is no ordinary file, the path descriptor is what comes back.
// `extraFlags` and `resolve` add the resolution rules; -1 when nothing can be opened.
// `ownDescriptors`, where given, is this process's /proc/self/fd folder, opened once by a caller
// that opens many files: the reopen then looks up one name instead of four.
int OpenForJudgement(int folderFd, const char* name, int extraFlags, unsigned long long resolve, struct stat& info,
                     int ownDescriptors = -1);

} // namespace platform
