#pragma once

#include <functional>

namespace testing_support {

// Runs `body` in a forked child and returns its exit code (`body`'s result), or 102 when the
// child did not end normally. What the child changes of its process (limits, mounts) stays there.
int RunInChild(const std::function<int()>& body);

// The child's code when it could not have a mount table of its own (not root, or no namespaces).
constexpr int kNoOwnMounts = 103;

// Runs `body` in a child with a mount table of its own, so that it can mount small or bound
// file systems that nobody else sees and that go away with it.
int RunWithOwnMounts(const std::function<int()>& body);

} // namespace testing_support
