/*
 * Adapts the desktop interface to Qt: QtDesktop answers file type, default application, icon and
 * decimal separator questions and hands icons out as QtPicture objects, while HandleOf turns a
 * paint device into the opaque handle that DrawFileIcon takes.
 */
#pragma once

#include "platform/Desktop.h"

#include <QIcon>
#include <QLocale>

class QPaintDevice;

namespace platform {

// A file's icon as a picture of the toolkit.
class QtPicture final : public Picture {
public:
    // A null icon gets size 0, so an empty picture reports 0 by 0 whatever size was asked.
    QtPicture(QIcon icon, int size) : icon_(std::move(icon)), size_(icon_.isNull() ? 0 : size) {}
    bool IsEmpty() const override { return icon_.isNull(); }
    int Width() const override { return size_; }
    int Height() const override { return size_; }
    const QIcon& Icon() const { return icon_; }

private:
    QIcon icon_;
    int size_;
};

// The desktop as the Qt toolkit and the freedesktop.org databases know it.
class QtDesktop final : public Desktop {
public:
    // DrawFileIcon draws at this size for a zero width or height.
    static constexpr int kOwnIconSize = 32;

    // DecimalSeparator follows this locale, captured at construction.
    explicit QtDesktop(QLocale locale = QLocale::system()) : locale_(std::move(locale)) {}

    std::string FileTypeDescription(const std::string& path) override;
    std::string DefaultApplication(const std::string& path) override;
    std::shared_ptr<Picture> FileIcon(const std::string& path, int size) override;
    bool DrawFileIcon(const std::string& path, PaintDeviceHandle device, int x, int y, int width, int height) override;
    std::string DecimalSeparator() override;

    static PaintDeviceHandle HandleOf(QPaintDevice& device) { return reinterpret_cast<PaintDeviceHandle>(&device); }

private:
    QLocale locale_;
};

} // namespace platform
