#include "teaching/Check.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "engine/QuestionStore.h"
#include "engine/TaskLoader.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/textfile.h"

#ifndef SCHOOLTEST_NETWORK_ROOT
#define SCHOOLTEST_NETWORK_ROOT "/net"
#endif

namespace teaching {

namespace {

constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;
constexpr unsigned char kTab = 9;
constexpr unsigned char kEndOfFile = 26;
constexpr std::int64_t kLinesPerQuestion = 6;

// Longer texts are certainly too long for their place; only their start is measured.
constexpr std::size_t kMeasuredAnswerBytes = 1024;
constexpr std::size_t kMeasuredQuestionBytes = 8192;
// How much of a text a message quotes.
constexpr std::size_t kQuotedCharacters = 60;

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

// What the bytes tell beyond the questions: gathered in one pass over the file, with memory
// of one number per question whatever the file holds.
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

// A streaming check of UTF-8: well-formed sequences, no overlong forms, no surrogates, nothing
// above U+10FFFF (as platform::IsValidUtf8 decides for the whole file).
class Utf8Walker {
  public:
    // Feeds one byte; false when the byte (or the sequence it ends) is not UTF-8.
    // `failedLead` tells the byte that started the broken sequence.
    bool Feed(unsigned char b, bool& completed, unsigned char& failedLead) {
        completed = false;
        if (need_ > 0) {
            if (b >= lo_ && b <= hi_) {
                lo_ = 0x80;
                hi_ = 0xBF;
                if (--need_ == 0)
                    completed = true;
                return true;
            }
            failedLead = lead_;
            need_ = 0;
            // The byte itself starts afresh; a second failure in it is counted with this one.
            unsigned char ignored = 0;
            bool ignoredDone = false;
            Feed(b, ignoredDone, ignored);
            completed = ignoredDone;
            return false;
        }
        if (b < 0x80)
            return true;
        lead_ = b;
        lo_ = 0x80;
        hi_ = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need_ = 1;
        } else if (b == 0xE0) {
            need_ = 2;
            lo_ = 0xA0;
        } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
            need_ = 2;
        } else if (b == 0xED) {
            need_ = 2;
            hi_ = 0x9F;
        } else if (b == 0xF0) {
            need_ = 3;
            lo_ = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            need_ = 3;
        } else if (b == 0xF4) {
            need_ = 3;
            hi_ = 0x8F;
        } else {
            failedLead = b;
            return false;
        }
        return true;
    }
    // True when the text ended inside a sequence.
    bool Unfinished() const { return need_ > 0; }
    unsigned char Lead() const { return lead_; }

  private:
    int need_ = 0;
    unsigned char lo_ = 0x80;
    unsigned char hi_ = 0xBF;
    unsigned char lead_ = 0;
};

class Scanner {
  public:
    explicit Scanner(RawScan& scan) : scan_(scan) {}

    void Feed(const unsigned char* data, std::size_t size) {
        std::size_t i = 0;
        // A UTF-8 mark counts only as the file's very first three bytes.
        while (!started_ && i < size) {
            head_ += static_cast<char>(data[i++]);
            if (head_.size() == 3 || head_ != kMark.substr(0, head_.size()))
                Start();
        }
        for (; i < size; ++i)
            Byte(data[i]);
    }

    void Finish() {
        if (!started_)
            Start();
        if (!ended_)
            EndOfText();
    }

  private:
    void Byte(unsigned char b) {
        if (ended_) {
            ++scan_.bytesAfterEnd;
            if (b != kCr && b != kLf && b != kEndOfFile)
                scan_.textAfterEnd = true;
            return;
        }
        if (b == kEndOfFile) {
            EndOfText();
            ended_ = true;
            scan_.endOfFileByte = true;
            scan_.endOfFileLine = editorLine_;
            scan_.endOfFileLoaderLine = atLineStart_ ? scan_.programLines : scan_.programLines - 1;
            return;
        }
        if (pendingCr_) {
            pendingCr_ = false;
            if (b == kLf)
                return;  // the LF of a CR LF: part of the line break
            scan_.loneCr.Add(crLine_, crLoaderLine_, kCr);
        }
        if (atLineStart_) {
            StartLine();
        }
        if (b == kCr) {
            scan_.anyCr = true;
            pendingCr_ = true;
            crLine_ = editorLine_;
            crLoaderLine_ = scan_.programLines - 1;
            ++editorLine_;
            atLineStart_ = true;
        } else if (b == kLf) {
            scan_.loneLf.Add(editorLine_, scan_.programLines - 1, kLf);
            ++editorLine_;
        } else if (b < 0x20 && b != kTab) {
            scan_.controlByte.Add(editorLine_, scan_.programLines - 1, b);
        } else if (b == 0x98) {
            scan_.unassigned1251.Add(editorLine_, scan_.programLines - 1, b);
        }
        Utf8(b);
    }

