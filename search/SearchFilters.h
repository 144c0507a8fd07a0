#pragma once

#include "platform/FolderListing.h"
#include "search/ByteAmount.h"
#include "search/DateTime.h"

#include <cstdint>

// The bounds that narrow a search. Every bound of 0 is off; all bounds are inclusive.
struct SearchFilters {
    ByteAmount mMaxFileSize;
    ByteAmount mMinFileSize;
    std::int32_t mAttributes = 0; // the exact attribute value required
    DateTime mDateCreationTo;
    DateTime mDateCreationFrom;
    DateTime mDateLastModifiedFrom;
    DateTime mDateLastModifiedTo;
    DateTime mDateLastAccessTo;
    DateTime mDateLastAccessFrom;

    // True when some bound is set, so that an entry's details must be looked at.
    bool AnySet() const;

    // Whether an entry with these details passes every bound. Its dates are the local calendar
    // dates of its times, so a To bound admits the whole of its day.
    bool Admits(const platform::EntryDetails& entry) const;
};
