/*
 * Decides whether a listed entry passes the search's size, attribute and date bounds. AnySet tells
 * the walk whether any check is needed at all, and Admits tests only the bounds that are set,
 * turning the entry's times into calendar dates first. Date helpers treat an unset bound as no
 * limit, and Admits does the same for a size bound of zero.
 */
#include "search/SearchFilters.h"

namespace {

// An unset bound never rejects; an equal date passes both From and To.
bool BelowFrom(DateTime date, DateTime from) { return from.IsSet() && date < from; }
bool AboveTo(DateTime date, DateTime to) { return to.IsSet() && date > to; }

// Compares a file's size with a bound in ten-thousandths of a byte, as signed 64-bit sizes.
bool SizeBelow(std::uint64_t size, ByteAmount bound) {
    // The 128-bit product cannot overflow for any 64-bit size, so the whole size is compared
    // exactly with a fractional bound: a 5-byte file against a maximum of 4.5 bytes is above it.
    return static_cast<__int128>(static_cast<std::int64_t>(size)) * ByteAmount::kScale < bound.Scaled();
}
bool SizeAbove(std::uint64_t size, ByteAmount bound) {
    return static_cast<__int128>(static_cast<std::int64_t>(size)) * ByteAmount::kScale > bound.Scaled();
}

} // namespace

bool SearchFilters::AnySet() const {
    return mMaxFileSize.Scaled() != 0 || mMinFileSize.Scaled() != 0 || mAttributes != 0 || mDateCreationTo.IsSet() ||
           mDateCreationFrom.IsSet() || mDateLastModifiedFrom.IsSet() || mDateLastModifiedTo.IsSet() ||
           mDateLastAccessTo.IsSet() || mDateLastAccessFrom.IsSet();
}

bool SearchFilters::Admits(const platform::EntryDetails& entry) const {
    if (mMinFileSize.Scaled() != 0 && SizeBelow(entry.size, mMinFileSize)) return false;
    if (mMaxFileSize.Scaled() != 0 && SizeAbove(entry.size, mMaxFileSize)) return false;
    // Every bit must match: a file carrying one bit more than the required value fails.
    if (mAttributes != 0 && static_cast<std::int64_t>(entry.attributes.Bits()) != mAttributes) return false;

    // A group's date is only converted when one of its bounds is set.
    const bool creation = mDateCreationFrom.IsSet() || mDateCreationTo.IsSet();
    const bool modified = mDateLastModifiedFrom.IsSet() || mDateLastModifiedTo.IsSet();
    const bool accessed = mDateLastAccessFrom.IsSet() || mDateLastAccessTo.IsSet();
    if (creation) {
        const DateTime date = DateTime::FromFileTime(entry.times.creation).DateOnly();
        if (BelowFrom(date, mDateCreationFrom) || AboveTo(date, mDateCreationTo)) return false;
    }
    if (modified) {
        const DateTime date = DateTime::FromFileTime(entry.times.lastWrite).DateOnly();
        if (AboveTo(date, mDateLastModifiedTo) || BelowFrom(date, mDateLastModifiedFrom)) return false;
    }
    if (accessed) {
        const DateTime date = DateTime::FromFileTime(entry.times.lastAccess).DateOnly();
        if (AboveTo(date, mDateLastAccessTo) || BelowFrom(date, mDateLastAccessFrom)) return false;
    }
    return true;
}
