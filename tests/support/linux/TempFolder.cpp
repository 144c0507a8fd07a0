/*
 * Makes a private temporary folder for each TempFolder object, under TMPDIR or /tmp. Files, sparse
 * files, folders and symbolic links are built inside it by relative path, with parent folders
 * created as needed. The destructor first gives the folders back their permissions and then
 * removes the whole tree, ignoring errors.
 */
#include "support/TempFolder.h"

#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace testing_support {
namespace {

void CreateParents(const std::string& path) {
    const auto slash = path.rfind('/');
    // A path with no slash, or only a leading one, has no parent to make; "/t/a/b.txt" creates
    // /t/a. Failure throws, as this overload without error_code does.
    if (slash != std::string::npos && slash > 0) std::filesystem::create_directories(path.substr(0, slash));
}

// Gives every folder of the tree back its permissions, so that the tree can be removed after a
// test took some away.
void RestorePermissions(const std::string& path) {
    ::chmod(path.c_str(), 0755);
    std::error_code error;
    // The top folder is opened up first so that the walk can enter it; the walk stops quietly at
    // its first error.
    for (std::filesystem::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        // Symlinked folders are skipped so that chmod does not reach targets outside the tree.
        if (it->is_directory(error) && !it->is_symlink(error)) ::chmod(it->path().c_str(), 0755);
    }
}

} // namespace

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the six X's; an empty TMPDIR counts as unset.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/barrelo-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    path_ = buffer.data();
    // Open to every user, so that tests that drop their privileges can still reach it.
    ::chmod(path_.c_str(), 0755);
}

TempFolder::~TempFolder() {
    RestorePermissions(path_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::File(const std::string& relative, const std::string& content) const {
    const std::string path = *this / relative;
    CreateParents(path);
    // Binary mode writes content byte for byte, with no newline translation.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string TempFolder::SparseFile(const std::string& relative, std::uint64_t size) const {
    const std::string path = *this / relative;
    CreateParents(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // ftruncate extends the empty file without writing data, so a large size takes little disk
    // space where the file system supports holes.
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) throw std::runtime_error("cannot make " + path);
    ::close(fd);
    return path;
}

std::string TempFolder::Folder(const std::string& relative) const {
    const std::string path = *this / relative;
    std::filesystem::create_directories(path);
    return path;
}

void SetFileTimes(const std::string& path, std::chrono::sys_seconds moment) {
    // Access and modification times both get moment, in whole seconds with zero nanoseconds.
    const timespec times[2] = {{moment.time_since_epoch().count(), 0}, {moment.time_since_epoch().count(), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::string TempFolder::Link(const std::string& relative, const std::string& target) const {
    const std::string path = *this / relative;
    CreateParents(path);
    // Throws if path already exists; target is stored as given and need not exist.
    std::filesystem::create_symlink(target, path);
    return path;
}

} // namespace testing_support
