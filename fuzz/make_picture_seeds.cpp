// Writes the seeds of the picture fuzz targets, made by our own picture generator:
//   fuzz_make_picture_seeds fuzz/corpus
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/picturegen/picturegen.h"

namespace {

// Creates the folder with its parents when it is missing, and an existing one is no error. A file
// of the same name is replaced, so a second run leaves no old bytes behind.
void Write(const std::filesystem::path& folder, const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(folder);
    // Binary mode keeps each byte as generated; the temporary stream closes at the end of the
    // statement, which flushes the file.
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path root = argc > 1 ? argv[1] : "fuzz/corpus";
    const auto bmp = root / "fuzz_picture_bmp";
    // Seven pixels make rows that mostly need padding to a multiple of four bytes: at 24 bits a
    // row has 21 bytes and is padded to 24, while at 32 bits its 28 bytes need none.
    for (const int bits : {1, 4, 8, 16, 24, 32}) {
        Write(bmp, "bits-" + std::to_string(bits),
              picturegen::Bmp({.width = 7, .height = 5, .bits = bits}));
    }
    Write(bmp, "rle8", picturegen::Bmp({.width = 9, .height = 4, .bits = 8, .rle = true}));
    Write(bmp, "rle4", picturegen::Bmp({.width = 9, .height = 4, .bits = 4, .rle = true}));
    Write(bmp, "top-down", picturegen::Bmp({.width = 6, .height = 3, .bits = 24, .topDown = true}));
    Write(bmp, "core-header",
          picturegen::Bmp(
              {.width = 5, .height = 5, .bits = 8, .header = picturegen::BmpHeader::Core}));
    // The pixels alone take 8 * 3 * 8 = 192 bytes, so 100 bytes cannot hold them all.
    Write(bmp, "cut-short",
          picturegen::Truncated(picturegen::Bmp({.width = 8, .height = 8, .bits = 24}), 100));
    const auto ico = root / "fuzz_picture_ico";
    Write(ico, "bitmap-8", picturegen::Ico({{.size = 16, .bits = 8}}));
    Write(ico, "bitmap-32", picturegen::Ico({{.size = 32, .bits = 32}}));
    Write(ico, "png", picturegen::Ico({{.size = 16, .png = true}}));
    Write(ico, "two-entries", picturegen::Ico({{.size = 16, .bits = 4}, {.size = 32, .bits = 24}}));
    const auto wmf = root / "fuzz_picture_wmf";
    Write(wmf, "scene", picturegen::Wmf({}));
    Write(wmf, "ext-text", picturegen::Wmf({.extTextOut = true}));
    const auto emf = root / "fuzz_picture_emf";
    Write(emf, "scene", picturegen::Emf({}));
    Write(emf, "small", picturegen::Emf({.width = 20, .height = 10, .text = "Да"}));
    // Shares its name with the seed above without overwriting it, because each format has its own
    // folder.
    Write(wmf, "small", picturegen::Wmf({.width = 20, .height = 10, .text = "Нет"}));
    return 0;
}
