// A step run in a child process, without root's rights where the tests run as root, and
// optionally traced system call by system call.
#pragma once

#include <sys/types.h>
#include <functional>
#include <string>

namespace robust {

// The user that tests run a step as when this process is root, so that rights bite: nobody.
uid_t UnprivilegedUser();
gid_t UnprivilegedGroup();
bool RunningAsRoot();

// Makes every entry below and including `root` belong to the unprivileged user, when this
// process is root; otherwise does nothing (the tree is already the test's own).
void HandTreeOver(const std::string& root);

// What happens to the child between its start and its step.
struct ChildOptions {
    // Drop to the unprivileged user first (only when running as root).
    bool unprivileged = true;
    // Called in this process once the child has asked to be traced; it follows the child until
    // the child ends and gives back its wait status. Empty: no trace.
    std::function<int(pid_t child)> trace;
};

// Runs `body` in a forked child and gives back the text it returned. A child that dies gives
// "child died: ..." instead. The child leaves by _exit, running no exit handler of the parent.
std::string RunInChild(const std::function<std::string()>& body, const ChildOptions& options = {});

// Follows a traced child's system calls until it ends and gives back its wait status; after the
// `count`-th stat of `path` (any of the stat calls, counted as they return) it removes the file.
int RemoveAfterStat(pid_t child, const std::string& path, int count);

// True when this process may trace a child of its own (not forbidden by the kernel or a
// container's policy).
bool CanTraceChildren();

}  // namespace robust
