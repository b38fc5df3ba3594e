// Arbitrary bytes through the very function the picture area loads a file with, for one kind of
// picture (PICTURE_EXTENSION, set per target). A load either gives an image or raises one of the
// picture errors; anything else, a crash, a sanitizer report or an input slower than a second,
// is a fault.
#include <QGuiApplication>
#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pictures/PictureLoader.h"
#include "platform/Errors.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Metafile text needs the font database, which needs an application object.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const QImage image = pictures::LoadPictureBytes(PICTURE_EXTENSION, bytes);
        if (!image.isNull() && (image.width() <= 0 || image.height() <= 0))
            std::abort();
    } catch (const platform::EInvalidGraphic&) {
    } catch (const platform::EReadError&) {
    }
    return 0;
}
