#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// A picture of the toolkit, such as a file's icon; what it holds is the toolkit's.
class Picture {
public:
    virtual ~Picture() = default;
    virtual bool IsEmpty() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
};

// An opaque handle of something to paint on: the address of the toolkit's paint device.
using PaintDeviceHandle = std::uintptr_t;

// What the desktop knows about files: their types, the programs that open them and their icons,
// and how the user writes numbers.
class Desktop {
public:
    virtual ~Desktop() = default;

    // The description of the file's type in the user's language; empty for a path that does not
    // exist or a type the desktop does not know.
    virtual std::string FileTypeDescription(const std::string& path) = 0;

    // The full path of the program the desktop opens the file with; empty when there is none.
    virtual std::string DefaultApplication(const std::string& path) = 0;

    // The file's icon at `size` pixels, or an empty picture when it has none.
    virtual std::shared_ptr<Picture> FileIcon(const std::string& path, int size) = 0;

    // Draws the file's icon at (x, y); a width or height of 0 draws the icon in its own size.
    virtual bool DrawFileIcon(const std::string& path, PaintDeviceHandle device, int x, int y, int width,
                              int height) = 0;

    // The decimal separator of the user's locale.
    virtual std::string DecimalSeparator() = 0;
};

} // namespace platform
