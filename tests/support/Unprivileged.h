// A step of a test run without root's rights: root reads every file, so a test of a file that
// may not be read runs its step as another user.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

// What `step` returns for a user without rights. Not root: it runs here. As root: in a forked
// child that has become "nobody" (user and group 65534), its text carried back through a pipe;
// a child that cannot drop root's rights gives "cannot drop root's rights".
std::string AsUnprivileged(const std::function<std::string()>& step);

}  // namespace testsupport