    void Start() {
        started_ = true;
        if (head_ == kMark) {
            scan_.byteOrderMark = true;
            return;
        }
        for (char c : head_)
            Byte(static_cast<unsigned char>(c));
    }

    void Utf8(unsigned char b) {
        if (b < 0x80 && !utf8_.Unfinished())
            return;
        bool completed = false;
        unsigned char lead = 0;
        if (!utf8_.Feed(b, completed, lead)) {
            scan_.notUtf8.Add(editorLine_, scan_.programLines - 1, lead);
        }
        if (completed)
            ++scan_.utf8Sequences;
    }

    void EndOfText() {
        if (pendingCr_) {
            pendingCr_ = false;
            scan_.loneCr.Add(crLine_, crLoaderLine_, kCr);
        }
        if (utf8_.Unfinished()) {
            scan_.notUtf8.Add(editorLine_, scan_.programLines - 1, utf8_.Lead());
        }
    }

    void StartLine() {
        atLineStart_ = false;
        const std::int64_t index = scan_.programLines++;
        const std::int64_t field = index % kLinesPerQuestion;
        if (field == 0) {
            scan_.questionLines.push_back(editorLine_);
            return;
        }
        const std::int64_t q = index / kLinesPerQuestion;
        const std::int64_t first = scan_.questionLines.back();
        auto found = scan_.fieldLines.find(q);
        if (found == scan_.fieldLines.end()) {
            if (editorLine_ == first + field)
                return;
            std::array<std::int64_t, kLinesPerQuestion> lines{};
            for (std::int64_t k = 0; k < kLinesPerQuestion; ++k)
                lines[static_cast<std::size_t>(k)] = first + k;
            found = scan_.fieldLines.emplace(q, lines).first;
        }
        // The fields after this one follow it one a line until told otherwise.
        for (std::int64_t k = field; k < kLinesPerQuestion; ++k)
            found->second[static_cast<std::size_t>(k)] = editorLine_ + (k - field);
    }

    static constexpr std::string_view kMark{"\xEF\xBB\xBF"};

    RawScan& scan_;
    std::string head_;
    bool started_ = false;
    bool ended_ = false;
    bool atLineStart_ = true;
    bool pendingCr_ = false;
    std::int64_t crLine_ = 0;
    std::int64_t crLoaderLine_ = 0;
    std::int64_t editorLine_ = 1;
    Utf8Walker utf8_;
};

RawScan ScanFile(const std::string& path) {
    RawScan scan;
    platform::InputFile file(path);
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[platform::kReadChunk]);
    Scanner scanner(scan);
    for (;;) {
        const std::size_t got =
            file.Read(reinterpret_cast<char*>(buffer.get()), platform::kReadChunk);
        if (got == 0)
            break;
        scanner.Feed(buffer.get(), got);
    }
    scanner.Finish();
    file.Close();
    return scan;
}

// ---- Texts ------------------------------------------------------------------------------------

const char* const kFieldNames[kLinesPerQuestion] = {
    "текст вопроса",    "правильный ответ", "неверный ответ 1",
    "неверный ответ 2", "неверный ответ 3", "строка рисунка",
};

// The first `maxBytes` bytes of a UTF-8 text, not cutting a character.
std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// A text for one line of a message: well-formed UTF-8, control characters as blanks, at most
// kQuotedCharacters characters, "…" where it was cut.
std::string Printable(std::string_view utf8) {
    std::string out;
    std::size_t characters = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (characters == kQuotedCharacters) {
            out += "…";
            break;
        }
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += b < 0x20 || b == 0x7F ? ' ' : static_cast<char>(b);
            ++i;
        } else {
            std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            const std::string_view sequence = utf8.substr(i, length);
            if (length > 1 && sequence.size() == length && platform::IsValidUtf8(sequence)) {
                out += sequence;
            } else {
                out += "\xEF\xBF\xBD";
                length = 1;
            }
            i += length;
        }
        ++characters;
    }
    return out;
}

