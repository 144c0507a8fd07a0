#pragma once

#include <functional>
#include <string>

namespace testing_support {

// Gives the calling test process a mount namespace of its own, so that it may mount file
// systems that no other process sees; false where the machine refuses. Every test runs in a
// process of its own, so nothing leaks into other tests.
bool UsePrivateMounts();

// Mounts a file system of `type` on `target` (created where missing); false, with the reason in
// `why`, where it cannot be mounted. `options` as for mount(8) -o.
bool Mount(const std::string& type, const std::string& source, const std::string& target, const std::string& options,
           std::string& why);
bool BindMount(const std::string& source, const std::string& target, std::string& why);

// Runs `body` in a child process that sees only its own descendants in /proc (a PID namespace of
// its own), so that a look at every process of the machine can be complete. Returns `body`'s
// result, or 77 where the machine refuses such a namespace.
int RunWithOwnProcessTable(const std::function<int()>& body);

} // namespace testing_support
