// Picture loading: every kind from real files, the errors with their texts, and files that are
// cut short, damaged or ask for too much. Fixtures come from picturegen.

#include "pictures/MetafileRecords.h"
#include "pictures/PictureLoader.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "tests/support/Memory.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"
#include "tools/picturegen/picturegen.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Sizes in failure messages.
void PrintTo(const QSize& size, std::ostream* out) {
    *out << size.width() << " x " << size.height();
}

namespace {

using picturegen::BmpHeader;
using picturegen::BmpOptions;
using picturegen::IconEntry;
using picturegen::MetafileOptions;
using pictures::gdi::EmfRecord;
using pictures::gdi::Number;
using pictures::gdi::WmfRecord;
using testsupport::TempDir;
using testsupport::WriteFile;

constexpr char kBitmapNotValid[] = "EInvalidGraphic: Bitmap image is not valid";
constexpr char kIconNotValid[] = "EInvalidGraphic: Icon image is not valid";
constexpr char kMetafileNotValid[] = "EInvalidGraphic: Metafile is not valid";
constexpr char kReadError[] = "EReadError: Stream read error";

// What a load came to: "loaded", "empty" (a null image) or the error kind and its text.
std::string Outcome(const std::function<QImage()>& load) {
    try {
        return load().isNull() ? "empty" : "loaded";
    } catch (const platform::EInvalidGraphic& e) {
        return std::string("EInvalidGraphic: ") + e.what();
    } catch (const platform::EFOpenError& e) {
        return std::string("EFOpenError: ") + e.what();
    } catch (const platform::EReadError& e) {
        return std::string("EReadError: ") + e.what();
    }
}

std::string FileOutcome(const std::string& path) {
    return Outcome([&] { return pictures::LoadPicture(path); });
}

std::string BytesOutcome(std::string_view extension, std::string_view bytes) {
    return Outcome([&] { return pictures::LoadPictureBytes(extension, bytes); });
}

void PutU16(std::string& b, std::size_t at, unsigned v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void PutU32(std::string& b, std::size_t at, std::uint32_t v) {
    PutU16(b, at, v & 0xFFFF);
    PutU16(b, at + 2, v >> 16);
}

unsigned U16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

std::uint32_t U32(const std::string& b, std::size_t at) {
    return U16(b, at) | static_cast<std::uint32_t>(U16(b, at + 2)) << 16;
}

// Offset of the first record of a function (Windows metafile) or type (enhanced metafile).
std::size_t WmfRecordAt(const std::string& wmf, WmfRecord function) {
    for (std::size_t at = 40; at + 6 <= wmf.size(); at += 2 * U32(wmf, at)) {
        if (U16(wmf, at + 4) == Number(function))
            return at;
    }
    ADD_FAILURE() << "no record " << Number(function);
    return 0;
}

std::size_t EmfRecordAt(const std::string& emf, EmfRecord type) {
    for (std::size_t at = U32(emf, 4); at + 8 <= emf.size(); at += U32(emf, at + 4)) {
        if (U32(emf, at) == Number(type))
            return at;
    }
    ADD_FAILURE() << "no record " << Number(type);
    return 0;
}

std::string Bitmap(int bits, int width = 37, int height = 21) {
    BmpOptions options;
    options.bits = bits;
    options.width = width;
    options.height = height;
    return picturegen::Bmp(options);
}

// A bitmap whose header gives the number of colours in its palette, as other tools write it: 0
// for all 2^bits, fewer with a palette of that many entries (the pattern uses the first five),
// or more, with the whole palette.
std::string WithColorsUsed(int bits, std::uint32_t colors, int width = 37, int height = 21) {
    std::string b = Bitmap(bits, width, height);
    const std::uint32_t all = 1u << bits;
    if (colors != 0 && colors < all) {
        b.erase(54 + 4 * colors, 4 * (all - colors));
        PutU32(b, 10, 54 + 4 * colors);
        PutU32(b, 2, static_cast<std::uint32_t>(b.size()));
    }
    PutU32(b, 46, colors);
    return b;
}

// `emf` with `records` (each its type and parameters, 32-bit words) put in before its first
// record of type `before`; the header's size and record count stay true.
std::string WithEmfRecords(std::string emf, EmfRecord before,
                           const std::vector<std::vector<std::uint32_t>>& records) {
    std::string added;
    for (const std::vector<std::uint32_t>& words : records) {
        std::string record(4 + 4 * words.size(), '\0');
        PutU32(record, 0, words[0]);
        PutU32(record, 4, static_cast<std::uint32_t>(record.size()));
        for (std::size_t i = 1; i < words.size(); ++i)
            PutU32(record, 4 + 4 * i, words[i]);
        added += record;
    }
    emf.insert(EmfRecordAt(emf, before), added);
    PutU32(emf, 48, static_cast<std::uint32_t>(emf.size()));
    PutU32(emf, 52, U32(emf, 52) + static_cast<std::uint32_t>(records.size()));
    return emf;
}

std::uint32_t FloatBits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A one-row bitmap of five pixels at four bits, run-length encoded in absolute mode: three bytes
// of pixels and one of padding, which reads as an end of bitmap to a walk that takes one fewer.
std::string AbsoluteRle4() {
    std::string b = picturegen::Bmp({.width = 5, .height = 1, .bits = 4, .rle = true});
    b.resize(U32(b, 10));
    b += std::string("\x00\x05\x12\x34\x00\x01\x00\x01", 8);
    PutU32(b, 2, static_cast<std::uint32_t>(b.size()));
    PutU32(b, 34, 8);
    return b;
}

// ---- Every kind loads ---------------------------------------------------------------------

struct KindCase {
    std::string name;  // the file's name, its extension in the case to test
    std::string bytes;
    int width, height;
    // Pixels to check: x, y and the colour, 0xAARRGGBB.
    std::vector<std::array<int, 2>> points;
    std::vector<QRgb> colors;
    int tolerance = 0;  // per channel
};

// The pattern's quarters and both squares of its checkerboard; transparent holes in icons.
KindCase Patterned(std::string name, std::string bytes, int w, int h, int bits, bool icon) {
    KindCase c{std::move(name), std::move(bytes), w, h, {}, {}};
    const int bx = w / 2 + 1, by = h / 2 + 1;  // a square of the checkerboard
    const std::vector<std::array<int, 2>> points = {
        {w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {bx, by}, {bx + 1, by}};
    for (const std::array<int, 2>& p : points) {
        const std::uint32_t rgb = picturegen::PatternPixel(w, h, bits, p[0], p[1]);
        const bool hole = icon && picturegen::PatternPixel(w, h, 24, p[0], p[1]) == 0;
        c.points.push_back(p);
        c.colors.push_back(hole ? 0 : 0xFF000000u | rgb);
    }
    return c;
}

// The scene of picturegen's metafiles, in twentieths of the picture: inside each shape, just
// inside and just outside its edges, on its pen, and where nothing is drawn.
KindCase Drawn(std::string name, std::string bytes, int w, int h) {
    constexpr QRgb kNone = 0x00000000u, kBlue = 0xFF0000FFu, kRed = 0xFFFF0000u,
                   kGreen = 0xFF00FF00u;
    const struct {
        double x, y;  // in twentieths
        QRgb color;
    } points[] = {
        // The rectangle, 2..10 × 2..10: inside, at its corners, beside, below.
        {6, 6, kBlue},
        {2.3, 2.3, kBlue},
        {9.7, 9.7, kBlue},
        {1.6, 6, kNone},
        {10.4, 6, kNone},
        {6, 10.4, kNone},
        // The ellipse, 12..18 × 2..10: inside, at its sides, the corners of its box outside it.
        {15, 6, kRed},
        {12.3, 6, kRed},
        {17.7, 6, kRed},
        {12.6, 2.6, kNone},
        {17.4, 9.4, kNone},
        // The two squares at the left, and between them.
        {0.5, 2.5, kGreen},
        {0.5, 9.5, kGreen},
        {0.5, 6, kNone},
        // The line from 2 to 18, and past its ends.
        {6, 11, kGreen},
        {1.5, 11, kNone},
        {18.5, 11, kNone},
        // The hollow triangle over the ellipse: its edge, and the ellipse through it.
        {15, 9, kGreen},
        {15, 7, kRed},
        // The round rectangle's right side, outside it, and the empty bottom.
        {19, 6, kGreen},
        {19.6, 6, kNone},
        {0, 19.95, kNone},
    };
    KindCase c{std::move(name), std::move(bytes), w, h, {}, {}};
    for (const auto& p : points) {
        c.points.push_back({static_cast<int>(w * p.x / 20), static_cast<int>(h * p.y / 20)});
        c.colors.push_back(p.color);
    }
    return c;
}

std::vector<KindCase> KindCases() {
    std::vector<KindCase> cases;
    for (const int bits : {1, 4, 8, 16, 24, 32}) {
        BmpOptions options;
        options.bits = bits;
        options.width = 37;
        options.height = 21;
        KindCase c = Patterned("info" + std::to_string(bits) + ".bmp", picturegen::Bmp(options), 37,
                               21, bits, false);
        c.tolerance = bits == 16 ? 8 : 0;  // five bits a channel
        cases.push_back(c);
    }
    for (const int bits : {16, 32}) {
        BmpOptions options{.width = 40, .height = 30, .bits = bits, .header = BmpHeader::V5};
        KindCase c = Patterned("masks" + std::to_string(bits) + ".BMP", picturegen::Bmp(options),
                               40, 30, bits, false);
        c.tolerance = bits == 16 ? 8 : 0;
        cases.push_back(c);
    }
    for (const int bits : {4, 8}) {
        BmpOptions options{.width = 45, .height = 17, .bits = bits, .rle = true};
        cases.push_back(Patterned("rle" + std::to_string(bits) + ".Bmp", picturegen::Bmp(options),
                                  45, 17, bits, false));
    }
    const std::array<std::array<int, 2>, 6> colorsUsed = {
        {{1, 2}, {4, 6}, {4, 16}, {8, 5}, {8, 255}, {8, 256}}};
    for (const auto& [bits, colors] : colorsUsed) {
        cases.push_back(Patterned(
            "colors" + std::to_string(bits) + "-" + std::to_string(colors) + ".bmp",
            WithColorsUsed(bits, static_cast<std::uint32_t>(colors)), 37, 21, bits, false));
    }
    cases.push_back(Patterned(
        "core.bmp",
        picturegen::Bmp({.width = 20, .height = 10, .bits = 8, .header = BmpHeader::Core}), 20, 10,
        8, false));
    cases.push_back(Patterned(
        "topdown.bmp", picturegen::Bmp({.width = 20, .height = 10, .bits = 24, .topDown = true}),
        20, 10, 24, false));

    for (const int bits : {1, 4, 8, 24, 32}) {
        cases.push_back(Patterned("icon" + std::to_string(bits) + ".ico",
                                  picturegen::Ico({{.size = 32, .bits = bits}}), 32, 32, bits,
                                  true));
    }
    cases.push_back(
        Patterned("png.ICO", picturegen::Ico({{.size = 48, .png = true}}), 48, 48, 32, true));
    // Of several entries the one nearest 32 × 32 is shown, of equal ones the deepest.
    cases.push_back(Patterned("choice.ico",
                              picturegen::Ico({{.size = 16, .bits = 32},
                                               {.size = 48, .bits = 32},
                                               {.size = 32, .bits = 4},
                                               {.size = 32, .bits = 24},
                                               {.size = 256, .png = true}}),
                              32, 32, 24, true));
    // 16 and 48 are as far from 32: the deeper one.
    cases.push_back(Patterned("tie.ico",
                              picturegen::Ico({{.size = 48, .bits = 4}, {.size = 16, .bits = 32}}),
                              16, 16, 32, true));
    cases.push_back(
        Patterned("large.ico", picturegen::Ico({{.size = 256, .png = true}}), 256, 256, 32, true));

    cases.push_back(Drawn("scene.wmf", picturegen::Wmf({}), 240, 144));
    cases.push_back(Drawn("scene.WMF", picturegen::Wmf({.width = 100, .height = 60}), 100, 60));
    cases.push_back(Drawn("scene.emf", picturegen::Emf({}), 240, 144));
    cases.push_back(Drawn("scene.Emf", picturegen::Emf({.width = 96, .height = 48}), 96, 48));
    // The content tells the two metafile kinds apart, whatever the name says.
    cases.push_back(Drawn("enhanced.wmf", picturegen::Emf({}), 240, 144));
    // Larger than the largest image: its top-left part at its own scale.
    // Records the scene does not use, as other tools write them: a world transform that halves
    // the scene, and a pen made by ExtCreatePen (geometric, red, 4 px) drawing a line along the
    // bottom. Coordinates in the scene's logical units, two a pixel.
    KindCase halved = Drawn("transformed.emf",
                            WithEmfRecords(picturegen::Emf({}), EmfRecord::SetBkMode,
                                           {{Number(EmfRecord::SetWorldTransform), FloatBits(0.5f),
                                             0, 0, FloatBits(0.5f), 0, 0}}),
                            240, 144);
    halved.points = {{36, 22}, {90, 22}, {180, 43}, {72, 43}};
    halved.colors = {0xFF0000FFu, 0xFFFF0000u, 0u, 0u};
    cases.push_back(halved);
    KindCase extPen = Drawn("extpen.emf",
                            WithEmfRecords(picturegen::Emf({}), EmfRecord::Eof,
                                           {{Number(EmfRecord::ExtCreatePen), 9, 0, 0, 0, 0,
                                             pictures::gdi::kPsGeometric | pictures::gdi::kPsSolid,
                                             8, pictures::gdi::kBsSolid, 0x0000FF, 0, 0},
                                            {Number(EmfRecord::SelectObject), 9},
                                            {Number(EmfRecord::MoveToEx), 48, 272},
                                            {Number(EmfRecord::LineTo), 432, 272}}),
                            240, 144);
    for (const int y : {134, 136, 137}) {  // the middle of the line and its width
        extPen.points.push_back({120, y});
        extPen.colors.push_back(0xFFFF0000u);
    }
    cases.push_back(extPen);
    KindCase large = Drawn("large.emf", picturegen::Emf({.width = 6000, .height = 960}), 4096, 960);
    large.points = {{1800, 288}, {4000, 288}};
    large.colors = {0xFF0000FFu, 0xFFFF0000u};
    cases.push_back(large);
    return cases;
}

TEST(PictureLoad, EveryKindLoadsAtItsSize) {
    const TempDir dir;
    for (const KindCase& c : KindCases()) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / c.name, c.bytes);
        const QImage image = pictures::LoadPicture(dir / c.name);
        ASSERT_EQ(image.size(), QSize(c.width, c.height));
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            const QRgb got = image.pixel(c.points[i][0], c.points[i][1]);
            const QRgb want = c.colors[i];
            const bool close = qAbs(qRed(got) - qRed(want)) <= c.tolerance &&
                               qAbs(qGreen(got) - qGreen(want)) <= c.tolerance &&
                               qAbs(qBlue(got) - qBlue(want)) <= c.tolerance &&
                               qAlpha(got) == qAlpha(want);
            EXPECT_TRUE(close) << "at " << c.points[i][0] << "," << c.points[i][1] << std::hex
                               << " got " << got << " want " << want;
        }
    }
}

