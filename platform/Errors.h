// Error kinds of the run-time layer. A failing step throws one of these; the event handler that
// ran it ends there, and the user interface shows what() in its error box. No code of the engine
// catches them.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// The base of every error the program reports to the pupil. what() is the text shown.
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& text) : std::runtime_error(text) {}
};

// A failed text-file open, read, write or close, carrying a Windows error code (see
// WindowsCodeFromErrno). Its text follows the code: InOutErrorText.
class EInOutError : public Error {
  public:
    explicit EInOutError(int code);
    int Code() const { return code_; }

  private:
    int code_;
};

// Picture loading errors; each carries the text given at the throw.
class EInvalidGraphic : public Error {
  public:
    using Error::Error;
};

class EFOpenError : public Error {
  public:
    using Error::Error;
};

class EReadError : public Error {
  public:
    using Error::Error;
};

// Windows error codes the program reports.
namespace code {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;  // shown as "Invalid filename"
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kNotEnoughMemory = 8;
inline constexpr int kSharingViolation = 32;
inline constexpr int kBadNetPath = 53;  // the host cannot be reached
inline constexpr int kBadNetName = 67;  // the share does not exist
inline constexpr int kDiskFull = 112;
inline constexpr int kFilenameTooLong = 206;
inline constexpr int kIoDevice = 1117;
}  // namespace code

// "File not found", "Invalid filename", … or "I/O error N" for a code without a text of its own.
std::string InOutErrorText(int code);

// The Windows code that stands for a POSIX errno. ENOENT is 2 when the folder of `path` exists
// and 3 when a folder on the way is missing; pass the path the failing call was given.
int WindowsCodeFromErrno(int err, const std::string& path);

// The text the error box shows for an error's text: a full stop follows when the text is not
// empty and its last character's code is above that of "." (a letter, a digit, ":", "?", any
// Cyrillic letter), and nothing follows ".", ",", "-", ")", "!", a quote or a space. The pupil's
// window shows it, and the teacher's tools quote what the pupil will see.
std::string ErrorBoxText(const std::string& text);

// Throws EInOutError for errno `err` on `path`.
[[noreturn]] void ThrowInOutError(int err, const std::string& path);

}  // namespace platform
