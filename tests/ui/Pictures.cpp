// The pictures of the window tests, from our own generator.
#include "UiTestKit.h"
#include "tools/picturegen/picturegen.h"

namespace uitest {

std::string BitmapBytes(int width, int height) {
    picturegen::BmpOptions options;
    options.width = width;
    options.height = height;
    return picturegen::Bmp(options);
}

std::string IconBytes() {
    return picturegen::Ico({picturegen::IconEntry{}});
}

std::string MetafileBytes() {
    return picturegen::Wmf(picturegen::MetafileOptions{});
}

std::string EnhancedMetafileBytes() {
    return picturegen::Emf(picturegen::MetafileOptions{});
}

}  // namespace uitest
