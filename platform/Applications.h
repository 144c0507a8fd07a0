#pragma once

#include <string>
#include <vector>

namespace platform {

// The full path of the program that the desktop opens files of these MIME types with (the first
// type with a default wins), or empty text when there is none.
std::string DefaultApplicationFor(const std::vector<std::string>& mimeTypes);

} // namespace platform
