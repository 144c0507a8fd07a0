#include "platform/FolderCopy.h"

#include "platform/linux/Descriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace platform {
namespace {

std::string Reason(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT: return "no queda espacio en el disco";
    case EACCES:
    case EPERM: return "permiso denegado";
    case EROFS: return "el disco es de solo lectura";
    case ENOENT: return "no existe";
    case ENOTDIR: return "no es una carpeta";
    case EISDIR: return "ya existe una carpeta con ese nombre";
    case EIO: return "error de lectura o escritura en el disco";
    case ENAMETOOLONG: return "la ruta es demasiado larga";
    case EMFILE:
    case ENFILE: return "demasiados archivos abiertos";
    default: return "error del sistema " + std::to_string(error);
    }
}

class Copier {
public:
    CopyOutcome outcome;

    static constexpr off_t kSmallFile = 64 * 1024;

    void Fail(const std::string& path, int error) {
        if (outcome.failure.empty()) outcome.failure = path + ": " + Reason(error);
    }

    // Copies the contents of the open source folder into the open destination folder.
    void CopyContents(int sourceDir, int destinationDir, const std::string& sourcePath) {
        DIR* listing = ::fdopendir(::dup(sourceDir));
        if (listing == nullptr) return Fail(sourcePath, errno);
        std::vector<std::string> names;
        errno = 0;
        while (const dirent* entry = ::readdir(listing)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        const int readError = errno;
        ::closedir(listing);
        if (readError != 0) Fail(sourcePath, readError);
        for (const std::string& name : names) CopyEntry(sourceDir, destinationDir, name, sourcePath + "/" + name);
    }

private:
    void CopyEntry(int sourceDir, int destinationDir, const std::string& name, const std::string& sourcePath) {
        struct stat info {};
        if (::fstatat(sourceDir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return Fail(sourcePath, errno);
        if (S_ISDIR(info.st_mode)) return CopyFolderEntry(sourceDir, destinationDir, name, sourcePath, info);
        if (S_ISREG(info.st_mode)) return CopyFile(sourceDir, destinationDir, name, sourcePath, info);
        if (S_ISLNK(info.st_mode)) return CopyLink(sourceDir, destinationDir, name, sourcePath);
        // Pipes, sockets and devices hold no data of the project.
    }

    void CopyFolderEntry(int sourceDir, int destinationDir, const std::string& name, const std::string& sourcePath,
                         const struct stat& info) {
        Descriptor source(::openat(sourceDir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!source.Valid()) return Fail(sourcePath, errno);
        if (::mkdirat(destinationDir, name.c_str(), (info.st_mode & 07777) | S_IRWXU) != 0 && errno != EEXIST)
            return Fail(sourcePath, errno);
        Descriptor destination(::openat(destinationDir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!destination.Valid()) return Fail(sourcePath, errno);
        CopyContents(source.Get(), destination.Get(), sourcePath);
        KeepTimes(destination.Get(), info);
    }

    void CopyFile(int sourceDir, int destinationDir, const std::string& name, const std::string& sourcePath,
                  const struct stat& info) {
        Descriptor source(::openat(sourceDir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!source.Valid()) return Fail(sourcePath, errno);
        const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
        const mode_t mode = (info.st_mode & 07777) | S_IWUSR;
        int fd = ::openat(destinationDir, name.c_str(), flags, mode);
        if (fd < 0 && errno == ELOOP) {
            // A link of the same name in the backup: replace the link, never write through it.
            ::unlinkat(destinationDir, name.c_str(), 0);
            fd = ::openat(destinationDir, name.c_str(), flags, mode);
        }
        Descriptor destination(fd);
        if (!destination.Valid()) return Fail(sourcePath, errno);
        if (const int error = CopyData(source.Get(), destination.Get(), info.st_size); error != 0)
            return Fail(sourcePath, error);
        ::fchmod(destination.Get(), info.st_mode & 07777);
        KeepTimes(destination.Get(), info);
    }

    // The data, by the fastest way the file systems offer: a clone that shares the blocks, else
    // an in-kernel copy of the data regions only, so that holes stay holes.
    int CopyData(int source, int destination, off_t size) {
        if (size == 0) return 0;
        if (clonesWork_) {
            if (::ioctl(destination, FICLONE, source) == 0) return 0;
            // A file system that cannot clone says so for every file: stop asking.
            if (errno == EOPNOTSUPP || errno == ENOTTY || errno == EXDEV || errno == EINVAL) clonesWork_ = false;
        }
        // A small file has no holes worth looking for.
        if (size <= kSmallFile) return CopyRange(source, destination, 0, size);
        off_t data = 0;
        off_t copiedTo = 0;
        while (data < size) {
            data = ::lseek(source, data, SEEK_DATA);
            if (data < 0) {
                if (errno == ENXIO) break; // nothing but a hole up to the end
                return CopyRange(source, destination, 0, size);
            }
            off_t hole = ::lseek(source, data, SEEK_HOLE);
            if (hole < 0) hole = size;
            if (const int error = CopyRange(source, destination, data, hole - data); error != 0) return error;
            data = copiedTo = hole;
        }
        // A hole at the end is made by the file's length alone.
        if (copiedTo < size && ::ftruncate(destination, size) != 0) return errno;
        return 0;
    }

    static int CopyRange(int source, int destination, off_t offset, off_t length) {
        off_t in = offset, out = offset;
        while (length > 0) {
            const ssize_t copied =
                ::copy_file_range(source, &in, destination, &out, static_cast<std::size_t>(std::min<off_t>(length, 1L << 30)), 0);
            if (copied < 0) {
                if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)
                    return CopyByReading(source, destination, in, out, length);
                return errno;
            }
            if (copied == 0) return EIO; // the file shrank while it was copied
            length -= copied;
        }
        return 0;
    }

    static int CopyByReading(int source, int destination, off_t in, off_t out, off_t length) {
        std::vector<char> buffer(1 << 20);
        while (length > 0) {
            const ssize_t got = ::pread(source, buffer.data(), static_cast<std::size_t>(std::min<off_t>(length, 1 << 20)), in);
            if (got <= 0) return got < 0 ? errno : EIO;
            for (ssize_t written = 0; written < got;) {
                const ssize_t put = ::pwrite(destination, buffer.data() + written, static_cast<std::size_t>(got - written), out + written);
                if (put < 0) return errno;
                written += put;
            }
            in += got;
            out += got;
            length -= got;
        }
        return 0;
    }

    void CopyLink(int sourceDir, int destinationDir, const std::string& name, const std::string& sourcePath) {
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t length = ::readlinkat(sourceDir, name.c_str(), target.data(), target.size() - 1);
        if (length < 0) return Fail(sourcePath, errno);
        target[static_cast<std::size_t>(length)] = '\0';
        if (::symlinkat(target.data(), destinationDir, name.c_str()) == 0) return;
        if (errno != EEXIST) return Fail(sourcePath, errno);
        struct stat existing {};
        // Replace a file or link of the same name; a folder there is not replaced.
        if (::fstatat(destinationDir, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(existing.st_mode))
            return Fail(sourcePath, EISDIR);
        if (::unlinkat(destinationDir, name.c_str(), 0) != 0 || ::symlinkat(target.data(), destinationDir, name.c_str()) != 0)
            Fail(sourcePath, errno);
    }

    bool clonesWork_ = true;

    static void KeepTimes(int fd, const struct stat& info) {
        const timespec times[2] = {info.st_atim, info.st_mtim};
        ::futimens(fd, times);
    }
};

// The path with its folders resolved; for a path that does not exist yet, its parent's.
std::string ResolvedPath(const std::string& path) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string resolved(real);
        std::free(real);
        return resolved;
    }
    const auto slash = path.find_last_of('/', path.find_last_not_of('/'));
    if (slash == std::string::npos) return ResolvedPath(".") + "/" + path;
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    std::string resolved = ResolvedPath(parent);
    return (resolved == "/" ? "" : resolved) + "/" + path.substr(slash + 1);
}

bool IsSameOrInside(const std::string& inner, const std::string& outer) {
    return inner == outer || (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
                               (outer == "/" || inner[outer.size()] == '/'));
}

} // namespace

CopyOutcome CopyFolder(const std::string& source, const std::string& destination) {
    Copier copier;
    if (source.empty()) {
        copier.outcome.failure = "no se ha indicado la carpeta del proyecto";
        return copier.outcome;
    }
    Descriptor sourceDir(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!sourceDir.Valid()) {
        copier.Fail(source, errno);
        return copier.outcome;
    }
    if (IsSameOrInside(ResolvedPath(destination), ResolvedPath(source))) {
        copier.outcome.failure = destination + ": la carpeta de seguridad quedaría dentro de la carpeta del proyecto";
        return copier.outcome;
    }
    struct stat info {};
    ::fstat(sourceDir.Get(), &info);
    if (::mkdir(destination.c_str(), (info.st_mode & 07777) | S_IRWXU) != 0 && errno != EEXIST) {
        copier.Fail(destination, errno);
        return copier.outcome;
    }
    Descriptor destinationDir(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!destinationDir.Valid()) {
        copier.Fail(destination, errno);
        return copier.outcome;
    }
    copier.CopyContents(sourceDir.Get(), destinationDir.Get(), source);
    const timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(destinationDir.Get(), times);
    copier.outcome.complete = copier.outcome.failure.empty();
    return copier.outcome;
}

} // namespace platform
