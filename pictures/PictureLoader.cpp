/*
 * Turns a picture file, or its bytes, into a QImage by way of the decoder its extension selects.
 * LoadPicture settles the extension and path length before touching the disk, maps each read
 * outcome to an exception, and hands the bytes to LoadPictureBytes, which picks the loader. The
 * helpers in detail give shared error throwing, prefix matching and Qt decoding. No state is kept
 * between calls.
 */
#include "pictures/PictureLoader.h"

#include "pictures/Formats.h"
#include "pictures/PictureKinds.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace pictures {

namespace detail {

void ThrowNotValid(const char* text) {
    throw platform::EInvalidGraphic(text);
}

void ThrowReadError() {
    throw platform::EReadError(kStreamReadError);
}

// Compares only the length both have, so a file cut inside its magic still matches: "B" passes for
// "BM", and empty bytes match anything.
bool StartsLike(std::string_view bytes, std::string_view magic) {
    const std::size_t n = std::min(bytes.size(), magic.size());
    return bytes.substr(0, n) == magic.substr(0, n);
}

QImage DecodeWithQt(std::string_view bytes, const char* format) {
    // fromRawData copies nothing, so `bytes` must stay alive until the read below is done.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Both switches keep Qt to `format`; otherwise content of another type could be decoded under
    // this one. A failed read yields a null image, not an exception.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    QImage image;
    if (!reader.read(&image))
        return QImage();
    return image;
}

}  // namespace detail

namespace {

using Kind = PictureKind;

const char* NotValidText(Kind kind) {
    switch (kind) {
        case Kind::Bitmap:
            return detail::kBitmapNotValid;
        case Kind::Icon:
            return detail::kIconNotValid;
        // Stands for metafiles; callers reject Unknown first.
        default:
            return detail::kMetafileNotValid;
    }
}

[[noreturn]] void ThrowUnknownExtension(std::string_view extension) {
    throw platform::EInvalidGraphic("Unknown picture file extension (." + std::string(extension) +
                                    ")");
}

}  // namespace

QImage LoadPictureBytes(std::string_view extension, std::string_view bytes) {
    const Kind kind = KindOfExtension(extension);
    if (kind == Kind::Unknown)
        ThrowUnknownExtension(extension);
    // Repeated here because callers with bytes in memory bypass the limit LoadPicture gives to
    // ReadWholeFile.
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
    // The kind comes from `path` alone; `name` only serves the error texts.
    const std::string_view extension = ExtensionOf(path);
    const Kind kind = KindOfExtension(extension);
    if (kind == Kind::Unknown)
        ThrowUnknownExtension(name == path ? extension : ExtensionOf(name, "/\\"));
    // A name longer than the system takes is refused before any call, with a text short enough
    // to read.
    if (path.size() >= platform::kPathLimit)
        throw platform::EFOpenError("Cannot open file " +
                                    platform::ShortenedForText(std::string(name)));

    // Only a regular file is a picture file; a FIFO under a picture's name cannot hang the open.
    const platform::WholeFile file = platform::ReadWholeFile(path, detail::kMaxFileBytes);
    switch (file.outcome) {
        case platform::WholeFile::Outcome::NotOpened:
            throw platform::EFOpenError("Cannot open file " + std::string(name));
        case platform::WholeFile::Outcome::TooLarge:
            detail::ThrowNotValid(NotValidText(kind));
        case platform::WholeFile::Outcome::ReadFailed:
            detail::ThrowReadError();
        case platform::WholeFile::Outcome::Read:
            break;
    }
    // The view borrows the buffer of `file`, which lives until this call returns.
    return LoadPictureBytes(extension, std::string_view(file.bytes.get(), file.size));
}

}  // namespace pictures
