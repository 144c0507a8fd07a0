#pragma once

// A copy's failure as the user reads it, for the tests' comparisons and messages.

#include "app/BackupTexts.h"
#include "platform/FolderCopy.h"

#include <ostream>
#include <string>

namespace platform {

inline std::ostream& operator<<(std::ostream& out, const CopyFailure& failure) {
    return out << backup_texts::CopyFailureText(failure);
}

} // namespace platform

namespace testing_support {

inline std::string Text(const platform::CopyFailure& failure) { return backup_texts::CopyFailureText(failure); }

} // namespace testing_support
