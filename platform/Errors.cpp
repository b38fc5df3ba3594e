#include "platform/Errors.h"

#include <cerrno>
#include <cstdio>

#include "platform/Paths.h"

namespace platform {

EInOutError::EInOutError(int code) : Error(InOutErrorText(code)), code_(code) {}

std::string InOutErrorText(int code) {
    switch (code) {
        case 2:
            return "File not found";
        case 3:
            return "Invalid filename";
        case 4:
            return "Too many open files";
        case 5:
            return "File access denied";
        case 100:
            return "Read beyond end of file";
        case 101:
            return "Disk full";
        case 106:
            return "Invalid numeric input";
        default: {
            char text[32];
            std::snprintf(text, sizeof text, "I/O error %d", code);
            return text;
        }
    }
}

int WindowsCodeFromErrno(int err, const std::string& path) {
    switch (err) {
        case ENOENT:
            return IsFolder(FolderOf(path)) ? code::kFileNotFound : code::kPathNotFound;
        case ENOTDIR:
            return code::kPathNotFound;
        case EMFILE:
        case ENFILE:
            return code::kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            return code::kAccessDenied;
        case ENOSPC:
        case EDQUOT:
            return code::kDiskFull;
        case EBUSY:
        case ETXTBSY:
            return code::kSharingViolation;
        case ENAMETOOLONG:
            return code::kFilenameTooLong;
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENETUNREACH:
            return code::kBadNetPath;
        case EIO:
            return code::kIoDevice;
        default:
            // Anything else has no Windows counterpart we know of; 1117 ("the request could not
            // be performed because of an I/O device error") is the honest general answer, and
            // never a raw errno, which would read as a different Windows error.
            return code::kIoDevice;
    }
}

void ThrowInOutError(int err, const std::string& path) {
    throw EInOutError(WindowsCodeFromErrno(err, path));
}

std::string ErrorBoxText(const std::string& text) {
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        return text + ".";
    return text;
}

}  // namespace platform
