/*
 * Runs body in a forked child. A child with effective root first clears its extra groups and sets
 * every group and user ID to kNobody, returning 101 if any step fails.
 */
#include "support/Unprivileged.h"

#include "support/ChildProcess.h"

#include <grp.h>
#include <unistd.h>

namespace testing_support {

int RunUnprivileged(const std::function<int()>& body) {
    return RunInChild([&] {
        if (::geteuid() == 0) {
            constexpr uid_t kNobody = 65534;
            // Groups go first: after setresuid the process no longer has the right to change them.
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                ::setresuid(kNobody, kNobody, kNobody) != 0)
                return 101;
        }
        return body();
    });
}

} // namespace testing_support