// ---- Names and files ----------------------------------------------------------------------

TEST(PictureLoad, NamesAndFilesGiveTheirErrors) {
    const TempDir dir;
    const std::string bitmap = Bitmap(24);
    // Every name holds a good bitmap, so only the name can make a load fail.
    for (const char* name : {"pic.jpg", "pic.PNG", "picture", "pic.", "pic.bmp.txt", "pic.bmp"})
        WriteFile(dir / name, bitmap);
    ::mkdir((dir / "folder.bmp").c_str(), 0700);
    WriteFile(dir / "folder.bmp/picture", bitmap);
    WriteFile(dir / "empty.bmp", "");
    for (const char* name : {"empty.ico", "empty.wmf", "empty.emf"})
        WriteFile(dir / name, "");

    const struct {
        std::string path;
        std::string outcome;
    } cases[] = {
        {dir / "pic.bmp", "loaded"},
        {dir / "pic.jpg", "EInvalidGraphic: Unknown picture file extension (.jpg)"},
        {dir / "pic.PNG", "EInvalidGraphic: Unknown picture file extension (.PNG)"},
        {dir / "pic.bmp.txt", "EInvalidGraphic: Unknown picture file extension (.txt)"},
        {dir / "picture", "EInvalidGraphic: Unknown picture file extension (.)"},
        {dir / "pic.", "EInvalidGraphic: Unknown picture file extension (.)"},
        // A "." in a folder's name is no extension.
        {dir / "folder.bmp/picture", "EInvalidGraphic: Unknown picture file extension (.)"},
        // The extension is checked before the file is looked for.
        {dir / "missing.gif", "EInvalidGraphic: Unknown picture file extension (.gif)"},
        {dir / "missing.bmp", "EFOpenError: Cannot open file " + dir / "missing.bmp"},
        {"no-such-folder/pic.ico", "EFOpenError: Cannot open file no-such-folder/pic.ico"},
        {dir / "folder.bmp", "EFOpenError: Cannot open file " + dir / "folder.bmp"},
        {dir / "empty.bmp", "empty"},
        {dir / "empty.ico", kReadError},
        {dir / "empty.wmf", kReadError},
        {dir / "empty.emf", kReadError},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileOutcome(c.path), c.outcome) << c.path;

    // A name longer than the system takes, as a task file may hold one: refused with the path
    // shortened in the text.
    std::string longName;
    while (longName.size() < 600'000)
        longName += "./";
    longName += "pic.bmp";
    EXPECT_EQ(FileOutcome(longName),
              "EFOpenError: Cannot open file " + platform::ShortenedForText(longName));
    EXPECT_LT(platform::ShortenedForText(longName).size(), 300u);
}

// Loaded by the path found, named in the errors as the task file writes it.
TEST(PictureLoad, ErrorsNameThePictureAsGiven) {
    const TempDir dir;
    WriteFile(dir / "pic.bmp", Bitmap(24));
    WriteFile(dir / "pic.jpg", Bitmap(24));
    const struct {
        std::string path;
        std::string name;
        std::string outcome;
    } cases[] = {
        {dir / "pic.bmp", "PIC.BMP", "loaded"},
        {dir / "pic.jpg", "PIC.JPG", "EInvalidGraphic: Unknown picture file extension (.JPG)"},
        {dir / "a.b/pic", "A.B\\pic", "EInvalidGraphic: Unknown picture file extension (.)"},
        {dir / "sub/nothing.bmp", "SUB\\Nothing.bmp",
         "EFOpenError: Cannot open file SUB\\Nothing.bmp"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Outcome([&] { return pictures::LoadPicture(c.path, c.name); }), c.outcome)
            << c.name;
    }
}

// What loading `path` gives for a user without rights.
std::string OutcomeWithoutRights(const std::string& path) {
    return testsupport::AsUnprivileged([&] { return FileOutcome(path); });
}

TEST(PictureLoad, UnreadableFileCannotBeOpened) {
    const TempDir dir;
    ::chmod(dir.Path().c_str(), 0755);  // the folder may be entered; the file may not be read
    WriteFile(dir / "locked.bmp", Bitmap(24));
    ::chmod((dir / "locked.bmp").c_str(), 0);
    EXPECT_EQ(OutcomeWithoutRights(dir / "locked.bmp"),
              "EFOpenError: Cannot open file " + dir / "locked.bmp");
}

// A WMF of `lines` LineTo records before its end record, its header's size field kept right.
std::string WmfWithLines(std::size_t lines) {
    std::string wmf = picturegen::Wmf({});
    const std::string end = wmf.substr(wmf.size() - 6);  // the end record: 3 words, function 0
    wmf.resize(wmf.size() - 6);
    std::string record(10, '\0');
    PutU32(record, 0, 5);  // five words
    PutU16(record, 4, Number(WmfRecord::LineTo));
    for (std::size_t i = 0; i < lines; ++i) {
        PutU16(record, 6, static_cast<unsigned>(i % 200));  // y
        PutU16(record, 8, static_cast<unsigned>(i % 300));  // x
        wmf += record;
    }
    wmf += end;
    PutU32(wmf, 22 + 6, static_cast<std::uint32_t>((wmf.size() - 22) / 2));
    return wmf;
}

// Eight times the file plus 64 MiB; AddressSanitizer adds its shadow and its quarantine of freed
// blocks, and 64 MiB more of its own.
std::size_t Bound(std::size_t fileSize) {
    const std::size_t sanitizer =
        testsupport::kAddressSanitizer ? testsupport::SanitizerSlack(fileSize) + (64u << 20) : 0;
    return fileSize * 8 + (64u << 20) + sanitizer;
}

// A metafile of a million records: loaded or refused as not valid, with the work bounded by the
// players' record cap and the memory by a small multiple of the file.
TEST(PictureLoad, AMillionRecordMetafileIsBounded) {
    for (const std::size_t lines : {999'000u, 1'000'001u}) {
        const std::string wmf = WmfWithLines(lines);
        const testsupport::PeakGrowth growth;
        const std::string outcome = BytesOutcome("wmf", wmf);
        EXPECT_TRUE(outcome == "loaded" || outcome == kMetafileNotValid)
            << lines << ": " << outcome;
        if (lines > 1'000'000) {
            EXPECT_EQ(outcome, kMetafileNotValid);
        }
        EXPECT_LT(growth.Bytes(), Bound(wmf.size())) << lines;
    }
}

// ---- Contents that are not valid -----------------------------------------------------------

std::string Patched(std::string bytes, const std::function<void(std::string&)>& patch) {
    patch(bytes);
    return bytes;
}

TEST(PictureLoad, ContentsThatAreNotValid) {
    const std::string bmp = Bitmap(24);
    const std::string bmp8 = Bitmap(8);
    const std::string ico = picturegen::Ico({{.size = 32, .bits = 8}});
    const std::string pngIco = picturegen::Ico({{.size = 32, .png = true}});
    const std::string wmf = picturegen::Wmf({});
    const std::string emf = picturegen::Emf({});

    const struct {
        const char* what;
        const char* extension;
        std::string bytes;
        const char* outcome;
    } cases[] = {
        {"a PNG file named .bmp", "bmp", picturegen::Png(8, 8), kBitmapNotValid},
        {"one byte that is not B", "bmp", "X", kBitmapNotValid},
        {"one byte that starts BM", "bmp", "B", kReadError},
        {"another signature", "bmp", Patched(bmp, [](auto& b) { b[1] = 'A'; }), kBitmapNotValid},
        {"unknown header size", "bmp", Patched(bmp, [](auto& b) { PutU32(b, 14, 41); }),
         kBitmapNotValid},
        {"width 0", "bmp", Patched(bmp, [](auto& b) { PutU32(b, 18, 0); }), kBitmapNotValid},
        {"two planes", "bmp", Patched(bmp, [](auto& b) { PutU16(b, 26, 2); }), kBitmapNotValid},
        {"7 bits a pixel", "bmp", Patched(bmp, [](auto& b) { PutU16(b, 28, 7); }), kBitmapNotValid},
        {"RLE8 at 24 bits", "bmp", Patched(bmp, [](auto& b) { PutU32(b, 30, 1); }),
         kBitmapNotValid},
        {"300 colours at 8 bits", "bmp", Patched(bmp8, [](auto& b) { PutU32(b, 46, 300); }),
         kBitmapNotValid},
        {"257 colours at 8 bits", "bmp", WithColorsUsed(8, 257), kBitmapNotValid},
        {"17 colours at 4 bits", "bmp", WithColorsUsed(4, 17), kBitmapNotValid},
        {"3 colours at 1 bit", "bmp", WithColorsUsed(1, 3), kBitmapNotValid},
        {"pixels inside the header", "bmp", Patched(bmp, [](auto& b) { PutU32(b, 10, 20); }),
         kBitmapNotValid},
        // A header asking for 100000 × 100000 pixels is refused, not allocated.
        {"100000 x 100000", "bmp",
         Patched(bmp,
                 [](auto& b) {
                     PutU32(b, 18, 100000);
                     PutU32(b, 22, 100000);
                 }),
         kBitmapNotValid},
        {"pixel data cut short", "bmp", picturegen::Truncated(bmp, bmp.size() - 1), kReadError},

        {"a cursor", "ico", Patched(ico, [](auto& b) { PutU16(b, 2, 2); }), kIconNotValid},
        {"no entries", "ico", Patched(ico, [](auto& b) { PutU16(b, 4, 0); }), kIconNotValid},
        {"data inside the directory", "ico", Patched(ico, [](auto& b) { PutU32(b, 18, 8); }),
         kIconNotValid},
        {"data past the end", "ico", Patched(ico, [](auto& b) { PutU32(b, 14, 100000); }),
         kReadError},
        {"entry smaller than its bitmap", "ico",
         Patched(ico, [](auto& b) { PutU32(b, 14, U32(b, 14) - 200); }), kIconNotValid},
        {"bitmap header size", "ico", Patched(ico, [](auto& b) { PutU32(b, 22, 12); }),
         kIconNotValid},
        {"bitmap 7 bits a pixel", "ico", Patched(ico, [](auto& b) { PutU16(b, 36, 7); }),
         kIconNotValid},
        {"PNG header chunk", "ico", Patched(pngIco, [](auto& b) { b[22 + 12] = 'X'; }),
         kIconNotValid},
        {"PNG 100000 wide", "ico", Patched(pngIco, [](auto& b) { PutU32(b, 22 + 16, 0xA0860100); }),
         kIconNotValid},
        {"PNG data damaged", "ico", Patched(pngIco, [](auto& b) { b[22 + 45] ^= 0x55; }),
         kIconNotValid},

        {"not a metafile", "wmf", "This is plain text, not a picture.", kMetafileNotValid},
        {"two bytes of the key", "wmf", "\xD7\xCD", kReadError},
        {"bad checksum", "wmf", Patched(wmf, [](auto& b) { b[20] ^= 1; }), kMetafileNotValid},
        {"header of 10 words", "wmf", Patched(wmf, [](auto& b) { PutU16(b, 24, 10); }),
         kMetafileNotValid},
        {"record of 2 words", "wmf", Patched(wmf, [](auto& b) { PutU32(b, 40, 2); }),
         kMetafileNotValid},
        {"record past the end", "wmf", Patched(wmf, [](auto& b) { PutU32(b, 40, 100000); }),
         kReadError},
        {"polygon count over its record", "wmf",
         Patched(wmf, [](auto& b) { PutU16(b, WmfRecordAt(b, WmfRecord::Polygon) + 6, 1000); }),
         kMetafileNotValid},
        {"text count over its record", "wmf",
         Patched(wmf, [](auto& b) { PutU16(b, WmfRecordAt(b, WmfRecord::TextOut) + 6, 1000); }),
         kMetafileNotValid},
        {"no signature", "emf", Patched(emf, [](auto& b) { b[40] = 'X'; }), kMetafileNotValid},
        {"header of 84 bytes", "emf", Patched(emf, [](auto& b) { PutU32(b, 4, 84); }),
         kMetafileNotValid},
        {"record of 6 bytes", "emf", Patched(emf, [](auto& b) { PutU32(b, U32(b, 4) + 4, 6); }),
         kMetafileNotValid},
        {"a second header", "emf", Patched(emf, [](auto& b) { PutU32(b, U32(b, 4), 1); }),
         kMetafileNotValid},
        {"polygon count over its record", "emf",
         Patched(emf,
                 [](auto& b) { PutU32(b, EmfRecordAt(b, EmfRecord::Polygon16) + 24, 0x10000000); }),
         kMetafileNotValid},
        {"text offset past its record", "emf",
         Patched(emf,
                 [](auto& b) { PutU32(b, EmfRecordAt(b, EmfRecord::ExtTextOutW) + 48, 4000); }),
         kMetafileNotValid},
        {"no device size", "emf", Patched(emf, [](auto& b) { PutU32(b, 80, 0); }),
         kMetafileNotValid},
        {"no device width in pixels", "emf", Patched(emf, [](auto& b) { PutU32(b, 72, 0); }),
         kMetafileNotValid},
        {"no device height in pixels", "emf", Patched(emf, [](auto& b) { PutU32(b, 76, 0); }),
         kMetafileNotValid},
        {"a bitmap's bytes named .jpg", "jpg", bmp,
         "EInvalidGraphic: Unknown picture file extension (.jpg)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BytesOutcome(c.extension, c.bytes), c.outcome) << c.what;
}

// A metafile of more records than any picture needs is refused after a walk over them; one
// whose drawing would take too long is refused while it is drawn.
TEST(PictureLoad, MetafilesAreBoundedInWork) {
    std::string wmf = picturegen::Wmf({});
    const std::size_t end = WmfRecordAt(wmf, WmfRecord::Eof);
    std::string many;
    for (int i = 0; i < 1'000'000; ++i)
        many += std::string("\x04\x00\x00\x00\x02\x01\x01\x00", 8);  // SetBkMode
    wmf.insert(end, many);
    EXPECT_EQ(BytesOutcome("wmf", wmf), kMetafileNotValid);

    // Full-picture rectangles of 4096 × 4096 pixels, over and over.
    std::string emf = picturegen::Emf({.width = 4096, .height = 4096});
    const std::size_t rectangle = EmfRecordAt(emf, EmfRecord::Rectangle);
    const std::string record = emf.substr(rectangle, 24);
    std::string full = record;
    PutU32(full, 8, 0);
    PutU32(full, 12, 0);
    PutU32(full, 16, 2 * 4096);
    PutU32(full, 20, 2 * 4096);
    std::string repeated;
    for (int i = 0; i < 100; ++i)
        repeated += full;
    emf.insert(rectangle, repeated);
    EXPECT_EQ(BytesOutcome("emf", emf), kMetafileNotValid);
}

// ---- Cut short and damaged ----------------------------------------------------------------

// Every file cut short anywhere ends before its picture is complete.
TEST(PictureLoad, EveryCutShortFileIsAReadError) {
    const struct {
        const char* extension;
        std::string bytes;
    } cases[] = {
        {"bmp", Bitmap(24, 9, 5)},
        // Rows that end just past a four-byte boundary, so that each row has its padding.
        {"bmp", Bitmap(1, 33, 3)},
        {"bmp", Bitmap(4, 9, 3)},
        {"bmp", Bitmap(8, 5, 3)},
        {"bmp", Bitmap(16, 3, 3)},
        {"bmp", picturegen::Bmp({.width = 3, .height = 2, .bits = 32, .topDown = true})},
        {"bmp", WithColorsUsed(8, 5, 5, 3)},
        {"bmp", AbsoluteRle4()},
        {"bmp", picturegen::Bmp({.width = 30, .height = 7, .bits = 8, .rle = true})},
        {"bmp", picturegen::Bmp({.width = 9, .height = 5, .bits = 4, .header = BmpHeader::Core})},
        {"ico", picturegen::Ico({{.size = 16, .bits = 8}, {.size = 24, .png = true}})},
        {"wmf", picturegen::Wmf({.width = 48, .height = 48})},
        {"emf", picturegen::Emf({.width = 48, .height = 48})},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(BytesOutcome(c.extension, c.bytes), "loaded") << c.extension;
        for (std::size_t size = 1; size < c.bytes.size(); ++size) {
            ASSERT_EQ(BytesOutcome(c.extension, picturegen::Truncated(c.bytes, size)), kReadError)
                << c.extension << " cut to " << size << " of " << c.bytes.size();
        }
    }
}

// Damage anywhere in a metafile either still draws or is reported; nothing else happens.
TEST(PictureLoad, DamagedMetafilesFailCleanly) {
    const struct {
        const char* extension;
        std::string bytes;
    } cases[] = {
        {"wmf", picturegen::Wmf({.width = 48, .height = 48, .extTextOut = true})},
        {"wmf", picturegen::Wmf({.width = 48, .height = 48})},
        {"emf", picturegen::Emf({.width = 48, .height = 48})},
    };
    for (const auto& c : cases) {
        int reported = 0;
        for (std::size_t at = 0; at < c.bytes.size(); ++at) {
            for (const unsigned char value : {0x00, 0x7F, 0xFF}) {
                std::string damaged = c.bytes;
                damaged[at] = static_cast<char>(value);
                const std::string outcome = BytesOutcome(c.extension, damaged);
                ASSERT_TRUE(outcome == "loaded" || outcome == kMetafileNotValid ||
                            outcome == kReadError)
                    << c.extension << " byte " << at << " = " << int(value) << ": " << outcome;
                reported += outcome != "loaded";
            }
        }
        EXPECT_GT(reported, 0) << c.extension;
    }
}

// ---- Text in metafiles --------------------------------------------------------------------

// The band below the shapes where the scene writes its text.
QImage TextBand(const QImage& picture) {
    return picture.copy(0, picture.height() * 3 / 5, picture.width(), picture.height() * 2 / 5);
}

int InkedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) != 0;
    }
    return count;
}

// Code page 1251 bytes of a Windows metafile's TextOut and ExtTextOut draw the very pixels of
// the same text as UTF-16 in an enhanced metafile.
TEST(PictureLoad, CyrillicTextDrawsTheSameInEveryRecord) {
    const std::string text = "Ёжик в тумане";
    const QImage textOut = pictures::LoadPictureBytes("wmf", picturegen::Wmf({.text = text}));
    const QImage extTextOut =
        pictures::LoadPictureBytes("wmf", picturegen::Wmf({.text = text, .extTextOut = true}));
    const QImage wide = pictures::LoadPictureBytes("emf", picturegen::Emf({.text = text}));
    const QImage blank = pictures::LoadPictureBytes("wmf", picturegen::Wmf({.text = ""}));

    EXPECT_GT(InkedPixels(TextBand(textOut)), 200);
    EXPECT_EQ(InkedPixels(TextBand(blank)), 0);
    EXPECT_TRUE(TextBand(textOut) == TextBand(extTextOut));
    EXPECT_TRUE(TextBand(textOut) == TextBand(wide));
    // The shapes above the band are the same with and without text.
    EXPECT_TRUE(textOut.copy(0, 0, 240, 86) == blank.copy(0, 0, 240, 86));
}

}  // namespace

int main(int argc, char** argv) {
    // Text in metafiles needs the fonts of a GUI application; no screen is needed.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
