// The check's own pass over a task file's bytes: what the loader does not tell. Line ends, a
// byte 26, a byte-order mark, bytes that are not what the teacher meant, and the line of every
// question as a text editor counts it (a CR, an LF or a CR LF each end a line there), in one pass
// through a buffer of one read, with memory of one number a question whatever the file holds.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TextFile.h"

namespace teaching::detail {

inline constexpr std::int64_t kLinesPerQuestion = 6;

// The first place of something the raw pass counts.
struct Occurrence {
    std::int64_t count = 0;
    std::int64_t line = 0;        // as an editor counts
    std::int64_t loaderLine = 0;  // 0-based line as the program counts
    unsigned char byte = 0;

    void Add(std::int64_t editorLine, std::int64_t programLine, unsigned char b) {
        if (count++ == 0) {
            line = editorLine;
            loaderLine = programLine;
            byte = b;
        }
    }
};

// What the bytes tell beyond the questions.
struct RawScan {
    bool byteOrderMark = false;
    bool anyCr = false;
    Occurrence loneLf;
    Occurrence loneCr;
    Occurrence controlByte;
    Occurrence unassigned1251;       // byte 0x98
    Occurrence notUtf8;              // a byte that cannot stand where it stands in UTF-8
    std::int64_t utf8Sequences = 0;  // well-formed characters of two bytes or more
    // The first byte 26, if any: where it stands, and whether anything but line breaks and
    // further bytes 26 follows it.
    bool endOfFileByte = false;
    std::int64_t endOfFileLine = 0;
    std::int64_t endOfFileLoaderLine = 0;
    std::uint64_t bytesAfterEnd = 0;
    bool textAfterEnd = false;
    // Lines as the program reads them.
    std::int64_t programLines = 0;
    // The editor line of every question's first line; the lines of a question's other fields
    // follow one a line, except in the questions listed in fieldLines.
    std::vector<std::int64_t> questionLines;
    std::map<std::int64_t, std::array<std::int64_t, kLinesPerQuestion>> fieldLines;
};

// Reads the file at `path` through once. A file that cannot be opened or read (missing, a
// folder, a FIFO, no right to read it) throws platform::EInOutError.
RawScan ScanFile(const std::string& path);
// The same pass over a file already opened: read to its end and closed (a failing read or close
// throws, as above).
RawScan ScanFile(platform::InputFile& file);
// The same pass over a task file's whole contents in memory.
RawScan ScanBytes(std::string_view bytes);

}  // namespace teaching::detail
