#include "platform/FileTimes.h"

#include "platform/windows/WideText.h"

namespace platform {

std::optional<LocalTime> ToLocalTime(FileTime time) {
    const auto fileTime = ToFileTime(time);
    SYSTEMTIME utc{}, local{};
    // The zone's rules for that date, so that a summer date keeps its summer time all year round.
    if (!fileTime || !::FileTimeToSystemTime(&*fileTime, &utc) ||
        !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        return std::nullopt;
    return LocalTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

} // namespace platform
