#pragma once

#include <string>

namespace platform {

// The full path of the program that the desktop opens the file at `path` with, the file's type
// decided by the desktop; a program that the user may run gives its own path. Empty when there is
// no such program, the type is unknown, or nothing is at `path`.
std::string DefaultApplicationFor(const std::string& path);

} // namespace platform