// The text with its first letter a capital (Russian and Latin letters).
std::string Capitalised(std::string_view text) {
    std::string out(text);
    if (out.empty())
        return out;
    const auto first = static_cast<unsigned char>(out[0]);
    const auto second = out.size() >= 2 ? static_cast<unsigned char>(out[1]) : 0;
    if (first >= 'a' && first <= 'z') {
        out[0] = static_cast<char>(first - 'a' + 'A');
    } else if (first == 0xD0 && second >= 0xB0 && second <= 0xBF) {
        out[1] = static_cast<char>(second - 0x20);  // а..п
    } else if (first == 0xD1 && second >= 0x80 && second <= 0x8F) {
        out[0] = static_cast<char>(0xD0);  // р..я
        out[1] = static_cast<char>(second + 0x20);
    }
    return out;
}

std::string Quoted(std::string_view utf8) {
    return "«" + Printable(utf8) + "»";
}

std::string Hex(unsigned char b) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out = "0x";
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
    return out;
}

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A caption as a button shows it: "&&" is one "&", any other "&" is not shown.
std::string ShownCaption(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string Plural(std::int64_t n, const char* one, const char* few, const char* many) {
    const std::int64_t tens = n % 100;
    const std::int64_t units = n % 10;
    const char* word = many;
    if (tens < 11 || tens > 14) {
        if (units == 1)
            word = one;
        else if (units >= 2 && units <= 4)
            word = few;
    }
    return std::to_string(n) + " " + word;
}

// ---- The check --------------------------------------------------------------------------------

class Checker {
  public:
    Checker(const std::string& path, const CheckOptions& options, const RawScan& scan,
            const engine::QuestionStore& store, CheckReport& report)
        : path_(path), options_(options), scan_(scan), store_(store), report_(report) {
        const auto slash = path.find_last_of('/');
        taskFolder_ = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        pictureFolder_ = options.pictureFolder.empty() ? taskFolder_ : options.pictureFolder;
        if (!pictureFolder_.empty() && pictureFolder_.back() != '/')
            pictureFolder_ += '/';
    }

    void Run() {
        const bool onlyLf = !scan_.anyCr && scan_.loneLf.count > 0;
        LineEnds(onlyLf);
        EndOfFileByte();
        Encoding();
        if (store_.QuestionCount() == 0) {
            Add(Severity::Error, 0, 0,
                "В файле нет ни одного вопроса: ученик увидит сообщение «В файле с заданием нет "
                "вопросов!!!». Каждый вопрос занимает шесть строк: вопрос, правильный ответ, три "
                "неверных ответа и имя рисунка (или пустая строка).");
            return;
        }
        // When the whole file is one line, every further finding about its questions would only
        // repeat that.
        if (onlyLf)
            return;
        const std::int32_t count = store_.QuestionCount();
        for (std::int32_t q = 1; q <= count; ++q) {
            if (q == count && LastQuestion())
                continue;
            Texts(q);
            Answers(q);
            Picture(q);
        }
    }

  private:
    std::int64_t LineOf(std::int32_t q, int field) const {
        const auto index = static_cast<std::size_t>(q - 1);
        if (q < 1 || index >= scan_.questionLines.size())
            return 0;
        const auto found = scan_.fieldLines.find(q - 1);
        if (found != scan_.fieldLines.end())
            return found->second[static_cast<std::size_t>(field)];
        return scan_.questionLines[index] + field;
    }

    // The question a line of the program's counting belongs to, or 0 past the last.
    std::int32_t QuestionOfLine(std::int64_t loaderLine) const {
        if (loaderLine < 0)
            return 0;
        const std::int64_t q = loaderLine / kLinesPerQuestion + 1;
        return q <= store_.QuestionCount() ? static_cast<std::int32_t>(q) : 0;
    }

    std::string Where(std::int32_t q, int field) const {
        return "Вопрос " + std::to_string(q) + ", " + kFieldNames[field] + ": ";
    }

    std::string WhereLine(std::int64_t loaderLine) const {
        const std::int32_t q = QuestionOfLine(loaderLine);
        if (q == 0)
            return {};
        return Where(q, static_cast<int>(loaderLine % kLinesPerQuestion));
    }

    void Add(Severity severity, std::int32_t question, std::int64_t line, std::string message) {
        if (report_.findings.size() >= kMaxFindings) {
            ++(severity == Severity::Error ? report_.omittedErrors : report_.omittedWarnings);
            return;
        }
        report_.findings.push_back({severity, question, line, Capitalised(message)});
    }

    // What a pupil's screen shows for a text of the file (UTF-8), at most about `maxBytes`.
    std::string Display(std::string_view text, std::size_t maxBytes = std::string::npos) const {
        if (store_.Encoding() == platform::TextEncoding::Utf8)
            return std::string(Utf8Prefix(text, maxBytes));
        const std::size_t take = maxBytes == std::string::npos ? text.size() : maxBytes / 2;
        return platform::Cp1251ToUtf8(text.substr(0, std::min(text.size(), take)));
    }

    std::string_view Field(std::int32_t q, int field) const {
        if (field == 0)
            return store_.QuestionText(q);
        if (field == 5)
            return store_.PictureName(q);
        return store_.FileAnswer(q, field);
    }

    void LineEnds(bool onlyLf) {
        if (onlyLf) {
            Add(Severity::Error, scan_.programLines > 0 ? 1 : 0, 1,
                "Строки файла разделены только знаком LF (так сохраняют редакторы Linux и macOS), "
                "а программа видит конец строки только в CR LF или CR: для неё весь файл — один "
                "вопрос, в тексте которого все строки файла, и четыре пустых ответа. Сохраните "
                "файл "
                "с концами строк Windows (CR LF).");
            return;
        }
        const std::string others = [](std::int64_t count) {
            return count > 1 ? " (таких строк в файле " + std::to_string(count) + ", это первая)"
                             : std::string();
        }(scan_.loneLf.count);
        if (scan_.loneLf.count > 0) {
            Add(Severity::Error, QuestionOfLine(scan_.loneLf.loaderLine), scan_.loneLf.line,
                WhereLine(scan_.loneLf.loaderLine) + "строка кончается одним знаком LF, без CR" +
                    others +
                    ". Программа не видит здесь конца строки: следующая строка станет частью этой, "
                    "и все вопросы ниже сдвинутся на строку. Сохраните файл с концами строк "
                    "Windows "
                    "(CR LF).");
        }
        if (scan_.loneCr.count > 0) {
            const std::string more = scan_.loneCr.count > 1
                                         ? " (таких строк в файле " +
                                               std::to_string(scan_.loneCr.count) + ", это первая)"
                                         : std::string();
            Add(Severity::Warning, QuestionOfLine(scan_.loneCr.loaderLine), scan_.loneCr.line,
                WhereLine(scan_.loneCr.loaderLine) + "строка кончается одним знаком CR, без LF" +
                    more +
                    ". Программа считает это концом строки, но многие редакторы покажут эту строку "
                    "и следующую одной строкой, и при правке легко сдвинуть вопросы. Сохраните "
                    "файл с концами строк Windows (CR LF).");
        }
    }

    void EndOfFileByte() {
        if (!scan_.endOfFileByte || !scan_.textAfterEnd)
            return;
        Add(Severity::Error, QuestionOfLine(scan_.endOfFileLoaderLine), scan_.endOfFileLine,
            WhereLine(scan_.endOfFileLoaderLine) +
                "здесь стоит знак с кодом 26 (Ctrl-Z). На нём программа считает файл законченным: "
                "всё, что после него (" +
                Plural(static_cast<std::int64_t>(scan_.bytesAfterEnd), "байт", "байта", "байт") +
                "), ученик не увидит. Удалите этот знак.");
    }

    void Encoding() {
        report_.encoding = store_.Encoding();
        report_.byteOrderMark = scan_.byteOrderMark;
        const Occurrence& bad = scan_.notUtf8;
        if (store_.Encoding() == platform::TextEncoding::Cp1251) {
            // Real code page 1251 text breaks UTF-8 at almost every letter; a file of well-formed
            // UTF-8 letters with a few bytes that are not was meant as UTF-8.
            if (bad.count > 0 && scan_.utf8Sequences >= 4 * bad.count) {
                std::string sample;
                for (std::int32_t q = 1; q <= store_.QuestionCount() && sample.empty(); ++q) {
                    const std::string_view text = store_.QuestionText(q);
                    if (!platform::IsAscii(text.substr(0, 200)))
                        sample = Display(text, 120);
                }
                Add(Severity::Error, QuestionOfLine(bad.loaderLine), bad.line,
                    WhereLine(bad.loaderLine) + "файл записан в UTF-8, но здесь стоит байт " +
                        Hex(bad.byte) +
                        ", которого в UTF-8 так не бывает (такой байт бывает буквой в кодировке "
                        "Windows-1251)" +
                        (bad.count > 1 ? " — всего таких мест " + std::to_string(bad.count)
                                       : std::string()) +
                        ". Из-за него программа прочтёт весь файл в кодировке Windows-1251, и "
                        "ученик увидит вместо русских букв непонятные знаки" +
                        (sample.empty() ? std::string() : ", например " + Quoted(sample)) +
                        ". Наберите эту букву заново и сохраните файл в UTF-8.");
            }
            const Occurrence& odd = scan_.unassigned1251;
            if (odd.count > 0) {
                Add(Severity::Warning, QuestionOfLine(odd.loaderLine), odd.line,
                    WhereLine(odd.loaderLine) +
                        "байт 0x98 в кодировке Windows-1251 не означает никакой буквы: ученик "
                        "увидит на его месте знак «\xEF\xBF\xBD». Удалите его или наберите букву "
                        "заново.");
            }
        } else if (bad.count > 0) {
            Add(Severity::Warning, QuestionOfLine(bad.loaderLine), bad.line,
                WhereLine(bad.loaderLine) + "файл записан в UTF-8, но здесь стоит байт " +
                    Hex(bad.byte) + ", которого в UTF-8 так не бывает" +
                    (bad.count > 1 ? " (всего таких мест " + std::to_string(bad.count) + ")"
                                   : std::string()) +
                    ": ученик увидит на его месте знак «\xEF\xBF\xBD». Наберите эту букву заново.");
        }
        const Occurrence& control = scan_.controlByte;
        if (control.count > 0) {
            Add(Severity::Warning, QuestionOfLine(control.loaderLine), control.line,
                WhereLine(control.loaderLine) + "здесь стоит невидимый управляющий знак (байт " +
                    Hex(control.byte) + ")" +
                    (control.count > 1
                         ? ", всего таких знаков в файле " + std::to_string(control.count)
                         : std::string()) +
                    ": ученик увидит на его месте пустой квадрат или пропуск. Удалите его.");
        }
    }

    // The last question when the file cuts it short or it is made only of empty lines; true when
    // nothing more is to be said about it.
    bool LastQuestion() {
        const std::int32_t q = store_.QuestionCount();
        const std::int64_t present =
            std::clamp<std::int64_t>(scan_.programLines - (q - 1) * kLinesPerQuestion, 0, 6);
        bool blank = true;
        for (int field = 0; field < kLinesPerQuestion && blank; ++field)
            blank = IsBlank(Field(q, field));
        if (blank) {
            Add(Severity::Error, q, LineOf(q, 0),
                "Вопрос " + std::to_string(q) + ": в конце файла лишние пустые строки (" +
                    std::to_string(present) +
                    "). Программа сделает из них вопрос без текста и с пустыми ответами и "
                    "засчитает "
                    "его в оценку. Удалите пустые строки в конце файла.");
            return true;
        }
        // Without its picture line a question is whole: it has no picture.
        if (present < 5) {
            Add(Severity::Error, q, LineOf(q, 0),
                "Вопрос " + std::to_string(q) + ": файл кончается посреди вопроса, в нём " +
                    Plural(present, "строка", "строки", "строк") +
                    " из шести. Ученик увидит пустые кнопки вместо недостающих ответов. Допишите "
                    "вопрос до конца: вопрос, правильный ответ, три неверных ответа и имя рисунка "
                    "(или пустая строка).");
            Texts(q, present);
            Picture(q);
            return true;
        }
        return false;
    }

    // Empty fields, "&" and what does not fit; `present` lines of the question are in the file.
    void Texts(std::int32_t q, std::int64_t present = kLinesPerQuestion) {
        const std::string_view question = store_.QuestionText(q);
        if (IsBlank(question)) {
            Add(Severity::Error, q, LineOf(q, 0),
                Where(q, 0) + (question.empty() ? "строка пуста" : "в строке одни пробелы") +
                    " — ученик увидит пустое поле вопроса. Если выше в файле лишняя или "
                    "пропущенная строка, все вопросы ниже сдвинулись: в каждом вопросе должно быть "
                    "ровно шесть строк.");
        } else if (options_.measure != nullptr) {
            QuestionFits(q, question);
        }
        for (int n = 1; n <= 4 && n < present; ++n) {
            const std::string_view answer = store_.FileAnswer(q, n);
            if (IsBlank(answer)) {
                const std::string what = answer.empty() ? "ответ пуст" : "в ответе одни пробелы";
                if (n == 1) {
                    Add(Severity::Error, q, LineOf(q, n),
                        Where(q, n) + what +
                            " — ученик увидит пустую кнопку, и верным будет только её нажатие. "
                            "Напишите правильный ответ.");
                } else {
                    Add(Severity::Warning, q, LineOf(q, n),
                        Where(q, n) + what + " — ученик увидит пустую кнопку. Напишите ответ.");
                }
                continue;
            }
            Ampersand(q, n, answer);
            if (options_.measure != nullptr)
                AnswerFits(q, n, answer);
        }
    }

    void Ampersand(std::int32_t q, int n, std::string_view answer) {
        for (std::size_t i = 0; i < answer.size(); ++i) {
            if (answer[i] != '&')
                continue;
            if (i + 1 < answer.size() && answer[i + 1] == '&') {
                ++i;
                continue;
            }
            std::string message = Where(q, n) + "знак «&» на кнопке не виден";
            if (i + 1 < answer.size()) {
                const std::string next = Display(answer.substr(i + 1, 4));
                const std::string_view letter =
                    Utf8Prefix(next, next.empty()                                  ? 0
                                     : static_cast<unsigned char>(next[0]) < 0x80  ? 1
                                     : static_cast<unsigned char>(next[0]) >= 0xF0 ? 4
                                     : static_cast<unsigned char>(next[0]) >= 0xE0 ? 3
                                                                                   : 2);
                message += letter == " " ? ", а пробел после него станет подчёркиванием"
                                         : ", а знак " + Quoted(letter) +
                                               " после него будет подчёркнут (и Alt+" +
                                               Printable(letter) + " нажмёт эту кнопку)";
            }
            Add(Severity::Warning, q, LineOf(q, n),
                message + ". Чтобы на кнопке был знак «&», напишите «&&».");
            return;
        }
    }

    void AnswerFits(std::int32_t q, int n, std::string_view answer) {
        const std::string shown = Display(answer, kMeasuredAnswerBytes);
        const TextMeasure::AnswerFit fit = options_.measure->Answer(shown);
        if (fit.width <= fit.room)
            return;
        std::string message = Where(q, n) + "ответ шире кнопки на " +
                              Plural(fit.width - fit.room, "точку", "точки", "точек") +
                              ": ученик увидит его обрезанным с обеих сторон";
        if (answer.size() <= kMeasuredAnswerBytes && !fit.visible.empty()) {
            message += ", примерно так: " + Quoted(fit.visible);
            visible_[n - 1] = fit.visible;
        }
        Add(Severity::Warning, q, LineOf(q, n), message + ". Сократите ответ.");
    }

    void QuestionFits(std::int32_t q, std::string_view question) {
        const std::string shown = Display(question, kMeasuredQuestionBytes);
        const TextMeasure::QuestionFit fit = options_.measure->Question(shown);
        if (fit.lines <= fit.visibleLines)
            return;
        std::string message = Where(q, 0) + "вопрос не помещается в поле вопроса";
        if (question.size() <= kMeasuredQuestionBytes) {
            message += ": в нём " + Plural(fit.lines, "строка", "строки", "строк") +
                       ", а видно только " + std::to_string(fit.visibleLines);
        }
        if (!fit.hidden.empty())
            message += ", и ученик не увидит текст начиная с " + Quoted(fit.hidden);
        Add(Severity::Warning, q, LineOf(q, 0),
            message + " (прокрутки в поле нет). Сократите вопрос.");
    }

    // Answers that read the same on their buttons.
    void Answers(std::int32_t q) {
        std::array<std::string, 4> shown;
        for (int n = 1; n <= 4; ++n)
            shown[static_cast<std::size_t>(n - 1)] =
                std::string(Trimmed(ShownCaption(store_.FileAnswer(q, n))));
        for (int b = 2; b <= 4; ++b) {
            for (int a = 1; a < b; ++a) {
                const std::string& first = shown[static_cast<std::size_t>(a - 1)];
                const std::string& second = shown[static_cast<std::size_t>(b - 1)];
                if (first.empty() || second.empty())
                    continue;
                const bool same = first == second;
                const std::string& seenA = visible_[static_cast<std::size_t>(a - 1)];
                const std::string& seenB = visible_[static_cast<std::size_t>(b - 1)];
                const bool cutSame = !same && !seenA.empty() && seenA == seenB;
                if (!same && !cutSame)
                    continue;
                const std::string pair =
                    a == 1
                        ? std::string("правильный ответ и неверный ответ ") + std::to_string(b - 1)
                        : "неверные ответы " + std::to_string(a - 1) + " и " +
                              std::to_string(b - 1);
                std::string message = "Вопрос " + std::to_string(q) + ": " + pair;
                message += same ? " одинаковы (" + Quoted(Display(first, 240)) + ")"
                                : " обрезаны на кнопках так, что читаются одинаково (" +
                                      Quoted(seenA) + ")";
                message += a == 1 ? ": ученик увидит две одинаковые кнопки, и верной будет только "
                                    "одна из них. Исправьте один из ответов."
                                  : ": ученик увидит две одинаковые кнопки. Исправьте один из "
                                    "ответов.";
                Add(a == 1 ? Severity::Error : Severity::Warning, q, LineOf(q, b), message);
                break;
            }
        }
        visible_ = {};
    }

    // What happens to the test when the picture of question q fails to load.
    static std::string Consequence(std::int32_t q) {
        if (q == 1)
            return "тест не начнётся";
        return "после ответа на вопрос " + std::to_string(q - 1) +
               " тест собьётся: следующий ответ будет засчитан снова вопросу " +
               std::to_string(q - 1);
    }

    void Picture(std::int32_t q) {
        const std::string_view name = store_.PictureName(q);
        if (name.empty())
            return;
        const std::int64_t line = LineOf(q, 5);
        const std::string where = "Вопрос " + std::to_string(q) + ", рисунок ";
        if (IsBlank(name)) {
            Add(Severity::Error, q, line,
                Where(q, 5) +
                    "в строке одни пробелы, и программа примет их за имя рисунка: ученик увидит "
                    "ошибку «" +
                    ErrorBoxText("Unknown picture file extension (.)") + "», и " + Consequence(q) +
                    ". Если рисунка нет, оставьте строку совсем пустой.");
            return;
        }
        const std::string written = platform::PathFromTaskText(name, store_.Encoding());
        const std::string quotedName = Quoted(Display(name, 400));
        // Question 1's picture lies beside the task file; the later ones are opened by their
        // names from the current folder, which choosing the task makes the task's folder.
        // `pupilPath` is what the pupil's program opens, `path` the same file from here.
        std::string pupilPath;
        std::string path;
        if (q == 1) {
            pupilPath = path = pictureFolder_ + written;
        } else {
            pupilPath = path = platform::MapNetworkPath(written, SCHOOLTEST_NETWORK_ROOT);
            if (path.empty() || path[0] != '/')
                path = pictureFolder_ + path;
        }
        const std::string resolved = platform::ResolveWithoutCase(path);
        const bool exists = platform::FileExists(resolved);

        const std::size_t slash = written.rfind('/');
        const std::string fileName =
            slash == std::string::npos ? written : written.substr(slash + 1);
        const std::size_t dot = fileName.rfind('.');
        const std::string extension =
            dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
        std::string lower = extension;
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        if (lower != "bmp" && lower != "ico" && lower != "wmf" && lower != "emf") {
            Add(Severity::Error, q, line,
                where + quotedName + ": " +
                    (extension.empty() ? std::string("у имени нет расширения, а программа")
                                       : "рисунки ." + Printable(extension) + " программа не") +
                    " показывает" + (extension.empty() ? " только" : ", только") +
                    " рисунки BMP, ICO, WMF и EMF. Ученик увидит ошибку «" +
                    ErrorBoxText("Unknown picture file extension (." + Printable(extension) + ")") +
                    "», и " + Consequence(q) +
                    ". Сохраните рисунок в формате BMP (редактор заданий переведёт его сам)" +
                    (exists ? "." : "; к тому же такого файла нет."));
            return;
        }

        Outside(q, line, where + quotedName, written);
        if (!exists) {
            std::string message = where + quotedName + ": файла нет: " + Printable(path) +
                                  ". Ученик увидит ошибку «" +
                                  ErrorBoxText("Cannot open file " + Printable(pupilPath)) +
                                  "», и " + Consequence(q) + ".";
            if (q == 1 && !written.empty() && written[0] == '/') {
                message +=
                    " Рисунок первого вопроса программа ищет в папке задания, даже если имя "
                    "начинается с «\\» или с «/».";
            }
            message += " Положите рисунок в папку задания или исправьте имя.";
            Add(Severity::Error, q, line, message);
            return;
        }
        if (resolved != path) {
            // The name as it would have to be written: from the task's folder when it lies there.
            const std::size_t common = path.size() - written.size();
            const std::string spelled =
                resolved.size() > common && path.compare(0, common, resolved, 0, common) == 0
                    ? resolved.substr(common)
                    : resolved;
            Add(Severity::Warning, q, line,
                where + quotedName + ": такого файла нет, есть " + Quoted(spelled) +
                    " — буквы другой высоты (большие и маленькие). Здесь программа его найдёт, "
                    "но на другом компьютере может и не найти. Напишите имя так, как называется "
                    "файл.");
        }
        if (name.find('\\') != std::string_view::npos && written.rfind("//", 0) != 0) {
            Add(Severity::Warning, q, line,
                where + quotedName +
                    ": папки в имени разделены знаком «\\». Программа здесь читает его как «/», "
                    "и рисунок найдётся, но не всякая программа на другом компьютере так "
                    "сделает. Пишите «/»: так имя понимают везде.");
        }
        if (options_.pictures != nullptr)
            Load(q, line, where + quotedName, resolved);
    }

    // A picture the task does not carry with it.
    void Outside(std::int32_t q, std::int64_t line, const std::string& where,
                 const std::string& written) {
        bool outside = written.rfind('/', 0) == 0 || (written.size() >= 2 && written[1] == ':' &&
                                                      ((written[0] >= 'A' && written[0] <= 'Z') ||
                                                       (written[0] >= 'a' && written[0] <= 'z')));
        std::int64_t depth = 0;
        std::size_t start = 0;
        while (!outside && start <= written.size()) {
            std::size_t end = written.find('/', start);
            if (end == std::string::npos)
                end = written.size();
            const std::string_view part(written.data() + start, end - start);
            if (part == "..")
                outside = --depth < 0;
            else if (!part.empty() && part != ".")
                ++depth;
            start = end + 1;
        }
        if (!outside)
            return;
        Add(Severity::Warning, q, line,
            where +
                ": рисунок лежит не в папке задания. Если задание перенести на другой компьютер "
                "или в другую папку, рисунка там не будет. Положите рисунок в папку задания (или "
                "в её подпапку) и напишите имя от неё.");
    }

    void Load(std::int32_t q, std::int64_t line, const std::string& where,
              const std::string& path) {
        auto cached = loaded_.find(path);
        if (cached == loaded_.end())
            cached = loaded_.emplace(path, options_.pictures->Load(path)).first;
        const PictureProbe::Result& result = cached->second;
        if (!result.loaded) {
            Add(Severity::Error, q, line,
                where + ": файл не читается как рисунок. Ученик увидит ошибку «" +
                    Printable(result.error) + "», и " + Consequence(q) +
                    ". Сохраните рисунок заново в графическом редакторе.");
            return;
        }
        const int areaWidth = options_.pictures->AreaWidth();
        const int areaHeight = options_.pictures->AreaHeight();
        if (result.width <= areaWidth && result.height <= areaHeight)
            return;
        const double shown = static_cast<double>(std::min(result.width, areaWidth)) *
                             std::min(result.height, areaHeight);
        const double whole = static_cast<double>(result.width) * result.height;
        const auto hidden = static_cast<long>((1.0 - shown / whole) * 100.0 + 0.5);
        std::string sides;
        if (result.width > areaWidth)
            sides = "справа " + Plural(result.width - areaWidth, "точка", "точки", "точек");
        if (result.height > areaHeight) {
            sides += (sides.empty() ? "" : ", ") + std::string("снизу ") +
                     Plural(result.height - areaHeight, "точка", "точки", "точек");
        }
        Add(Severity::Warning, q, line,
            where + " размером " + std::to_string(result.width) + " × " +
                std::to_string(result.height) + " больше области рисунка " +
                std::to_string(areaWidth) + " × " + std::to_string(areaHeight) +
                ": ученик увидит только его левый верхний угол, не видно " +
                std::to_string(std::max(hidden, 1L)) + " % рисунка (" + sides +
                "). Уменьшите рисунок до " + std::to_string(areaWidth) + " × " +
                std::to_string(areaHeight) + " или меньше.");
    }

    const std::string& path_;
    const CheckOptions& options_;
    const RawScan& scan_;
    const engine::QuestionStore& store_;
    CheckReport& report_;
    std::string taskFolder_;
    std::string pictureFolder_;
    std::array<std::string, 4> visible_;  // answers of the current question cut on their buttons
    std::map<std::string, PictureProbe::Result> loaded_;
};

}  // namespace

