/*
 * Answers three questions about a path: whether a file is in use, whether it is an ordinary file,
 * and whether anything exists under it.
 */
#include "platform/FileUse.h"

#include "platform/linux/Descriptor.h"
#include "platform/linux/HolderPicture.h"
#include "platform/linux/InUseJudgement.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace platform {

bool IsFileInUse(const std::string& path, InUseMethod method) {
    struct stat info {};
    const Descriptor fd(OpenForJudgement(AT_FDCWD, path.c_str(), 0, 0, info));
    // A file that cannot be opened for judging counts as in use.
    if (!fd.Valid()) return true;
    // The lease method takes no picture of holders.
    const HolderPicture picture = method == InUseMethod::Lease ? HolderPicture() : HolderPicture::Take();
    std::optional<WriteLease> lease;
    return JudgeInUse(fd.Get(), info, picture, method, lease);
}

bool IsOrdinaryFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat info {};
    // A failure other than a missing name, such as EACCES, counts as existing.
    return ::lstat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

} // namespace platform
