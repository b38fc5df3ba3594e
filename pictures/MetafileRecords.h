// The numbers of the two metafile formats: record types of Windows metafiles and of enhanced
// metafiles, and the values of their fields (pen styles and their end-cap and join bits, brush
// styles, modes, text alignment). Plain C++ and no Qt, so that the picture generator and the
// tests write and patch metafiles with the same names the players read them by.
#pragma once

#include <cstdint>

namespace pictures::gdi {

// The function word of a Windows metafile record.
enum class WmfRecord : std::uint16_t {
    Eof = 0x0000,
    SaveDc = 0x001E,
    CreatePalette = 0x00F7,
    SetBkMode = 0x0102,
    SetMapMode = 0x0103,
    SetPolyFillMode = 0x0106,
    RestoreDc = 0x0127,
    SelectObject = 0x012D,
    SetTextAlign = 0x012E,
    DibCreatePatternBrush = 0x0142,
    DeleteObject = 0x01F0,
    CreatePatternBrush = 0x01F9,
    SetBkColor = 0x0201,
    SetTextColor = 0x0209,
    SetWindowOrg = 0x020B,
    SetWindowExt = 0x020C,
    OffsetWindowOrg = 0x020F,
    LineTo = 0x0213,
    MoveTo = 0x0214,
    CreatePenIndirect = 0x02FA,
    CreateFontIndirect = 0x02FB,
    CreateBrushIndirect = 0x02FC,
    Polygon = 0x0324,
    Polyline = 0x0325,
    ScaleWindowExt = 0x0410,
    Ellipse = 0x0418,
    Rectangle = 0x041B,
    TextOut = 0x0521,
    PolyPolygon = 0x0538,
    RoundRect = 0x061C,
    CreateRegion = 0x06FF,
    ExtTextOut = 0x0A32,
};

// The type of an enhanced metafile record.
enum class EmfRecord : std::uint32_t {
    Header = 1,
    PolyBezier = 2,
    Polygon = 3,
    Polyline = 4,
    PolyBezierTo = 5,
    PolylineTo = 6,
    PolyPolyline = 7,
    PolyPolygon = 8,
    SetWindowExtEx = 9,
    SetWindowOrgEx = 10,
    SetViewportExtEx = 11,
    SetViewportOrgEx = 12,
    Eof = 14,
    SetMapMode = 17,
    SetBkMode = 18,
    SetPolyFillMode = 19,
    SetTextAlign = 22,
    SetTextColor = 24,
    SetBkColor = 25,
    MoveToEx = 27,
    ScaleViewportExtEx = 31,
    ScaleWindowExtEx = 32,
    SaveDc = 33,
    RestoreDc = 34,
    SetWorldTransform = 35,
    ModifyWorldTransform = 36,
    SelectObject = 37,
    CreatePen = 38,
    CreateBrushIndirect = 39,
    DeleteObject = 40,
    Ellipse = 42,
    Rectangle = 43,
    RoundRect = 44,
    CreatePalette = 49,
    LineTo = 54,
    BeginPath = 59,
    EndPath = 60,
    CloseFigure = 61,
    FillPath = 62,
    StrokeAndFillPath = 63,
    StrokePath = 64,
    SelectClipPath = 67,
    AbortPath = 68,
    ExtCreateFontIndirectW = 82,
    ExtTextOutA = 83,
    ExtTextOutW = 84,
    PolyBezier16 = 85,
    Polygon16 = 86,
    Polyline16 = 87,
    PolyBezierTo16 = 88,
    PolylineTo16 = 89,
    PolyPolyline16 = 90,
    PolyPolygon16 = 91,
    CreateMonoBrush = 93,
    CreateDibPatternBrushPt = 94,
    ExtCreatePen = 95,
};

// The number of a record type, as the file holds it.
constexpr std::uint16_t Number(WmfRecord record) {
    return static_cast<std::uint16_t>(record);
}
constexpr std::uint32_t Number(EmfRecord record) {
    return static_cast<std::uint32_t>(record);
}

// A pen's style word: the line style in its lowest bits, then the end cap, the join, and
// whether the pen is geometric (enhanced metafiles only).
inline constexpr unsigned kPsSolid = 0, kPsDash = 1, kPsDot = 2, kPsDashDot = 3, kPsDashDotDot = 4,
                          kPsNull = 5;
inline constexpr unsigned kPsStyleMask = 0x0000F;
inline constexpr unsigned kPsEndCapMask = 0x00F00, kPsEndCapSquare = 0x00100,
                          kPsEndCapFlat = 0x00200;
inline constexpr unsigned kPsJoinMask = 0x0F000, kPsJoinBevel = 0x01000, kPsJoinMiter = 0x02000;
inline constexpr unsigned kPsGeometric = 0x10000;
// What a pen keeps of a style word: its line style, end cap and join.
inline constexpr unsigned kPsLineBits = kPsStyleMask | kPsEndCapMask | kPsJoinMask;

inline constexpr unsigned kBsSolid = 0, kBsNull = 1, kBsHatched = 2;
inline constexpr int kTransparent = 1, kOpaque = 2;
inline constexpr int kAlternate = 1, kWinding = 2;
inline constexpr unsigned kTaUpdateCp = 1, kTaRight = 2, kTaCenter = 6, kTaBottom = 8,
                          kTaBaseline = 24;
inline constexpr unsigned kEtoOpaque = 2, kEtoClipped = 4, kEtoGlyphIndex = 0x10, kEtoPdy = 0x2000;
inline constexpr int kMmText = 1, kMmLoMetric = 2, kMmHiMetric = 3, kMmLoEnglish = 4,
                     kMmHiEnglish = 5, kMmTwips = 6, kMmIsotropic = 7, kMmAnisotropic = 8;

// ModifyWorldTransform's modes.
inline constexpr std::uint32_t kMwtIdentity = 1, kMwtLeftMultiply = 2, kMwtRightMultiply = 3;

// A stock object in an enhanced metafile's SelectObject: this bit and the object's number.
inline constexpr std::uint32_t kStockObject = 0x80000000u;
inline constexpr std::uint32_t kNullBrush = 5, kNullPen = 8, kSystemFont = 13;

}  // namespace pictures::gdi
