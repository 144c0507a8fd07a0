// The drive, size and icon helpers of cFindFiles.
//
// A drive text becomes a root by one of two rules before it reaches the volume queries: the
// drive type and the disk space append ":\" to it, the readiness and the volume information
// complete a letter. Where drives are not letters a drive text is a path that names the volume
// holding it, and both rules leave it as it is (platform::RootOfDriveText).

#include "search/cFindFiles.h"

#include "platform/Volumes.h"
#include "search/Failure.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kDriveTypeTexts[] = {"DRIVE_UNKNOWN", "DRIVE_NO_ROOT_DIR", "DRIVE_REMOVABLE", "DRIVE_FIXED",
                                           "DRIVE_REMOTE",  "DRIVE_CDROM",       "DRIVE_RAMDISK"};
constexpr std::size_t kVolumeTextBuffer = 255;
constexpr std::int32_t kIconRequested = 0x100;
constexpr std::int32_t kSmallIcon = 0x1;
constexpr int kSmallIconPixels = 16;
constexpr int kLargeIconPixels = 32;

// Shows the busy pointer over the whole application for as long as it lives.
class BusyPointer {
public:
    explicit BusyPointer(platform::UserInterface& ui) : ui_(ui) {
        ui_.SetMousePointer(0, platform::MousePointer::Hourglass);
    }
    ~BusyPointer() { ui_.SetMousePointer(0, platform::MousePointer::Default); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    platform::UserInterface& ui_;
};

// A number with two decimals, the second rounded half away from zero, without grouping.
std::string TwoDecimals(double value, const std::string& separator) {
    const double hundredths = std::round(std::fabs(value) * 100);
    const double whole = std::floor(hundredths / 100);
    const int cents = static_cast<int>(hundredths - whole * 100);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%.0f", value < 0 && hundredths != 0 ? "-" : "", whole);
    char decimals[8];
    std::snprintf(decimals, sizeof decimals, "%02d", cents);
    return buffer + separator + decimals;
}

// A number in general form: at most 15 significant digits, no grouping.
std::string GeneralForm(double value, const std::string& separator) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    std::string text = buffer;
    if (const auto dot = text.find('.'); dot != std::string::npos) text.replace(dot, 1, separator);
    return text;
}

} // namespace

std::string cFindFiles::GetDriveType(const std::string& sDrive) const {
    const auto code = static_cast<std::size_t>(
        platform::DriveTypeOf(platform::RootOfDriveText(sDrive, platform::DriveTextRule::AppendRoot)));
    return code < std::size(kDriveTypeTexts) ? kDriveTypeTexts[code] : std::string();
}

bool cFindFiles::DriveIsReady(const std::string& sDrive) const {
    const BusyPointer busy(ui_);
    return platform::QueryVolume(platform::RootOfDriveText(sDrive, platform::DriveTextRule::CompleteLetter))
        .has_value();
}

ByteAmount cFindFiles::GetDiskFreeSpace(const std::string& sDrive, ByteAmount* FreeSpace,
                                        ByteAmount* TotalSpace) const {
    const BusyPointer busy(ui_);
    const platform::DiskSpace space =
        platform::DiskSpaceOf(platform::RootOfDriveText(sDrive, platform::DriveTextRule::AppendRoot));
    // A count beyond what a byte amount holds fails with an overflow, to the caller.
    if (TotalSpace != nullptr) *TotalSpace = ByteAmount::FromBytes(space.total);
    if (FreeSpace != nullptr) *FreeSpace = ByteAmount::FromBytes(space.totalFree);
    return ByteAmount();
}

void cFindFiles::GetDriveInfo(const std::string& sDrive, std::int32_t* lSerialNumber, std::string* sLabel,
                              std::string* sFileSystem) const {
    try {
        if (sLabel != nullptr) sLabel->assign(kVolumeTextBuffer, '\0');
        if (sFileSystem != nullptr) sFileSystem->assign(kVolumeTextBuffer, '\0');
        const auto volume =
            platform::QueryVolume(platform::RootOfDriveText(sDrive, platform::DriveTextRule::CompleteLetter));
        if (!volume) return;
        if (lSerialNumber != nullptr) *lSerialNumber = static_cast<std::int32_t>(volume->serialNumber);
        if (sLabel != nullptr) *sLabel = volume->label.substr(0, kVolumeTextBuffer - 1);
        if (sFileSystem != nullptr) *sFileSystem = volume->fileSystem.substr(0, kVolumeTextBuffer - 1);
    } catch (...) {
        // Ends quietly: the outputs stay as far as they were set.
    }
}

std::string cFindFiles::GetFormatSize(double n_bytes) const {
    const std::string separator = desktop_ != nullptr ? desktop_->DecimalSeparator() : ".";
    constexpr double kKilo = 1024, kMega = 1024 * 1024, kGiga = 1024 * 1024 * 1024;
    if (n_bytes < kKilo) return GeneralForm(n_bytes, separator) + " bytes";
    if (n_bytes < kMega) return TwoDecimals(n_bytes / kKilo, separator) + " KB";
    if (n_bytes < kGiga) return TwoDecimals(n_bytes / kMega, separator) + " MB";
    return TwoDecimals(n_bytes / kGiga, separator) + " GB";
}

std::shared_ptr<platform::Picture> cFindFiles::LoadIcon(std::int32_t lIconSize, const std::string& sFileName) const {
    if (desktop_ == nullptr) return nullptr;
    // Without the icon flag the picture is made all the same, holding no icon: an empty path has
    // none.
    if ((lIconSize & kIconRequested) == 0) return desktop_->FileIcon(std::string(), 0);
    return desktop_->FileIcon(sFileName, (lIconSize & kSmallIcon) != 0 ? kSmallIconPixels : kLargeIconPixels);
}

bool cFindFiles::DrawIcon(const std::string& SpathFile, platform::PaintDeviceHandle lHdc, std::int32_t x,
                          std::int32_t y, std::int32_t lWidth, std::int32_t lHeight) const {
    try {
        return desktop_ != nullptr && desktop_->DrawFileIcon(SpathFile, lHdc, x, y, lWidth, lHeight);
    } catch (...) {
        return false; // ends quietly
    }
}
