/*
 * Turns quiz files of several formats into the questions of a task file, and holds the text, HTML,
 * base64 and picture helpers for that work. ReadQuiz hands the bytes to the reader of the format,
 * or unpacks a task file itself, and returns questions with findings. ToTask consumes that result,
 * leaves out the questions that do not fit a task, and returns the others with the findings in
 * line order. Embedded pictures pass through a PictureStore: FolderPictureStore writes them beside
 * the task, while TaskFolderPictures reads a task's pictures into memory. A question's problems
 * are gathered as text, so one bad question does not stop the rest.
 */
#include "teaching/Quiz.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/TaskLoader.h"
#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "platform/Folders.h"
#include "platform/SaveFile.h"
#include "platform/TextFile.h"
#include "teaching/PictureNames.h"

namespace teaching {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Compares with ASCII blanks directly, so the result does not depend on the locale and the bytes
// of Cyrillic letters, negative where char is signed, are fine to pass.
bool IsBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v';
}

// Writes one code point as one to four bytes. U+2014 takes the third branch and gives E2 80 94.
// The caller must keep out surrogates and values above 0x10FFFF, which are not checked here;
// DecodeEntity does so before calling.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The named entities teachers' quiz files use; any other is a problem, not text.
struct NamedEntity {
    std::string_view name;
    std::uint32_t code;
};
constexpr std::array<NamedEntity, 18> kEntities{{
    {"amp", '&'},
    {"lt", '<'},
    {"gt", '>'},
    {"quot", '"'},
    {"apos", '\''},
    {"nbsp", ' '},
    {"laquo", 0xAB},
    {"raquo", 0xBB},
    {"mdash", 0x2014},
    {"ndash", 0x2013},
    {"hellip", 0x2026},
    {"deg", 0xB0},
    {"times", 0xD7},
    {"divide", 0xF7},
    {"plusmn", 0xB1},
    {"minus", 0x2212},
    {"copy", 0xA9},
    {"middot", 0xB7},
}};

// The entity at text[i] == '&': its character appended to `out`, and how many bytes it took;
// 0 when it is not an entity at all (a lone "&" is text).
std::size_t DecodeEntity(std::string_view text, std::size_t i, std::string& out,
                         std::vector<std::string>& problems) {
    const std::size_t end = text.find(';', i);
    // The distance limit keeps a lone "&" from pairing with a semicolon far along the text. It
    // counts the "&" itself, so at most 11 characters fit between the two signs. "&;" has no name
    // and stays text.
    if (end == std::string_view::npos || end - i > 12 || end == i + 1)
        return 0;
    const std::string_view name = text.substr(i + 1, end - i - 1);
    if (name[0] == '#') {
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty())
            return 0;
        std::uint32_t code = 0;
        for (const char ch : digits) {
            int digit = -1;
            if (ch >= '0' && ch <= '9')
                digit = ch - '0';
            else if (hex && ch >= 'a' && ch <= 'f')
                digit = ch - 'a' + 10;
            else if (hex && ch >= 'A' && ch <= 'F')
                digit = ch - 'A' + 10;
            // A character that is no digit of the chosen base makes the whole thing plain text,
            // without a problem: "&#12a;" is kept as written, while "&#x12a;" is a number.
            if (digit < 0)
                return 0;
            code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            // Stopping here keeps code from wrapping round: from at most 0x10FFFF, one more
            // hexadecimal digit still fits in 32 bits.
            if (code > 0x10FFFF)
                break;
        }
        // These numbers have no character to write: zero, values past the end of Unicode, and the
        // surrogates, which UTF-8 may not encode. The entity is consumed and reported, and nothing
        // is added to out.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            problems.push_back("непонятная запись «" + std::string(text.substr(i, end - i + 1)) +
                               "»");
            return end - i + 1;
        }
        // A no-break space given by number becomes the same plain space as "&nbsp;", so both
        // spellings read alike.
        AppendUtf8(out, code == 0xA0 ? ' ' : code);
        return end - i + 1;
    }
    // The comparison is case-sensitive, so "&AMP;" is not found here and ends up as a problem
    // below.
    for (const NamedEntity& entity : kEntities) {
        if (entity.name == name) {
            AppendUtf8(out, entity.code);
            return end - i + 1;
        }
    }
    // A name of Latin letters and digits looks like a real entity that is not in the table, so it
    // is reported. With anything else inside, as in "a & b; c", the "&" was ordinary text and 0 is
    // returned.
    for (const char ch : name) {
        if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')))
            return 0;
    }
    problems.push_back("непонятная запись «" + std::string(text.substr(i, end - i + 1)) + "»");
    return end - i + 1;
}

