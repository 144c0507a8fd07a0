/*
 * Answers questions about files through the Windows shell: type names, the associated program,
 * icons and the user's decimal separator. ShellPath turns each path into a UTF-16 path shorter
 * than MAX_PATH, and an empty or false answer follows when it cannot. Icons from the shell go into
 * a WindowsPicture, which owns them and takes their size from their mask bitmap.
 */
#include "platform/win32/WindowsDesktop.h"

#include "platform/Applications.h"
#include "platform/windows/WideText.h"

#include <shellapi.h>
#include <shlwapi.h>

namespace platform {
namespace {

constexpr int kSmallIconPixels = 16;

// The shell takes plain paths here; those of MAX_PATH or more have no type, icon or program.
std::optional<std::wstring> ShellPath(const std::string& path) {
    std::wstring wide;
    // An empty path, one that does not convert, or one of MAX_PATH characters or more gives none,
    // so that a caller can copy the path with its terminator into a MAX_PATH buffer.
    if (path.empty() || !ToUtf16(path, wide) || wide.size() >= MAX_PATH) return std::nullopt;
    return wide;
}

} // namespace

WindowsPicture::WindowsPicture(HICON icon) : icon_(icon) {
    ICONINFO information{};
    // A null icon, or one whose bitmaps cannot be had, keeps the size 0 by 0.
    if (icon_ == nullptr || !::GetIconInfo(icon_, &information)) return;
    BITMAP bitmap{};
    if (::GetObjectW(information.hbmMask, sizeof bitmap, &bitmap) != 0) {
        width_ = bitmap.bmWidth;
        // A monochrome icon keeps its picture and its mask one above the other in one bitmap.
        height_ = information.hbmColor != nullptr ? bitmap.bmHeight : bitmap.bmHeight / 2;
    }
    // GetIconInfo hands back bitmaps that the caller must delete.
    if (information.hbmMask != nullptr) ::DeleteObject(information.hbmMask);
    if (information.hbmColor != nullptr) ::DeleteObject(information.hbmColor);
}

WindowsPicture::~WindowsPicture() {
    if (icon_ != nullptr) ::DestroyIcon(icon_);
}

std::string WindowsDesktop::FileTypeDescription(const std::string& path) {
    const auto wide = ShellPath(path);
    // A missing file gets an empty description.
    if (!wide || ::GetFileAttributesW(wide->c_str()) == INVALID_FILE_ATTRIBUTES) return {};
    SHFILEINFOW information{};
    ::SHGetFileInfoW(wide->c_str(), 0, &information, sizeof information, SHGFI_TYPENAME);
    return ToUtf8(information.szTypeName);
}

std::string WindowsDesktop::DefaultApplication(const std::string& path) { return DefaultApplicationFor(path); }

std::shared_ptr<Picture> WindowsDesktop::FileIcon(const std::string& path, int size) {
    const auto wide = ShellPath(path);
    SHFILEINFOW information{};
    if (wide && size > 0) {
        // For example, a size of 16 or less asks for the small icon, and 20 or 32 asks for the
        // large one.
        const UINT flags = SHGFI_ICON | (size <= kSmallIconPixels ? SHGFI_SMALLICON : SHGFI_LARGEICON);
        ::SHGetFileInfoW(wide->c_str(), 0, &information, sizeof information, flags);
    }
    // A bad path or a size of zero or less gives an empty picture, never a null pointer.
    return std::make_shared<WindowsPicture>(information.hIcon);
}

bool WindowsDesktop::DrawFileIcon(const std::string& path, PaintDeviceHandle device, int x, int y, int width,
                                  int height) {
    const auto wide = ShellPath(path);
    if (!wide || device == 0) return false;
    wchar_t buffer[MAX_PATH] = {};
    // The path is shorter than MAX_PATH, so it fits with the zeroed terminator; the call may write
    // the icon's source path back into this buffer.
    wide->copy(buffer, MAX_PATH - 1);
    WORD index = 0;
    // The file's own icon, or that of the program associated with it.
    const HICON icon = ::ExtractAssociatedIconW(::GetModuleHandleW(nullptr), buffer, &index);
    if (icon == nullptr) return false;
    const bool drawn =
        ::DrawIconEx(reinterpret_cast<HDC>(device), x, y, icon, width, height, 0, nullptr, DI_NORMAL) != 0;
    ::DestroyIcon(icon);
    return drawn;
}

std::string WindowsDesktop::DecimalSeparator() {
    wchar_t separator[8] = {};
    if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator,
                          static_cast<int>(std::size(separator))) == 0)
        return ".";
    return ToUtf8(separator);
}

} // namespace platform
