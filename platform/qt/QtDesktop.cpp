#include "platform/qt/QtDesktop.h"

#include "platform/Applications.h"

#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPainter>

namespace platform {
namespace {

QString ToText(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// The file's type as the MIME database tells it from its name and content; none when the path does
// not exist or the type is the database's "unknown".
std::optional<QMimeType> KnownTypeOf(const std::string& path) {
    const QFileInfo file(ToText(path));
    if (!file.exists()) return std::nullopt;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
    if (!type.isValid() || type.isDefault()) return std::nullopt;
    return type;
}

QIcon IconOf(const std::string& path) {
    const QFileInfo file(ToText(path));
    if (!file.exists()) return {};
    // The provider asks the icon theme first and falls back on the style's own file icons.
    return QFileIconProvider().icon(file);
}

} // namespace

std::string QtDesktop::FileTypeDescription(const std::string& path) {
    const auto type = KnownTypeOf(path);
    return type ? type->comment().toStdString() : std::string();
}

std::string QtDesktop::DefaultApplication(const std::string& path) { return DefaultApplicationFor(path); }

std::shared_ptr<Picture> QtDesktop::FileIcon(const std::string& path, int size) {
    return std::make_shared<QtPicture>(IconOf(path), size);
}

bool QtDesktop::DrawFileIcon(const std::string& path, PaintDeviceHandle device, int x, int y, int width, int height) {
    const QIcon icon = IconOf(path);
    auto* paintDevice = reinterpret_cast<QPaintDevice*>(device);
    if (icon.isNull() || paintDevice == nullptr) return false;
    QPainter painter(paintDevice);
    if (!painter.isActive()) return false;
    icon.paint(&painter, QRect(x, y, width != 0 ? width : kOwnIconSize, height != 0 ? height : kOwnIconSize));
    return true;
}

std::string QtDesktop::DecimalSeparator() { return locale_.decimalPoint().toStdString(); }

} // namespace platform