// Changes A to Z only and keeps the length, so an offset found in the lowered copy also fits the
// original text. Attribute relies on this.
std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
}

// The value of attribute `name` in a tag's text (`<img src="…" alt=…>`), entities decoded.
std::string Attribute(std::string_view tag, std::string_view name) {
    // The search runs in the lowered copy but the value is cut from tag, so a file name keeps its
    // letter case. The name passed in must itself be in lower case.
    const std::string lower = LowerAscii(tag);
    std::size_t at = 0;
    while ((at = lower.find(name, at)) != std::string::npos) {
        // A blank before the name and "=" after it are required, so looking for src passes over
        // data-src= and srcset= and goes on to the next match.
        const bool starts = at > 0 && IsBlank(lower[at - 1]);
        std::size_t i = at + name.size();
        while (i < lower.size() && IsBlank(lower[i]))
            ++i;
        if (!starts || i >= lower.size() || lower[i] != '=') {
            at += name.size();
            continue;
        }
        ++i;
        while (i < lower.size() && IsBlank(lower[i]))
            ++i;
        std::string_view value;
        if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
            // Without a closing quote the value runs to the end of the tag. The other kind of
            // quote may stand inside the value.
            const std::size_t close = tag.find(tag[i], i + 1);
            value = tag.substr(
                i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1);
        } else {
            std::size_t e = i;
            while (e < tag.size() && !IsBlank(tag[e]) && tag[e] != '>' && tag[e] != '/')
                ++e;
            value = tag.substr(i, e - i);
        }
        // Problems with entities in an attribute are dropped: an unknown one vanishes from the
        // value without a finding.
        std::vector<std::string> ignored;
        std::string out;
        for (std::size_t k = 0; k < value.size();) {
            if (value[k] == '&') {
                const std::size_t took = DecodeEntity(value, k, out, ignored);
                if (took > 0) {
                    k += took;
                    continue;
                }
            }
            out += value[k++];
        }
        return out;
    }
    // A missing attribute gives the same empty string as an empty one, so callers cannot tell them
    // apart.
    return {};
}

}  // namespace

const char* QuizFormatName(QuizFormat format) {
    switch (format) {
        case QuizFormat::Task:
            return "файл задания";
        case QuizFormat::Aiken:
            return "Aiken";
        case QuizFormat::Gift:
            return "GIFT";
        case QuizFormat::MoodleXml:
            return "Moodle XML";
        case QuizFormat::Csv:
            return "CSV";
    }
    // Reached only by a value outside the cases above.
    return "";
}

QuizRead ReadQuiz(QuizFormat format, std::string_view bytes) {
    // The Task case leaves the switch and is unpacked below; the other formats return straight
    // from their readers.
    switch (format) {
        case QuizFormat::Aiken:
            return ReadAiken(bytes);
        case QuizFormat::Gift:
            return ReadGift(bytes);
        case QuizFormat::MoodleXml:
            return ReadMoodleXml(bytes);
        case QuizFormat::Csv:
            return ReadQuizCsv(bytes);
        case QuizFormat::Task:
            break;
    }
    // A task file is every question as it is: right first, three wrong ones, the picture.
    QuizRead read;
    const TaskModel model = TaskModel::FromBytes(bytes);
    for (const std::string& change : model.Changes())
        read.findings.push_back({Severity::Warning, 0, 0, change});
    for (std::int32_t q = 1; q <= model.QuestionCount(); ++q) {
        const TaskQuestion& task = model.Question(q);
        QuizQuestion question;
        question.line = TaskLineOf(q);
        question.text = task[TaskField::Question];
        question.answers.push_back({task[TaskField::Correct], true});
        for (TaskField f : {TaskField::Wrong1, TaskField::Wrong2, TaskField::Wrong3})
            question.answers.push_back({task[f], false});
        question.picture = task[TaskField::Picture];
        read.questions.push_back(std::move(question));
    }
    return read;
}

