#include "pictures/PictureLoader.h"

#include "pictures/Formats.h"
#include "platform/errors.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace pictures {

namespace detail {

void ThrowNotValid(const char* text) {
    throw platform::EInvalidGraphic(text);
}

void ThrowReadError() {
    throw platform::EReadError(kStreamReadError);
}

bool StartsLike(std::string_view bytes, std::string_view magic) {
    const std::size_t n = std::min(bytes.size(), magic.size());
    return bytes.substr(0, n) == magic.substr(0, n);
}

QImage DecodeWithQt(std::string_view bytes, const char* format) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    QImage image;
    if (!reader.read(&image))
        return QImage();
    return image;
}

}  // namespace detail

namespace {

enum class Kind { Unknown, Bitmap, Icon, Metafile };

Kind KindOf(std::string_view extension) {
    auto is = [&](std::string_view name) {
        if (extension.size() != name.size())
            return false;
        for (std::size_t i = 0; i < name.size(); ++i) {
            char c = extension[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != name[i])
                return false;
        }
        return true;
    };
    if (is("bmp"))
        return Kind::Bitmap;
    if (is("ico"))
        return Kind::Icon;
    if (is("wmf") || is("emf"))
        return Kind::Metafile;
    return Kind::Unknown;
}

const char* NotValidText(Kind kind) {
    switch (kind) {
        case Kind::Bitmap:
            return detail::kBitmapNotValid;
        case Kind::Icon:
            return detail::kIconNotValid;
        default:
            return detail::kMetafileNotValid;
    }
}

[[noreturn]] void ThrowUnknownExtension(std::string_view extension) {
    throw platform::EInvalidGraphic("Unknown picture file extension (." + std::string(extension) +
                                    ")");
}

// What follows the last "." of the file name; a "." in a folder name does not count. Folders
// end at any of `separators`.
std::string_view ExtensionOf(std::string_view path, std::string_view separators = "/") {
    const std::size_t slash = path.find_last_of(separators);
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { ::close(fd_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

QImage LoadPictureBytes(std::string_view extension, std::string_view bytes) {
    const Kind kind = KindOf(extension);
    if (kind == Kind::Unknown)
        ThrowUnknownExtension(extension);
    if (bytes.size() > detail::kMaxFileBytes)
        detail::ThrowNotValid(NotValidText(kind));
    switch (kind) {
        case Kind::Bitmap:
            return detail::LoadBitmap(bytes);
        case Kind::Icon:
            return detail::LoadIcon(bytes);
        default:
            return detail::LoadMetafile(bytes);
    }
}

QImage LoadPicture(const std::string& path) {
    return LoadPicture(path, path);
}

QImage LoadPicture(const std::string& path, std::string_view name) {
    const std::string_view extension = ExtensionOf(path);
    const Kind kind = KindOf(extension);
    if (kind == Kind::Unknown)
        ThrowUnknownExtension(name == path ? extension : ExtensionOf(name, "/\\"));
    const auto cannotOpen = [&] {
        return platform::EFOpenError("Cannot open file " + std::string(name));
    };

    // Non-blocking, so that a FIFO under a picture's name cannot hang the open; only a regular
    // file is a picture file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw cannotOpen();
    const Descriptor file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw cannotOpen();
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > detail::kMaxFileBytes)
        detail::ThrowNotValid(NotValidText(kind));

    // One read of the whole file into an uninitialised heap block. (A page-aligned block of this
    // size would be freshly mapped at every load, and its page faults cost more than the copy.)
    const auto size = static_cast<std::size_t>(info.st_size);
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer.get() + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            detail::ThrowReadError();
        if (n == 0)
            break;  // the file shrank meanwhile: what was there is the file
        got += static_cast<std::size_t>(n);
    }
    return LoadPictureBytes(extension, std::string_view(buffer.get(), got));
}

}  // namespace pictures
