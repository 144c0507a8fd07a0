#pragma once

#include "platform/win32/Win32Headers.h"

#include <string>

namespace platform {

// The name under which the program's resources hold the picture `name` ("fondo.jpg" is the
// RCDATA resource FONDO_JPG).
std::wstring PictureResourceName(const std::string& name);

// The picture `name`, decoded by WIC from the program's resources, as a bitmap of its own size in
// pixels; null when the program holds no such picture. The caller deletes it.
HBITMAP LoadPicture(const std::string& name);

} // namespace platform