// Reports just the first field whose blanks would be lost, so a question gets at most one such
// warning. Pass runs as true for a format that also merges repeated spaces.
std::optional<Finding> BlankWarning(const TaskQuestion& question, std::int32_t q,
                                    const char* format, bool runs) {
    // The last field, the picture name, is left out. The fields lie on consecutive lines, so
    // adding f to the question's first line gives the line to show.
    for (int f = 0; f < kTaskFieldCount - 1; ++f) {
        const std::string& text = question.fields[static_cast<std::size_t>(f)];
        const bool ends = TrimBlanks(text).size() != text.size();
        // Repeated spaces are looked for in the question text alone, which is field 0; the answers
        // are checked at their ends only.
        const bool twice = runs && f == 0 && text.find("  ") != std::string::npos;
        if (ends || twice) {
            return Finding{Severity::Warning, q, TaskLineOf(q) + f,
                           "Вопрос " + std::to_string(q) + ": пробелы " +
                               (ends ? "в начале или в конце текста" : "подряд в тексте") +
                               " формат " + format +
                               " не сохраняет: при обратном переносе "
                               "их не будет."};
        }
    }
    return std::nullopt;
}

std::int64_t TaskLineOf(std::int32_t q) {
    return static_cast<std::int64_t>(q - 1) * kTaskFieldCount + 1;
}

bool DecodeQuizFile(std::string_view bytes, std::string& text, QuizRead& read) {
    bool broken = false;
    text = DecodeQuizText(bytes, broken);
    if (broken) {
        read.findings.push_back({Severity::Error, 0, 1,
                                 "Файл начинается меткой UTF-8, но дальше в нём не текст UTF-8; "
                                 "сохраните его в UTF-8 ещё раз."});
    }
    return !broken;
}

// Gives UTF-8 whatever encoding the file has. TaskEncoding picks the encoding, and broken is set
// when it does not pick code page 1251 and the bytes after any mark are not valid UTF-8.
std::string DecodeQuizText(std::string_view bytes, bool& broken) {
    broken = false;
    const bool mark = bytes.substr(0, 3) == kByteOrderMark;
    if (engine::TaskEncoding(bytes) == platform::TextEncoding::Cp1251)
        return platform::Cp1251ToUtf8(bytes);
    // The mark is taken off so that it does not become part of the first line.
    if (mark)
        bytes.remove_prefix(3);
    if (!platform::IsValidUtf8(bytes)) {
        broken = true;
        return {};
    }
    return std::string(bytes);
}

// The views point into text, which must outlive them. Empty lines in the middle are kept, so an
// index plus one is the line number in the file.
std::vector<std::string_view> SplitAnyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.push_back(text.substr(start, i - start));
        // A carriage return with a line feed is one line end; without this step each such pair
        // would add an empty line and shift the numbers after it.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // A line end that closes the text does not open another line: "a\n" and "a" both give one
    // line, and an empty text gives none.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// Returns a view into the caller's text, empty when there is nothing but blanks. Blanks inside the
