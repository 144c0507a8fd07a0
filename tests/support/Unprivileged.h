#pragma once

#include <functional>

namespace testing_support {

// Runs `body` in a child process without root's privileges (as the user "nobody" when the tests
// run as root, so that permission bits bind) and returns the child's exit code: `body`'s result,
// or a code above 100 when the child could not drop its privileges.
int RunUnprivileged(const std::function<int()>& body);

} // namespace testing_support
