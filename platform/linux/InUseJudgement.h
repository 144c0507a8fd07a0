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
bool JudgeInUse(int fd, const struct stat& info, const HolderPicture& picture, InUseMethod method,
                std::optional<WriteLease>& lease);

// Opens the file named `name` in the folder `folderFd` for the in-use test: for reading, or as a
// path where reading is denied. `how` adds the resolution rules; -1 when it cannot be opened.
int OpenForJudgement(int folderFd, const char* name, int extraFlags, unsigned long long resolve);

} // namespace platform
