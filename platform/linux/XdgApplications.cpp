// The desktop's default applications, as the freedesktop.org specifications keep them: the
// mimeapps.list files, the desktop entries, and the mimeinfo.cache of each applications folder.

#include "platform/Applications.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace platform {
namespace {

// Returns the fallback when the variable is unset or set to the empty string; for example, an
// empty XDG_CONFIG_HOME still gives Home() + "/.config".
std::string Environment(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// Empty items are dropped, so "a::b:" gives {"a", "b"} and the trailing ';' of a desktop-entry
// list adds nothing.
std::vector<std::string> SplitList(const std::string& text, char separator) {
    std::vector<std::string> items;
    std::istringstream stream(text);
    for (std::string item; std::getline(stream, item, separator);)
        if (!item.empty()) items.push_back(item);
    return items;
}

// Empty when HOME is unset, which makes the user defaults "/.config" and "/.local/share".
std::string Home() { return Environment("HOME", ""); }

// The user's folder comes first, then the system folders in listed order; callers stop at the
// first hit, so this order is the precedence.
std::vector<std::string> ConfigFolders() {
    std::vector<std::string> folders = {Environment("XDG_CONFIG_HOME", Home() + "/.config")};
    for (const std::string& folder : SplitList(Environment("XDG_CONFIG_DIRS", "/etc/xdg"), ':')) folders.push_back(folder);
    return folders;
}

// Same precedence as ConfigFolders, each folder with "/applications" appended.
std::vector<std::string> ApplicationFolders() {
    std::vector<std::string> folders = {Environment("XDG_DATA_HOME", Home() + "/.local/share") + "/applications"};
    for (const std::string& folder : SplitList(Environment("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':'))
        folders.push_back(folder + "/applications");
    return folders;
}

// The value of `key` in `section` of a desktop-style file, if the file has it.
std::optional<std::string> ReadKey(const std::string& file, const std::string& section, const std::string& key) {
    // A missing or unreadable file yields no lines, so the result is nullopt.
    std::ifstream stream(file);
    bool inSection = false;
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.front() == '[') {
            // A later header of the same name turns the section on again; the first matching line
            // in the file wins.
            inSection = line == "[" + section + "]";
            continue;
        }
        // Matching on key + "=" keeps "Exec" from matching "ExecX=", but a line with spaces around
        // '=' or before the key does not match; the value is returned raw, untrimmed.
        if (inSection && line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    }
    return std::nullopt;
}

// The id is used literally as a file name; the first readable one in folder order wins.
std::optional<std::string> DesktopEntryPath(const std::string& id) {
    for (const std::string& folder : ApplicationFolders()) {
        const std::string path = folder + "/" + id;
        if (::access(path.c_str(), R_OK) == 0) return path;
    }
    return std::nullopt;
}

// The program of a desktop entry's Exec line, found on the PATH where it is not a full path.
std::string ProgramOf(const std::string& entryPath) {
    const auto exec = ReadKey(entryPath, "Desktop Entry", "Exec");
    if (!exec) return {};
    std::string program;
    const std::string& line = *exec;
    std::size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos) return {};
    // Quoted: the text up to the next quote, or the rest of the line if unclosed; `"/opt/My
    // App/run" %U` gives /opt/My App/run.
    if (line[at] == '"') {
        const auto close = line.find('"', at + 1);
        program = line.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
    } else {
        // Unquoted: up to the first space; with no space, find gives npos and substr takes the
        // rest, so "vlc %U" gives "vlc" and "vlc" gives "vlc".
        program = line.substr(at, line.find(' ', at) - at);
    }
    if (program.empty()) return {};
    // A full path is accepted only if executable; it is never searched for on PATH.
    if (program.front() == '/') return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
    for (const std::string& folder : SplitList(Environment("PATH", "/usr/local/bin:/usr/bin:/bin"), ':')) {
        const std::string candidate = folder + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// The first installed entry of a list such as "vlc.desktop;audacious.desktop;".
std::string FirstInstalledProgram(const std::string& entries) {
    // Entries are tried in listed order; one whose desktop file is missing or whose program is not
    // found is skipped.
    for (const std::string& id : SplitList(entries, ';')) {
        if (const auto path = DesktopEntryPath(id)) {
            std::string program = ProgramOf(*path);
            if (!program.empty()) return program;
        }
    }
    return {};
}

// Config folders come before application folders, each user before system.
std::vector<std::string> MimeAppsLists() {
    std::vector<std::string> lists;
    for (const std::string& folder : ConfigFolders()) lists.push_back(folder + "/mimeapps.list");
    for (const std::string& folder : ApplicationFolders()) lists.push_back(folder + "/mimeapps.list");
    return lists;
}

} // namespace

std::string DefaultApplicationFor(const std::vector<std::string>& mimeTypes) {
    // Types are tried in order, and the first type with any installed program decides, even if a
    // later type has a user default.
    for (const std::string& type : mimeTypes) {
        // A default chosen by the user or the system comes first, then any application that says
        // it opens the type.
        for (const char* section : {"Default Applications", "Added Associations"}) {
            // Every list is scanned for one section before the next, so a system default beats a
            // user's added association.
            for (const std::string& list : MimeAppsLists()) {
                if (const auto entries = ReadKey(list, section, type)) {
                    std::string program = FirstInstalledProgram(*entries);
                    if (!program.empty()) return program;
                }
            }
        }
        // The caches are consulted only after both sections of every list failed for this type.
        for (const std::string& folder : ApplicationFolders()) {
            if (const auto entries = ReadKey(folder + "/mimeinfo.cache", "MIME Cache", type)) {
                std::string program = FirstInstalledProgram(*entries);
                if (!program.empty()) return program;
            }
        }
    }
    // Empty when no type has an installed program.
    return {};
}

} // namespace platform
