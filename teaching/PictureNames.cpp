/*
 * Finds the file behind a picture name in a task, and makes names for new picture files.
 * PicturePath leaves the lookup to the engine and then settles letter case through
 * ResolveWithoutCase. SafePictureName works on whole UTF-8 characters, cleans the stem, and then
 * asks the caller's predicate until a name is free. Nothing here keeps state or creates a file.
 */
#include "teaching/PictureNames.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <vector>

#include "engine/PicturePath.h"
#include "platform/CodePage.h"
#include "platform/Paths.h"

namespace teaching {

namespace {

// The characters of a UTF-8 text, each as its bytes.
std::vector<std::string> Characters(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t len = platform::Utf8Length(b);
        // A character cut off by the end of the text takes just the bytes that are left, so i
        // lands exactly on the end.
        if (i + len > text.size())
            len = text.size() - i;
        out.emplace_back(text.substr(i, len));
        i += len;
    }
    return out;
}

bool Allowed(const std::string& ch) {
    if (ch.size() == 1) {
        const auto c = static_cast<unsigned char>(ch[0]);
        return std::isalnum(c) || c == '-' || c == '_';
    }
    // The letters accepted below take two bytes in UTF-8. Ж is D0 96: 0x10 << 6 gives 0x400, and
    // 0x16 makes it U+0416, inside the range.
    if (ch.size() != 2)
        return false;
    // А..я (U+0410..U+044F), Ё and ё.
    const char32_t cp = ((static_cast<unsigned char>(ch[0]) & 0x1Fu) << 6) |
                        (static_cast<unsigned char>(ch[1]) & 0x3Fu);
    return (cp >= 0x0410 && cp <= 0x044F) || cp == 0x0401 || cp == 0x0451;
}

bool IsDeviceName(const std::string& name) {
    std::string upper;
    for (const char ch : name)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    static constexpr std::array<const char*, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
    for (const char* device : kPlain) {
        if (upper == device)
            return true;
    }
    // The size test comes first so that upper[3] exists. com1 counts as a device here, COM0 and
    // COM10 do not.
    return upper.size() == 4 &&
           (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
           upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace

std::string PicturePath(const std::string& taskFolder, std::string_view name,
                        const std::string& networkRoot) {
    const std::string folder = (taskFolder.empty() ? std::string(".") : taskFolder) + "/";
    if (name.empty())
        return platform::ResolveWithoutCase(folder);
    // Found as the pupil's program finds a later question's picture, from the task's folder.
    constexpr std::int32_t kLaterQuestion = 2;
    return platform::ResolveWithoutCase(engine::PictureOf(kLaterQuestion, name,
                                                          platform::TextEncoding::Utf8,
                                                          {folder, networkRoot, folder})
                                            .path);
}

std::string SafePictureName(std::string_view stem, std::string_view extension,
                            const std::function<bool(const std::string&)>& taken) {
    std::string base;
    std::size_t letters = 0;
    bool gap = false;
    for (const std::string& ch : Characters(stem)) {
        if (letters >= 40)
            break;
        if (Allowed(ch)) {
            // A gap is written only once an allowed character follows it, so "!a  b?" gives a_b.
            if (gap && !base.empty()) {
                base += '_';
                ++letters;
            }
            gap = false;
            base += ch;
            ++letters;
        } else {
            gap = true;
        }
    }
    while (!base.empty() && (base.back() == '-' || base.back() == '_'))
        base.pop_back();
    if (base.empty())
        base = "рисунок";
    // Tested after the trim above, which would take the added "_" off again: con becomes con_.
    if (IsDeviceName(base))
        base += '_';
    std::string dot(1, '.');
    dot += extension;
    std::string name = base + dot;
    // The number goes before the dot, so photo.png is followed by photo-2.png. An empty taken
    // accepts the first name.
    for (int n = 2; taken && taken(name); ++n)
        name = base + "-" + std::to_string(n) + dot;
    return name;
}

}  // namespace teaching
