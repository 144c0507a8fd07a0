#pragma once

#include "platform/FolderListing.h"

#include <optional>
#include <string>

// The entry that a directory search for `path` finds, as a Windows listing searches: the last
// component is the pattern of the folder's listing, applied by the system's listing rules (a plain
// name is a pattern without wildcards), so letters compare without regard to case and only what a
// listing shows can be found, never a pipe, a device or a dangling link. An entry named exactly as
// written comes first, then the first that fits; none when nothing fits.
std::optional<platform::EntryDetails> FindFirstEntry(const std::string& path);
