#pragma once

#include "platform/Desktop.h"

#include <windows.h>

namespace platform {

// A file's icon as the shell gives it; the picture owns the icon.
class WindowsPicture final : public Picture {
public:
    explicit WindowsPicture(HICON icon);
    ~WindowsPicture() override;
    WindowsPicture(const WindowsPicture&) = delete;
    WindowsPicture& operator=(const WindowsPicture&) = delete;

    bool IsEmpty() const override { return icon_ == nullptr; }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    HICON Icon() const { return icon_; }

private:
    HICON icon_;
    int width_ = 0;
    int height_ = 0;
};

// The desktop as the Windows shell knows it: file types, associations, icons and the user's
// number format. A paint device handle is a device context (HDC).
class WindowsDesktop final : public Desktop {
public:
    std::string FileTypeDescription(const std::string& path) override;
    std::string DefaultApplication(const std::string& path) override;
    std::shared_ptr<Picture> FileIcon(const std::string& path, int size) override;
    bool DrawFileIcon(const std::string& path, PaintDeviceHandle device, int x, int y, int width, int height) override;
    std::string DecimalSeparator() override;

    static PaintDeviceHandle HandleOf(HDC context) { return reinterpret_cast<PaintDeviceHandle>(context); }
};

} // namespace platform
