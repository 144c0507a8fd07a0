/*
 * Builds a chain of `depth` nested folders, each named "d", below base by stepping down with
 * directory descriptors instead of full paths, and removes the chain again from the deepest level
 * up. Both functions must be given the same base and depth.
 */
#include "support/DeepFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace testing_support {

std::string MakeDeepFolder(const std::string& base, int depth) {
    int folder = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string path = base;
    // The loop stops early once a level fails, leaving folder at -1 for the throw below; depth 3
    // gives base/d/d/d.
    for (int level = 0; level < depth && folder >= 0; ++level) {
        const int below =
            ::mkdirat(folder, "d", 0755) == 0 ? ::openat(folder, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(folder);
        folder = below;
        path += "/d";
    }
    if (folder < 0) throw std::runtime_error("cannot make a deep folder in " + base);
    ::close(folder);
    return path;
}

void RemoveDeepFolder(const std::string& base, int depth) {
    std::string folder = base;
    for (int level = 0; level < depth; ++level) folder += "/d";
    std::error_code ignored;
    for (int level = 0; level < depth; ++level) {
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
            if (entry.path().filename() != "d") std::filesystem::remove(entry.path(), ignored);
        ::rmdir(folder.c_str());
        // Dropping the trailing "/d" reaches the parent. There, "d" is skipped among the entries
        // because it was removed one round earlier.
        folder.resize(folder.size() - 2);
    }
}

} // namespace testing_support
