/*
 * Finds one entry by splitting the path at its last separator and listing the folder part with the
 * last component as the pattern.
 */
#include "search/DirectorySearch.h"

#include "platform/Paths.h"

std::optional<platform::EntryDetails> FindFirstEntry(const std::string& path) {
    const auto separator = path.rfind(platform::kPathSeparator);
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    // A path ending in the separator, such as "C:\temp\", gives an empty name and no entry.
    if (name.empty()) return std::nullopt;
    // The folder part keeps its trailing separator.
    const std::string folder = separator == std::string::npos ? "." : path.substr(0, separator + 1);

    // The listing applies the name as its pattern, by the system's own rules.
    platform::FolderListing listing(folder, name);
    std::optional<platform::ListedEntry> firstFitting;
    for (platform::ListedEntry entry; listing.Next(entry);) {
        // An exact match wins even when an entry that differs only in case was listed first.
        if (entry.name == name) return listing.Details(entry);
        if (!firstFitting) firstFitting = entry;
    }
    if (!firstFitting) return std::nullopt;
    return listing.Details(*firstFitting);
}
