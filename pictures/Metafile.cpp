// Metafiles under either extension: a placeable Windows metafile starts with its key, an
// enhanced metafile with its header record's type, so the two are told apart by content.

#include "pictures/Formats.h"

namespace pictures::detail {

QImage LoadMetafile(std::string_view bytes) {
    static constexpr char kPlaceableKey[] = {'\xD7', '\xCD', '\xC6', '\x9A'};
    static constexpr char kEmfHeaderType[] = {1, 0, 0, 0};
    const std::string_view placeable(kPlaceableKey, 4), emf(kEmfHeaderType, 4);
    if (bytes.size() >= 4) {
        if (bytes.substr(0, 4) == placeable)
            return PlayWmf(bytes);
        if (bytes.substr(0, 4) == emf)
            return PlayEmf(bytes);
        ThrowNotValid(kMetafileNotValid);
    }
    if (StartsLike(bytes, placeable) || StartsLike(bytes, emf))
        ThrowReadError();
    ThrowNotValid(kMetafileNotValid);
}

}  // namespace pictures::detail
