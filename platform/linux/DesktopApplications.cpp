// The desktop's default applications, as GIO keeps the freedesktop.org rules for them: the
// mimeapps.list files, the current desktop's own among them, removed associations, the parent
// types of a type, and desktop-file ids that name subfolders.

#include "platform/Applications.h"

#include <gio/gio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace platform {
namespace {

struct GObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GMemoryRelease {
    void operator()(gpointer memory) const { g_free(memory); }
};
using OwnedText = std::unique_ptr<gchar, GMemoryRelease>;

// As much of a file's start as the MIME database's content rules look at for the common types.
constexpr std::size_t kSniffedBytes = 4096;

// The MIME type of what is at `path`, from its name and its first bytes as the file manager tells
// it; none when nothing is there or it is no file or folder (a pipe, a device).
std::optional<std::string> ContentTypeOf(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
    if (S_ISDIR(info.st_mode)) return "inode/directory";
    if (!S_ISREG(info.st_mode)) return std::nullopt;
    guchar start[kSniffedBytes];
    ssize_t length = 0;
    // Non-blocking, so that a file on which another program holds a lease is not waited for: its
    // name alone tells the type then.
    if (const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); fd >= 0) {
        length = ::read(fd, start, sizeof start);
        ::close(fd);
    }
    const gsize known = length > 0 ? static_cast<gsize>(length) : 0;
    const OwnedText type(g_content_type_guess(path.c_str(), known > 0 ? start : nullptr, known, nullptr));
    return std::string(type.get());
}

// A program opens itself, as the file manager runs it on a double click: a binary that the user
// may run. A script is text, and the file manager opens text for reading unless told otherwise.
bool IsProgram(const std::string& path, const std::string& type) {
    return ::access(path.c_str(), X_OK) == 0 && g_content_type_can_be_executable(type.c_str()) &&
           !g_content_type_is_a(type.c_str(), "text/plain");
}

} // namespace

std::string DefaultApplicationFor(const std::string& path) {
    const auto type = ContentTypeOf(path);
    // A file of a type that the database does not know is associated with no program.
    if (!type || g_content_type_is_unknown(type->c_str())) return {};
    if (*type != "inode/directory" && IsProgram(path, *type)) {
        std::error_code error;
        const std::filesystem::path full = std::filesystem::absolute(path, error);
        return error ? path : full.lexically_normal().string();
    }
    const std::unique_ptr<GAppInfo, GObjectRelease> application(g_app_info_get_default_for_type(type->c_str(), FALSE));
    if (!application) return {};
    // GIO's own idea of the executable is the command line's first word with its quotes kept; the
    // command line is split as the desktop splits it to run the program.
    const char* commandLine = g_app_info_get_commandline(application.get());
    gchar** words = nullptr;
    if (commandLine == nullptr || !g_shell_parse_argv(commandLine, nullptr, &words, nullptr)) return {};
    const std::unique_ptr<gchar*, decltype(&g_strfreev)> ownedWords(words, &g_strfreev);
    const OwnedText program(g_find_program_in_path(words[0]));
    return program ? std::string(program.get()) : std::string();
}

} // namespace platform