bool CheckReport::HasErrors() const {
    return ErrorCount() > 0;
}

std::int64_t CheckReport::ErrorCount() const {
    return omittedErrors + std::count_if(findings.begin(), findings.end(), [](const Finding& f) {
               return f.severity == Severity::Error;
           });
}

std::int64_t CheckReport::WarningCount() const {
    return omittedWarnings + std::count_if(findings.begin(), findings.end(), [](const Finding& f) {
               return f.severity == Severity::Warning;
           });
}

std::string ErrorBoxText(const std::string& text) {
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        return text + ".";
    return text;
}

CheckReport CheckTaskFile(const std::string& path, const CheckOptions& options) {
    // The raw pass opens the file first: a missing file, a folder, a FIFO or a file that cannot
    // be read throws here, before the loader (which takes anything but a file for no task).
    const RawScan scan = ScanFile(path);
    engine::QuestionStore store;
    engine::TaskLoader::Read(path, store);

    CheckReport report;
    report.questionCount = store.QuestionCount();
    Checker(path, options, scan, store, report).Run();
    std::stable_sort(report.findings.begin(), report.findings.end(),
                     [](const Finding& a, const Finding& b) {
                         if (a.line != b.line)
                             return a.line < b.line;
                         return a.severity == Severity::Error && b.severity != Severity::Error;
                     });
    return report;
}

}  // namespace teaching
