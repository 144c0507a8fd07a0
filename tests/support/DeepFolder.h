#pragma once

#include <string>

namespace testing_support {

// A chain of `depth` folders named "d" below `base`, made without ever naming the whole path;
// returns the deepest folder's path.
std::string MakeDeepFolder(const std::string& base, int depth);

// Removes such a chain from the bottom up, with whatever files its folders hold. A removal by
// whole paths from the top, as TempFolder's, takes seconds at a depth of thousands.
void RemoveDeepFolder(const std::string& base, int depth);

} // namespace testing_support
