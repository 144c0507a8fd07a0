// The filter options of cFindFiles and the dates of a file.

#include "search/cFindFiles.h"

#include "search/DirectorySearch.h"
#include "search/Failure.h"

namespace {

constexpr const char* kMaxBelowMin =
    "El valor máximo no puede ser menor al valor mínimo. cambie el valor de MinFileSize.";
constexpr const char* kMinAboveMax =
    "El valor mínimo no puede ser mayor al valor máximo. Cambie el valor de MaxFileSize.";
constexpr std::int32_t kArchiveBit = 32;

} // namespace

// A default ByteAmount means no bound, so the maximum is kept whenever either bound is unset or it
// is not below the minimum; otherwise the user is warned and the maximum is cleared rather than
// left as before, e.g. minimum 100 and new maximum 50 gives no maximum.
void cFindFiles::SetMaxFileSize(ByteAmount CurValue) {
    const ByteAmount none;
    if (filters_.mMinFileSize == none || CurValue == none || CurValue >= filters_.mMinFileSize) {
        filters_.mMaxFileSize = CurValue;
        return;
    }
    ui_.ShowMessage(kMaxBelowMin, platform::MessageIcon::Warning, std::nullopt);
    filters_.mMaxFileSize = none;
}

// Mirrors SetMaxFileSize: a minimum above the maximum warns and clears the minimum.
void cFindFiles::SetMinFileSize(ByteAmount CurValue) {
    const ByteAmount none;
    if (filters_.mMaxFileSize == none || CurValue == none || CurValue <= filters_.mMaxFileSize) {
        filters_.mMinFileSize = CurValue;
        return;
    }
    ui_.ShowMessage(kMinAboveMax, platform::MessageIcon::Warning, std::nullopt);
    filters_.mMinFileSize = none;
}

// A sum beyond the 32-bit range throws Overflow and leaves the stored attributes unchanged.
void cFindFiles::SetAttributes(std::int32_t lValue) {
    std::int32_t stored = 0;
    if (__builtin_add_overflow(lValue, kArchiveBit, &stored)) throw RuntimeFailure(FailureCode::Overflow);
    filters_.mAttributes = stored;
}

// Options 0 to 8: the remainder by 3 picks creation, last write or last access, and the range
// picks the form, e.g. 4 gives the last write time to the minute; an option outside the range or
// no entry gives a default DateTime.
DateTime cFindFiles::GetFileDateTime(const std::string& sPath, std::int32_t lOptionDate) const {
    if (lOptionDate < 0 || lOptionDate > 8) return DateTime();
    const auto entry = FindFirstEntry(sPath);
    if (!entry) return DateTime();
    const platform::FileTime times[] = {entry->times.creation, entry->times.lastWrite, entry->times.lastAccess};
    const DateTime moment = FileTimeToDate(times[lOptionDate % 3]);
    if (lOptionDate < 3) return moment.DateOnly();
    if (lOptionDate < 6) return moment.TimeToTheMinute();
    return moment;
}
