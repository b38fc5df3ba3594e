// The loaders of each picture kind and what they share. Each takes the whole file and returns
// the picture, or throws the error the pupil is shown.
#pragma once

#include <QImage>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pictures::detail {

inline constexpr char kBitmapNotValid[] = "Bitmap image is not valid";
inline constexpr char kIconNotValid[] = "Icon image is not valid";
inline constexpr char kMetafileNotValid[] = "Metafile is not valid";
inline constexpr char kStreamReadError[] = "Stream read error";

// Limits on what a picture file may ask for. A file over the size limit is not a valid picture
// of its kind; so is a bitmap or icon over the pixel limit, whatever its header claims.
inline constexpr std::size_t kMaxFileBytes = std::size_t{128} << 20;
inline constexpr std::int64_t kMaxBitmapPixels = std::int64_t{1} << 24;  // 4096 × 4096
inline constexpr int kMaxIconSide = 256;  // the most an icon directory can state

[[noreturn]] void ThrowNotValid(const char* text);
[[noreturn]] void ThrowReadError();

// Little-endian fields of a file in memory. A read outside the bytes throws the kind's "not
// valid" error: callers check lengths first, this only keeps a slip from reading past the end.
class Fields {
  public:
    Fields(std::string_view bytes, const char* notValid) : bytes_(bytes), notValid_(notValid) {}

    std::size_t Size() const { return bytes_.size(); }
    std::string_view Bytes() const { return bytes_; }
    bool Has(std::uint64_t offset, std::uint64_t count) const {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }
    // The file must hold `end` bytes; a shorter one ends before its picture is complete.
    void Need(std::uint64_t end) const {
        if (end > bytes_.size())
            ThrowReadError();
    }
    [[noreturn]] void NotValid() const { ThrowNotValid(notValid_); }

    std::uint8_t U8(std::uint64_t at) const {
        Check(at, 1);
        return static_cast<std::uint8_t>(bytes_[at]);
    }
    std::uint16_t U16(std::uint64_t at) const {
        Check(at, 2);
        return static_cast<std::uint16_t>(Byte(at) | Byte(at + 1) << 8);
    }
    std::int16_t I16(std::uint64_t at) const { return static_cast<std::int16_t>(U16(at)); }
    std::uint32_t U32(std::uint64_t at) const {
        Check(at, 4);
        return Byte(at) | Byte(at + 1) << 8 | Byte(at + 2) << 16 | Byte(at + 3) << 24;
    }
    std::int32_t I32(std::uint64_t at) const { return static_cast<std::int32_t>(U32(at)); }
    float F32(std::uint64_t at) const { return std::bit_cast<float>(U32(at)); }
    std::uint32_t BigU32(std::uint64_t at) const {
        Check(at, 4);
        return Byte(at) << 24 | Byte(at + 1) << 16 | Byte(at + 2) << 8 | Byte(at + 3);
    }
    std::string_view Slice(std::uint64_t at, std::uint64_t count) const {
        Check(at, count);
        return bytes_.substr(at, count);
    }

  private:
    void Check(std::uint64_t at, std::uint64_t count) const {
        if (!Has(at, count))
            NotValid();
    }
    std::uint32_t Byte(std::uint64_t at) const { return static_cast<unsigned char>(bytes_[at]); }

    std::string_view bytes_;
    const char* notValid_;
};

// Whether the first bytes of a file are a prefix of `magic` (the file may be shorter).
bool StartsLike(std::string_view bytes, std::string_view magic);

// Decodes bytes that passed our checks with Qt's reader of `format`, nothing detected from the
// content. A null image when Qt fails.
QImage DecodeWithQt(std::string_view bytes, const char* format);

QImage LoadBitmap(std::string_view bytes);
QImage LoadIcon(std::string_view bytes);
// Placeable Windows metafiles and enhanced metafiles, told apart by their first bytes.
QImage LoadMetafile(std::string_view bytes);
QImage PlayWmf(std::string_view bytes);
QImage PlayEmf(std::string_view bytes);

// Most records a metafile may have; a longer one is not valid.
inline constexpr std::size_t kMaxMetafileRecords = 1'000'000;
// Most objects a metafile's object table holds at once.
inline constexpr std::size_t kMaxMetafileObjects = 65'536;

}  // namespace pictures::detail
