/*
 * Finds the user's data and settings folders from the environment, without creating them, and
 * separately makes a folder with its parents, which throws for an empty path such as a failed
 * lookup gives.
 */
#include "platform/UserFolders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Errors.h"

namespace platform {

namespace {

std::string XdgFolder(const char* variable, const char* underHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/')
        return value;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return {};
    return std::string(home) + underHome;
}

}  // namespace

std::string UserDataFolder() {
    return XdgFolder("XDG_DATA_HOME", "/.local/share");
}

std::string UserConfigFolder() {
    return XdgFolder("XDG_CONFIG_HOME", "/.config");
}

void MakeFolders(const std::string& path) {
    // For "/a/b" the search from 1 skips the root slash and gives "/a", then, at npos, the whole
    // "/a/b".
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            throw EInOutError(WindowsCodeFromErrno(errno, part));
        if (slash == std::string::npos)
            break;
    }
    // EEXIST also comes for a plain file, so the end result is checked to be a folder.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw EInOutError(WindowsCodeFromErrno(errno, path));
    if (!S_ISDIR(st.st_mode))
        throw EInOutError(code::kPathNotFound);
}

}  // namespace platform