// text stay.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Collects text into lines, where a block tag, opening or closing, starts a new one, then joins
// those that are not blank. "<p>a</p><p>b</p>" gives "a\nb". The line break matters later, since
// ToTask refuses a field that holds one. Pass a null images when the picture sources are not
// wanted.
std::string HtmlToPlain(std::string_view html, std::vector<std::string>* images,
                        std::vector<std::string>& problems) {
    static constexpr std::array<std::string_view, 14> kBreaks{
        "br", "p", "div", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "table"};
    // One line exists from the start, so lines.back() is valid before any tag has been seen.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < html.size();) {
        const char ch = html[i];
        if (ch == '<') {
            // Comments are handled before tags because they may contain ">". One that is never
            // closed swallows the rest of the text.
            if (html.substr(i, 4) == "<!--") {
                const std::size_t end = html.find("-->", i + 4);
                i = end == std::string_view::npos ? html.size() : end + 3;
                continue;
            }
            const std::size_t end = html.find('>', i);
            // With no ">" anywhere after it, the "<" is kept as text and reading goes on from the
            // next character.
            if (end == std::string_view::npos) {
                lines.back() += ch;
                ++i;
                continue;
            }
            const std::string_view tag = html.substr(i + 1, end - i - 1);
            // Skips the slash of a closing tag, and the scan below stops at a slash or blank, so
            // "</P>", "<p class=x>" and "<br/>" give p, p and br.
            std::size_t n = tag.starts_with('/') ? 1 : 0;
            std::size_t e = n;
            while (e < tag.size() && !IsBlank(tag[e]) && tag[e] != '/' && tag[e] != '>')
                ++e;
            const std::string name = LowerAscii(tag.substr(n, e - n));
            if (std::find(kBreaks.begin(), kBreaks.end(), name) != kBreaks.end())
                lines.emplace_back();
            if (name == "img" && images != nullptr)
                images->push_back(Attribute(tag, "src"));
            if (name == "script" || name == "style") {
                const std::size_t close = LowerAscii(html.substr(end)).find("</" + name);
                i = close == std::string::npos ? html.size() : end + close;
                continue;
            }
            i = end + 1;
            continue;
        }
        if (ch == '&') {
            // The character goes straight into the line, so spaces made by "&nbsp;" are not merged
            // with each other as source blanks are.
            const std::size_t took = DecodeEntity(html, i, lines.back(), problems);
            if (took > 0) {
                i += took;
                continue;
            }
        }
        // In HTML a line end in the source is a blank like any other.
        if (IsBlank(ch)) {
            // A run of blanks leaves one space, and none at the start of a line.
            if (!lines.back().empty() && lines.back().back() != ' ')
                lines.back() += ' ';
            ++i;
            continue;
        }
        lines.back() += ch;
        ++i;
    }
    std::string out;
    // Neighbouring block tags leave empty lines behind; dropping them here means the result has no
    // blank lines and no break at either end.
    for (const std::string& line : lines) {
        const std::string_view text = TrimBlanks(line);
        if (text.empty())
            continue;
        if (!out.empty())
            out += '\n';
        out += text;
    }
    return out;
}

// Each source character is looked at once, so the "&" of an entity just written is not escaped
// again.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        switch (ch) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

// Gathers six bits per digit and writes three bytes for each four digits. Blanks are skipped, so
// wrapped lines are fine, and missing "=" signs are accepted. An empty optional means bad text or
// more than limit bytes.
std::optional<std::string> DecodeBase64(std::string_view text, std::size_t limit) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    int padding = 0;
    for (const char ch : text) {
        if (IsBlank(ch))
            continue;
        int value = -1;
        if (ch >= 'A' && ch <= 'Z')
            value = ch - 'A';
        else if (ch >= 'a' && ch <= 'z')
            value = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9')
            value = ch - '0' + 52;
        else if (ch == '+')
            value = 62;
        else if (ch == '/')
            value = 63;
        else if (ch == '=') {
            ++padding;
            continue;
        }
        // Nothing but "=" and blanks may follow the first "=".
        if (value < 0 || padding > 0)
            return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            out += static_cast<char>(bits >> 16);
            out += static_cast<char>((bits >> 8) & 0xFF);
            out += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
            // Checked after each group so that oversized input stops early; out passes the limit
            // by at most three bytes before that.
            if (out.size() > limit)
                return std::nullopt;
        }
    }
    // One leftover digit holds six bits, too few for a byte.
    if (count == 1 || padding > 2)
        return std::nullopt;
    // Two digits hold 12 bits, of which the low four are filler: "TQ" is 19 and 16, or 1232, and
    // 1232 >> 4 is 77, the letter M. Three digits hold 18 bits, with two of filler.
    if (count == 2) {
        out += static_cast<char>(bits >> 4);
    } else if (count == 3) {
        out += static_cast<char>(bits >> 10);
        out += static_cast<char>((bits >> 2) & 0xFF);
    }
    if (out.size() > limit)
        return std::nullopt;
    return out;
}

