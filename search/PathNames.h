#pragma once

#include <string>
#include <string_view>

// The name of a path's last component as the file-title service gives it: the name with its
// extension, whatever its length, or empty text when the path ends with a separator.
std::string FileTitle(std::string_view path);

// The extension of a path without its dot, letter case kept: the text after the last dot that
// is followed by neither a separator nor a space; empty when there is no such dot.
std::string ExtensionOf(std::string_view path);

// Cuts the text before its first NUL character, in place, and returns it.
std::string& StripNulls(std::string& text);