std::string EncodeBase64(std::string_view bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each started group of three bytes takes four characters, so 4 bytes need 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts to unsigned char matter: a negative char would spread its sign bits over the
        // neighbouring bytes.
        const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                                (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                                static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    // One byte left gives two digits and "==", two bytes give three digits and "=". The letter M
    // alone becomes "TQ==", which DecodeBase64 turns back into M.
    if (i + 1 == bytes.size()) {
        const std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                                (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Writes the picture into the task's picture folder and returns the name relative to the task
// folder, ready for the Picture field. File errors of the platform leave as PictureRefused, which
// ToTask turns into a problem of that one question.
std::string FolderPictureStore::Store(const EmbeddedPicture& picture) {
    if (picture.bytes.size() > kMaxEmbeddedPicture)
        throw PictureRefused("рисунок «" + picture.name + "» больше 8 МБ");
    // Only the last part of the name counts: a file may call itself "../../x" or "C:\x".
    std::string_view base = picture.name;
    const std::size_t slash = base.find_last_of("/\\:");
    if (slash != std::string_view::npos)
        base.remove_prefix(slash + 1);
    // The last dot divides the name, so archive.tar.gz has the stem archive.tar, which
    // SafePictureName makes archive_tar. For ".png" the stem is empty and its default name is
    // used.
    const std::size_t dot = base.rfind('.');
    const std::string_view stem = dot == std::string_view::npos ? base : base.substr(0, dot);
    std::string ext;
    if (dot != std::string_view::npos) {
        // Keeps up to eight Latin letters and digits of the extension, in lower case: "JPG?"
        // becomes jpg.
        for (const char ch : LowerAscii(base.substr(dot + 1))) {
            if (((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) && ext.size() < 8)
                ext += ch;
        }
    }
    if (ext.empty())
        ext = "bin";
    const std::string folder =
        (taskFolder_.empty() ? std::string(".") : taskFolder_) + "/" + kPictureFolder;
    try {
        platform::MakeFolder(folder);
        // Another picture of the same name stays: this one takes the next free name.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            // A folder of the same name also counts as taken.
            const std::string name = SafePictureName(stem, ext, [&](const std::string& candidate) {
                return platform::FileExists(folder + "/" + candidate) ||
                       platform::IsFolder(folder + "/" + candidate);
            });
            // A false result sends the loop round to look for a free name again; the cap on
            // attempts makes sure it ends.
            if (platform::WriteNewFile(folder + "/" + name, picture.bytes))
                return std::string(kPictureFolder) + "/" + name;
        }
    } catch (const platform::EInOutError& error) {
        throw PictureRefused("рисунок «" + picture.name +
                             "» не удалось записать: " + ErrorBoxText(error.what()));
    }
    throw PictureRefused("рисунок «" + picture.name + "» не удалось записать");
}

// Looks the name up through PicturePath. On failure the result is empty and why holds the reason
// for the user; on success why is left untouched.
std::optional<EmbeddedPicture> TaskFolderPictures::Read(std::string_view name,
                                                        std::string& why) const {
    const std::string path = PicturePath(taskFolder_, name, networkRoot_);
    try {
        // The limit is the one Store applies, so a picture read here is not too large to be stored
        // again.
        std::optional<std::string> bytes = platform::ReadSmallFile(path, kMaxEmbeddedPicture);
        if (!bytes) {
            why = "файл больше 8 МБ";
            return std::nullopt;
        }
        EmbeddedPicture picture;
        std::string_view base = name;
        const std::size_t slash = base.find_last_of("/\\");
        if (slash != std::string_view::npos)
            base.remove_prefix(slash + 1);
        // Only the last part of the name goes along with the bytes, without the folders it was
        // found through.
        picture.name = std::string(base);
        picture.bytes = *std::move(bytes);
        return picture;
    } catch (const platform::EInOutError& error) {
        why = ErrorBoxText(error.what());
        return std::nullopt;
    }
}

// Takes read by value because its findings and problems are moved out. Without an encoding the
// code page check is skipped, and a null pictures refuses questions that carry an embedded
// picture.
TaskImport ToTask(QuizRead read, std::optional<platform::TextEncoding> encoding,
                  PictureStore* pictures) {
    TaskImport out;
    out.findings = std::move(read.findings);
    std::int32_t number = 0;
    for (QuizQuestion& question : read.questions) {
        // Counts refused questions too, so the number in a message is the place in the source
        // file, not in out.questions.
        ++number;
        std::vector<std::string> problems = std::move(question.problems);
        const auto rights = std::count_if(question.answers.begin(), question.answers.end(),
                                          [](const QuizAnswer& a) { return a.right; });
        const auto wrongs = static_cast<std::int64_t>(question.answers.size()) - rights;
        // Each check runs only while problems is empty, so the reader's own problems come first
        // and no follow-up complaints pile on top of them.
        if (problems.empty() && rights != 1) {
            problems.push_back(rights == 0 ? std::string("нет правильного ответа")
                                           : Plural(rights, "правильный ответ", "правильных ответа",
                                                    "правильных ответов"));
            if (rights > 1)
                problems.back() = "у вопроса " + problems.back();
        }
        if (problems.empty() && wrongs != 3) {
            problems.push_back(wrongs == 0
                                   ? std::string("нет неверных ответов")
                                   : "у вопроса " + Plural(wrongs, "неверный ответ",
                                                           "неверных ответа", "неверных ответов"));
        }
        TaskQuestion task;
        if (problems.empty()) {
            task[TaskField::Question] = question.text;
            int wrong = 0;
            // The counts checked above make this fit: one right answer and three wrong ones, so
            // wrong goes from 0 to 2 and fills Wrong1 to Wrong3 in source order. Those enum values
            // must stay consecutive.
            for (const QuizAnswer& answer : question.answers) {
                if (answer.right)
                    task[TaskField::Correct] = answer.text;
                else
                    task[static_cast<TaskField>(static_cast<int>(TaskField::Wrong1) + wrong++)] =
                        answer.text;
            }
            task[TaskField::Picture] = question.picture;
            static const char* const kWhat[kTaskFieldCount] = {
                "в тексте вопроса",    "в правильном ответе", "в неверном ответе 1",
                "в неверном ответе 2", "в неверном ответе 3", "в имени рисунка"};
            // Stops at the first field with a problem. kWhat is indexed like fields, so the two
            // must keep the same order.
            for (int f = 0; f < kTaskFieldCount && problems.empty(); ++f) {
                const std::string& field = task.fields[static_cast<std::size_t>(f)];
                if (field.find_first_of("\r\n") != std::string::npos) {
                    problems.push_back(std::string(kWhat[f]) +
                                       " перевод строки, а в файле задания каждое поле занимает "
                                       "ровно одну строку");
                } else if (auto refusal = TaskModel::Refusal(field)) {
                    problems.push_back(std::string(kWhat[f]) + ": " + refusal->what());
                } else if (encoding == platform::TextEncoding::Cp1251) {
                    const std::string missing = platform::FirstWithoutCp1251(field);
                    if (!missing.empty()) {
                        problems.push_back(std::string(kWhat[f]) + " знак «" + missing +
                                           "», которого нет в кодировке задания Windows-1251");
                    }
                }
            }
        }
        // Storing comes last because it writes a file: a question refused by the checks above
        // leaves no stray picture behind. The stored name replaces the one from question.picture.
        if (problems.empty() && question.embedded) {
            if (pictures == nullptr) {
                problems.push_back("рисунок «" + question.embedded->name +
                                   "» некуда записать: сначала сохраните задание");
            } else {
                try {
                    task[TaskField::Picture] = pictures->Store(*question.embedded);
                } catch (const PictureRefused& error) {
                    problems.push_back(error.what());
                }
            }
        }
        if (!problems.empty()) {
            std::string message = "Вопрос " + std::to_string(number) + ": ";
            for (std::size_t i = 0; i < problems.size(); ++i)
                message += (i > 0 ? "; " : "") + problems[i];
            message +=
                ". В файле задания у вопроса ровно один правильный ответ и три неверных, каждый "
                "в одну строку; этот вопрос не перенесён.";
            out.findings.push_back({Severity::Error, number, question.line, std::move(message)});
            continue;
        }
        out.questions.push_back(std::move(task));
    }
    // Reader findings and refusals are merged by line. The stable sort keeps findings of the same
    // line in the order they were added.
    std::stable_sort(out.findings.begin(), out.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return out;
}

}  // namespace teaching
