/*
 * Turns one task file into a CheckReport by setting two views of it side by side: the raw pass
 * over its bytes (RawScan) and the questions as the loader put them into a QuestionStore.
 * CheckTaskFile and CheckTask both go through Checked, which starts the raw pass in a thread,
 * loads the store and lets a Checker look at the questions meanwhile. Findings made before the
 * pass is in wait inside the Checker with a field number in place of a line. Finish then takes the
 * RawScan, adds the whole file's findings and gives the waiting ones their lines, so Questions
 * must run before it. Checked sorts the result by line at the end.
 */
#include "teaching/Check.h"

#include <algorithm>
#include <array>
#include <future>
#include <map>
#include <optional>
#include <system_error>

#include "engine/PicturePath.h"
#include "engine/QuestionStore.h"
#include "engine/TaskLoader.h"
#include "pictures/PictureKinds.h"
#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "teaching/ByteScan.h"

namespace teaching {

namespace {

constexpr std::int64_t kLinesPerQuestion = detail::kLinesPerQuestion;
using detail::Occurrence;
using detail::RawScan;

// Longer texts are certainly too long for their place; only their start is measured.
constexpr std::size_t kMeasuredAnswerBytes = 1024;
// Measured takes half as many bytes of a Windows-1251 text, 4096 here and 512 for an answer,
// because a Russian letter grows to two bytes when decoded.
constexpr std::size_t kMeasuredQuestionBytes = 8192;
// No file name is longer: the system refuses a longer path.
constexpr std::size_t kLongestPictureName = platform::kPathLimit;
// How much of a text a message quotes.
constexpr std::size_t kQuotedCharacters = 60;

// Indexed by the field number 0 to 5 that Where, LineOf and Field share: the question, the right
// answer, three wrong answers and the picture, in the order of their lines in the file.
const char* const kFieldNames[kLinesPerQuestion] = {
    "текст вопроса",    "правильный ответ", "неверный ответ 1",
    "неверный ответ 2", "неверный ответ 3", "строка рисунка",
};

// The first `maxBytes` bytes of a UTF-8 text, not cutting a character.
std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes) {
    // Past this return the text is longer than maxBytes, so text[end] below is a byte of it.
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    // Steps back while the first byte left out is a continuation byte (10xxxxxx), so that the cut
    // falls before a lead byte. For D0 94 D0 B0 and a limit of 3, byte 3 is B0, so end drops to 2
    // and one whole letter stays.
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
        // Tested before the next character is taken, so a text of exactly 60 characters gets no
        // "…" and one of 61 does.
        if (characters == kQuotedCharacters) {
            out += "…";
            break;
        }
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            // A tab or a line break inside a text would spoil a message of one line, so bytes
            // below 0x20 and 0x7F become blanks.
            out += b < 0x20 || b == 0x7F ? ' ' : static_cast<char>(b);
            ++i;
        } else {
            // The lead byte tells the length. A stray continuation byte (0x80 to 0xBF) gets 1,
            // which sends it to the replacement branch below.
            std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            const std::string_view sequence = utf8.substr(i, length);
            // At the end of the text substr may give fewer bytes than the lead byte promises; such
            // a stump is not copied.
            if (length > 1 && sequence.size() == length && platform::IsValidUtf8(sequence)) {
                out += sequence;
            } else {
                // Writes U+FFFD for one byte only and goes on with the next, so a well-formed
                // character right after a bad byte is still shown.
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
    // Needed because WhereLine may give an empty prefix, and the message then begins with a small
    // letter. A text that already starts with a capital comes back unchanged.
    std::string out(text);
    if (out.empty())
        return out;
    const auto first = static_cast<unsigned char>(out[0]);
    const auto second = out.size() >= 2 ? static_cast<unsigned char>(out[1]) : 0;
    if (first >= 'a' && first <= 'z') {
        out[0] = static_cast<char>(first - 'a' + 'A');
    } else if (first == 0xD0 && second >= 0xB0 && second <= 0xBF) {
        // Small letters D0 B0..BF have their capitals at D0 90..9F, so only the second byte
        // changes: D0 BF becomes D0 9F.
        out[1] = static_cast<char>(second - 0x20);  // а..п
    } else if (first == 0xD1 && second >= 0x80 && second <= 0x8F) {
        // Here the capitals lie under the other lead byte: D1 80..8F become D0 A0..AF, so both
        // bytes change. The letter ё (D1 91) is in neither range and stays small.
        out[0] = static_cast<char>(0xD0);  // р..я
        out[1] = static_cast<char>(second + 0x20);
    }
    return out;
}

// Goes through Printable, so a quotation holds at most 60 characters and is well-formed whatever
// bytes came in.
std::string Quoted(std::string_view utf8) {
    return "«" + Printable(utf8) + "»";
}

// Writes both digits even for a small byte: 7 gives 0x07.
std::string Hex(unsigned char b) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out = "0x";
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
    return out;
}

// An empty text is blank too; callers that must tell the two apart ask empty() as well. Only
// spaces and tabs count as blanks.
bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

// Strips the same two characters IsBlank knows. The result is a view into the given text and lives
// no longer than that text.
std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Collects the findings of one task in two phases: Questions while the raw pass may still run,
// then Finish with its result. The pointer scan_ is the switch between them: while it is null, Add
// queues findings and LineOf gives field numbers. One object serves one report.
class Checker {
  public:
    Checker(const std::string& taskFolder, const CheckOptions& options,
            const engine::QuestionStore& store, CheckReport& report)
        : options_(options), store_(store), report_(report), taskFolder_(taskFolder) {
        // The folder is later put before picture names, so it needs its slash. An empty folder
        // stays empty, since a lone slash would turn a relative name into one from the root.
        if (!taskFolder_.empty() && taskFolder_.back() != '/')
            taskFolder_ += '/';
    }

    // Every question but the last, while the pass over the bytes may still be running: their
    // findings wait for its lines (Finish).
    void Questions() {
        // Stops before the last question: whether the file cuts that one short is known only from
        // programLines. Within a question Texts must come before Answers, because it fills
        // visible_, which Answers reads and clears.
        for (std::int32_t q = 1; q < store_.QuestionCount(); ++q) {
            Texts(q);
            Answers(q);
            Picture(q);
        }
    }

    // The rest, once the pass over the bytes is done: the whole file's findings, then those of
    // the questions in the order they were found, then the last question.
    void Finish(const RawScan& scan) {
        // Has to come first: from here on Add writes to the report and LineOf gives real lines,
        // and the methods called below read scan_ without a test for null.
        scan_ = &scan;
        // True when the file has LF but no CR at all. The program then sees no line end anywhere,
        // so one finding stands for the whole file.
        const bool onlyLf = !scan_->anyCr && scan_->loneLf.count > 0;
        LineEnds(onlyLf);
        EndOfFileByte();
        Encoding();
        // With no questions there is no last question either; LastQuestion and the checks after it
        // need q to be at least 1.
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
        // LineOf now turns the stored field into an editor's line. Add goes to the report this
        // time and applies its limit again, since the whole file's findings may have taken some of
        // the places.
        for (Waiting& waiting : waiting_) {
            Add(waiting.severity, waiting.question, LineOf(waiting.question, waiting.field),
                std::move(waiting.message));
        }
        // These never reached the queue, so Add could not count them in the report.
        report_.omittedErrors += waitingErrors_;
        report_.omittedWarnings += waitingWarnings_;
        const std::int32_t q = store_.QuestionCount();
        // True means the last question has been dealt with, blank or cut short; only a question
        // with enough lines gets the ordinary three checks.
        if (!LastQuestion()) {
            Texts(q);
            Answers(q);
            Picture(q);
        }
    }

  private:
    // Until the pass over the bytes is in, a question's line is only its field.
    std::int64_t LineOf(std::int32_t q, int field) const {
        // Add stores this number as Waiting::field, and Finish calls LineOf again with it. For
        // question 3, field 2 the first call gives 2; later, if questionLines[2] is 13, the second
        // gives 15.
        if (scan_ == nullptr)
            return field;
        const auto index = static_cast<std::size_t>(q - 1);
        // The loader's count of questions and the pass's list come from separate readings, so an
        // index outside the list gives 0, meaning no line, instead of reading past its end.
        if (q < 1 || index >= scan_->questionLines.size())
            return 0;
        // Both tables count questions from 0, hence q - 1. A question listed here has fields that
        // do not follow one a line, so its lines are looked up one by one and not added up.
        const auto found = scan_->fieldLines.find(q - 1);
        if (found != scan_->fieldLines.end())
            return found->second[static_cast<std::size_t>(field)];
        return scan_->questionLines[index] + field;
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

    // Empty when the line belongs to no question; the message then starts with its own first word,
    // which Add capitalises.
    std::string WhereLine(std::int64_t loaderLine) const {
        const std::int32_t q = QuestionOfLine(loaderLine);
        if (q == 0)
            return {};
        return Where(q, static_cast<int>(loaderLine % kLinesPerQuestion));
    }

    // The one way into the report. The parameter line is an editor's line once scan_ is set and a
    // field number before that, just as LineOf gives it.
    void Add(Severity severity, std::int32_t question, std::int64_t line, std::string message) {
        if (scan_ == nullptr) {
            // The whole file's findings come first: beyond kMaxFindings of the questions' own,
            // none is kept anyway.
            if (waiting_.size() >= kMaxFindings) {
                // A finding that is not kept is still counted by its severity, so ErrorCount and
                // WarningCount stay right.
                ++(severity == Severity::Error ? waitingErrors_ : waitingWarnings_);
                return;
            }
            waiting_.push_back({severity, question, static_cast<int>(line), std::move(message)});
            return;
        }
        // The limit holds for the report as a whole; what comes after it only raises the omitted
        // counts.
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
        // The limit is meant for the decoded text, so half of it is taken in source bytes. It is
        // only approximate, as some Windows-1251 signs, such as a dash, take three bytes in UTF-8.
        const std::size_t take = maxBytes == std::string::npos ? text.size() : maxBytes / 2;
        return platform::Cp1251ToUtf8(text.substr(0, std::min(text.size(), take)));
    }

    // The same text as Display, for measuring: the file's own bytes where they are UTF-8, else
    // decoded into one buffer kept for every text (valid until the next call).
    std::string_view Measured(std::string_view text, std::size_t maxBytes) {
        // The view points into the store's own text here and nothing is copied.
        if (store_.Encoding() == platform::TextEncoding::Utf8)
            return Utf8Prefix(text, maxBytes);
        // Room for the longest measured text decoded, once: each text is then decoded in place.
        measured_.reserve(3 * (kMeasuredQuestionBytes / 2));
        // Overwrites what the previous call returned, so a caller must be done with one text
        // before it measures the next. AnswerFits and QuestionFits each hold only one at a time.
        platform::Cp1251ToUtf8(text.substr(0, std::min(text.size(), maxBytes / 2)), measured_);
        return measured_;
    }

    // Reads a question's six lines by number, so that LastQuestion can loop over them. Answers are
    // numbered 1 to 4 in the file's order, the right one first.
    std::string_view Field(std::int32_t q, int field) const {
        if (field == 0)
            return store_.QuestionText(q);
        if (field == 5)
            return store_.PictureName(q);
        return store_.FileAnswer(q, field);
    }

    void LineEnds(bool onlyLf) {
        if (onlyLf) {
            Add(Severity::Error, scan_->programLines > 0 ? 1 : 0, 1,
                "Строки файла разделены только знаком LF (так сохраняют редакторы Linux и macOS), "
                "а программа видит конец строки только в CR LF или CR: для неё весь файл — один "
                "вопрос, в тексте которого все строки файла, и четыре пустых ответа. Сохраните "
                "файл "
                "с концами строк Windows (CR LF).");
            return;
        }
        // The lambda is called on the spot with the count of lone LFs. A single one gives an empty
        // text, so the message speaks of other lines only when there are some.
        const std::string others = [](std::int64_t count) {
            return count > 1 ? " (таких строк в файле " + std::to_string(count) + ", это первая)"
                             : std::string();
        }(scan_->loneLf.count);
        // An error, as the program joins two lines here and the fields after it move up by one.
        // Only the first place is told, since the cure is the same for the whole file.
        if (scan_->loneLf.count > 0) {
            Add(Severity::Error, QuestionOfLine(scan_->loneLf.loaderLine), scan_->loneLf.line,
                WhereLine(scan_->loneLf.loaderLine) + "строка кончается одним знаком LF, без CR" +
                    others +
                    ". Программа не видит здесь конца строки: следующая строка станет частью этой, "
                    "и все вопросы ниже сдвинутся на строку. Сохраните файл с концами строк "
                    "Windows "
                    "(CR LF).");
        }
        // Only a warning: the program does end a line at a lone CR, so the questions are read as
        // meant and just the editing is at risk.
        if (scan_->loneCr.count > 0) {
            const std::string more = scan_->loneCr.count > 1
                                         ? " (таких строк в файле " +
                                               std::to_string(scan_->loneCr.count) + ", это первая)"
                                         : std::string();
            Add(Severity::Warning, QuestionOfLine(scan_->loneCr.loaderLine), scan_->loneCr.line,
                WhereLine(scan_->loneCr.loaderLine) + "строка кончается одним знаком CR, без LF" +
                    more +
                    ". Программа считает это концом строки, но многие редакторы покажут эту строку "
                    "и следующую одной строкой, и при правке легко сдвинуть вопросы. Сохраните "
                    "файл с концами строк Windows (CR LF).");
        }
    }

    // Silent when nothing but line breaks or further bytes 26 follow, because the pupil then loses
    // no text.
    void EndOfFileByte() {
        if (!scan_->endOfFileByte || !scan_->textAfterEnd)
            return;
        Add(Severity::Error, QuestionOfLine(scan_->endOfFileLoaderLine), scan_->endOfFileLine,
            WhereLine(scan_->endOfFileLoaderLine) +
                "здесь стоит знак с кодом 26 (Ctrl-Z). На нём программа считает файл законченным: "
                "всё, что после него (" +
                Plural(static_cast<std::int64_t>(scan_->bytesAfterEnd), "байт", "байта", "байт") +
                "), ученик не увидит. Удалите этот знак.");
    }

    void Encoding() {
        // Fills in two fields of the report besides adding findings. Finish calls this before its
        // early returns, so they are set for an empty file too.
        report_.encoding = store_.Encoding();
        report_.byteOrderMark = scan_->byteOrderMark;
        const Occurrence& bad = scan_->notUtf8;
        // The loader has settled on Windows-1251; the question is whether the teacher meant that.
        // With 3 bad bytes, 12 or more well-formed sequences make it a spoilt UTF-8 file, while 11
        // leave it as Windows-1251 and nothing is said.
        if (store_.Encoding() == platform::TextEncoding::Cp1251) {
            // Real code page 1251 text breaks UTF-8 at almost every letter; a file of well-formed
            // UTF-8 letters with a few bytes that are not was meant as UTF-8.
            if (bad.count > 0 && scan_->utf8Sequences >= 4 * bad.count) {
                // The first question with a letter outside ASCII near its start, decoded as the
                // program will decode it, so the teacher sees the same unreadable text as the
                // pupil. It stays empty if there is no such question, and the message then gives
                // no example.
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
            const Occurrence& odd = scan_->unassigned1251;
            if (odd.count > 0) {
                Add(Severity::Warning, QuestionOfLine(odd.loaderLine), odd.line,
                    WhereLine(odd.loaderLine) +
                        "байт 0x98 в кодировке Windows-1251 не означает никакой буквы: ученик "
                        "увидит на его месте знак «\xEF\xBF\xBD». Удалите его или наберите букву "
                        "заново.");
            }
        } else if (bad.count > 0) {
            // The program reads the file as UTF-8 all the same, so only the bad places are spoilt
            // and not every letter; hence a warning where the branch above gives an error.
            Add(Severity::Warning, QuestionOfLine(bad.loaderLine), bad.line,
                WhereLine(bad.loaderLine) + "файл записан в UTF-8, но здесь стоит байт " +
                    Hex(bad.byte) + ", которого в UTF-8 так не бывает" +
                    (bad.count > 1 ? " (всего таких мест " + std::to_string(bad.count) + ")"
                                   : std::string()) +
                    ": ученик увидит на его месте знак «\xEF\xBF\xBD». Наберите эту букву заново.");
        }
        // Control bytes are reported for either encoding, unlike byte 0x98 above, which matters
        // only in Windows-1251.
        const Occurrence& control = scan_->controlByte;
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
        // Lines of the last question that are really in the file. With 15 lines and q = 3 it is 15
        // - 12 = 3; the clamp keeps the number between 0 and 6 should the two counts disagree.
        const std::int64_t present =
            std::clamp<std::int64_t>(scan_->programLines - (q - 1) * kLinesPerQuestion, 0, 6);
        bool blank = true;
        // Ends at the first field with text in it, so an ordinary question costs one look.
        for (int field = 0; field < kLinesPerQuestion && blank; ++field)
            blank = IsBlank(Field(q, field));
        // Comes before the test for a short question: stray empty lines at the end are to be
        // deleted, not completed to six.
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
            // Passing present keeps Texts from naming answers that are not in the file as empty;
            // the finding above already covers them.
            Texts(q, present);
            Picture(q);
            return true;
        }
        return false;
    }

    // Empty fields, "&" and what does not fit; `present` lines of the question are in the file.
    void Texts(std::int32_t q, std::int64_t present = kLinesPerQuestion) {
        // Sees to the question and its answers one by one; comparing the answers with each other
        // is left to Answers. An empty or blank text gets one finding and is not measured.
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
        // The question itself is field 0, so answer n is in the file when n < present: with
        // present = 3 only answers 1 and 2 are looked at.
        for (int n = 1; n <= 4 && n < present; ++n) {
            const std::string_view answer = store_.FileAnswer(q, n);
            if (IsBlank(answer)) {
                const std::string what = answer.empty() ? "ответ пуст" : "в ответе одни пробелы";
                // A blank right answer is an error because the pupil has to press an empty button
                // to be right; a blank wrong one only looks odd.
                if (n == 1) {
                    Add(Severity::Error, q, LineOf(q, n),
                        Where(q, n) + what +
                            " — ученик увидит пустую кнопку, и верным будет только её нажатие. "
                            "Напишите правильный ответ.");
                } else {
                    Add(Severity::Warning, q, LineOf(q, n),
                        Where(q, n) + what + " — ученик увидит пустую кнопку. Напишите ответ.");
                }
                // A blank answer has no "&" to warn of and nothing to measure.
                continue;
            }
            Ampersand(q, n, answer);
            if (options_.measure != nullptr)
                AnswerFits(q, n, answer);
        }
    }

    void Ampersand(std::int32_t q, int n, std::string_view answer) {
        // With no "&" in the answer, find gives npos, which is not below size(), so the loop does
        // not start.
        for (std::size_t i = answer.find('&'); i < answer.size(); ++i) {
            if (answer[i] != '&')
                continue;
            // A doubled "&" shows as one sign, so both are stepped over. In "A&&&B" the first two
            // make a pair and the third is reported as a single one.
            if (i + 1 < answer.size() && answer[i + 1] == '&') {
                ++i;
                continue;
            }
            std::string message = Where(q, n) + "знак «&» на кнопке не виден";
            if (i + 1 < answer.size()) {
                // Four bytes are enough for the longest UTF-8 character. For Windows-1251 they are
                // up to four letters, of which the prefix below keeps the first.
                const std::string next = Display(answer.substr(i + 1, 4));
                // Cuts the decoded text to its first character by the length its lead byte tells:
                // D0 means 2 bytes, E2 means 3.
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
            // One finding an answer is enough, even if more single signs follow.
            return;
        }
    }

    void AnswerFits(std::int32_t q, int n, std::string_view answer) {
        const std::string_view shown = Measured(answer, kMeasuredAnswerBytes);
        // The exact measuring below is done only for a text this test cannot clear.
        if (options_.measure->AnswerSurelyFits(shown))
            return;
        const TextMeasure::AnswerFit fit = options_.measure->Answer(shown);
        if (fit.width <= fit.room)
            return;
        // Of an overlong answer only the start was measured, so a number of pixels would be too
        // small; the message then says just that it is much wider.
        std::string message =
            Where(q, n) +
            (answer.size() > kMeasuredAnswerBytes
                 ? std::string("ответ намного шире кнопки")
                 : "ответ шире кнопки на " +
                       Plural(fit.width - fit.room, "пиксель", "пикселя", "пикселей")) +
            ": ученик увидит его обрезанным с обеих сторон";
        if (answer.size() <= kMeasuredAnswerBytes && !fit.visible.empty()) {
            message += ", примерно так: " + Quoted(fit.visible);
            // Kept for Answers, which compares what is left of the cut answers on their buttons.
            // An empty entry means that no cut text is known for that answer.
            visible_[n - 1] = fit.visible;
        }
        Add(Severity::Warning, q, LineOf(q, n), message + ". Сократите ответ.");
    }

    void QuestionFits(std::int32_t q, std::string_view question) {
        const std::string_view shown = Measured(question, kMeasuredQuestionBytes);
        if (options_.measure->QuestionSurelyFits(shown))
            return;
        const TextMeasure::QuestionFit fit = options_.measure->Question(shown);
        if (fit.lines <= fit.visibleLines)
            return;
        std::string message = Where(q, 0) + "вопрос не помещается в поле вопроса";
        // Beyond this size only the start of the question was measured, and its count of lines
        // would not be the question's.
        if (question.size() <= kMeasuredQuestionBytes) {
            message += ": в нём " + Plural(fit.lines, "строка", "строки", "строк") +
                       ", а видно только " + std::to_string(fit.visibleLines);
        }
        // The quoted start of the hidden part shows the teacher where the question stops being
        // visible; Quoted shortens it.
        if (!fit.hidden.empty())
            message += ", и ученик не увидит текст начиная с " + Quoted(fit.hidden);
        Add(Severity::Warning, q, LineOf(q, 0),
            message + " (прокрутки в поле нет). Сократите вопрос.");
    }

    // Answers that read the same on their buttons.
    void Answers(std::int32_t q) {
        // An answer without "&" reads on its button as the file holds it.
        std::array<std::string, 4> captions;
        // Views into the store or, for an answer with "&", into captions, which therefore has to
        // live as long as they do.
        std::array<std::string_view, 4> shown;
        for (int n = 1; n <= 4; ++n) {
            const auto i = static_cast<std::size_t>(n - 1);
            const std::string_view answer = store_.FileAnswer(q, n);
            if (answer.find('&') == std::string_view::npos) {
                shown[i] = Trimmed(answer);
            } else {
                // Compared as shown, not as written: "R&&D" reads "R&D", and "&Yes" reads the same
                // as "Yes".
                captions[i] = ShownCaption(answer);
                shown[i] = Trimmed(captions[i]);
            }
        }
        // Compares each answer with the earlier ones and stops at the first match. If answers 1, 2
        // and 3 are the same, the pairs 1-2 and 1-3 are told and 2-3 is not.
        for (int b = 2; b <= 4; ++b) {
            for (int a = 1; a < b; ++a) {
                const std::string_view first = shown[static_cast<std::size_t>(a - 1)];
                const std::string_view second = shown[static_cast<std::size_t>(b - 1)];
                // Texts has already reported blank answers; without this, two empty ones would be
                // called the same as well.
                if (first.empty() || second.empty())
                    continue;
                const bool same = first == second;
                const std::string& seenA = visible_[static_cast<std::size_t>(a - 1)];
                const std::string& seenB = visible_[static_cast<std::size_t>(b - 1)];
                // Two different answers may still look alike once both are cut. Both entries must
                // be filled, or two answers that fit would match as empty texts.
                const bool cutSame = !same && !seenA.empty() && seenA == seenB;
                if (!same && !cutSame)
                    continue;
                // Field numbers become the numbers a teacher uses: field 1 is the right answer,
                // and fields 2 to 4 are wrong answers 1 to 3, hence the - 1.
                const std::string pair =
                    a == 1
                        ? std::string("правильный ответ и неверный ответ ") + std::to_string(b - 1)
                        : "неверные ответы " + std::to_string(a - 1) + " и " +
                              std::to_string(b - 1);
                std::string message = "Вопрос " + std::to_string(q) + ": " + pair;
                message += same ? " одинаковы (" + Quoted(Display(first, 240)) + ")"
                                : " обрезаны на кнопках так, что читаются одинаково (" +
                                      Quoted(seenA) + ")";
                // A blank at an end is all that tells them apart in the file.
                if (same &&
                    ShownCaption(store_.FileAnswer(q, a)) != ShownCaption(store_.FileAnswer(q, b)))
                    message +=
                        " — они отличаются только пробелом в начале или в конце, а на "
                        "кнопке его не видно";
                message += a == 1 ? ": ученик увидит две одинаковые кнопки, и верной будет только "
                                    "одна из них. Исправьте один из ответов."
                                  : ": ученик увидит две одинаковые кнопки. Исправьте один из "
                                    "ответов.";
                // An error when the right answer is one of the pair, since the pupil cannot tell
                // which button counts. The finding stands at the later of the two lines.
                Add(a == 1 ? Severity::Error : Severity::Warning, q, LineOf(q, b), message);
                break;
            }
        }
        // The entries belong to one question only; left in place, they would be compared with the
        // next question's answers.
        for (std::string& seen : visible_)
            seen.clear();
    }

    // What happens to the test when the picture of question q fails to load.
    static std::string Consequence(std::int32_t q) {
        // The first question has no answer before it, so a picture that fails there stops the test
        // from starting. For q = 4 the text names question 3, to which the next answer is counted
        // again.
        if (q == 1)
            return "тест не начнётся";
        return "после ответа на вопрос " + std::to_string(q - 1) +
               " тест собьётся: следующий ответ будет засчитан снова вопросу " +
               std::to_string(q - 1);
    }

    // The tests run from the name to the file: blank, too long, blanks around it, extension,
    // place, existence, spelling, contents. An error that stops the picture from loading ends the
    // method, so one cause is not told several times; warnings let it go on.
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
        // Tested before the name is made into a path and looked up on the disk.
        if (name.size() > kLongestPictureName) {
            Add(Severity::Error, q, line,
                Where(q, 5) + "строка длиннее " + std::to_string(kLongestPictureName) +
                    " байт: файла с таким именем быть не может, ученик увидит ошибку, и " +
                    Consequence(q) + ". Напишите в этой строке имя файла рисунка.");
            return;
        }
        const std::string written = platform::PathFromTaskText(name, store_.Encoding());
        const std::string quotedName = Quoted(Display(name, 400));
        // The file as the pupil's program opens it, seen from here: a later question's name
        // counts from the current folder, which choosing the task makes the task's folder.
        // `pupilName` is how the pupil's error texts name it.
        const engine::PictureFile picture = engine::PictureOf(
            q, name, store_.Encoding(), {taskFolder_, options_.networkRoot, taskFolder_});
        const std::string& path = picture.path;
        const std::string pupilName = Printable(picture.name);
        // Finds the file even when the case of its letters differs. The difference between
        // resolved and path is what the spelling warning below rests on, so both are kept.
        const std::string resolved = platform::ResolveWithoutCase(path);
        const bool exists = platform::FileExists(resolved);

        const std::string_view extension = pictures::ExtensionOf(written);
        const bool known = pictures::IsShownExtension(extension);
        // Blanks around the name are part of it, and a file with them in its name is rare.
        if (Trimmed(name).size() != name.size() && (!known || !exists)) {
            // The extension decides first which error is quoted, and a missing file only after it,
            // in the same order as the tests below.
            const std::string error =
                !known ? "Unknown picture file extension (." + Printable(extension) + ")"
                       : "Cannot open file " + pupilName;
            Add(Severity::Error, q, line,
                where + quotedName +
                    ": в начале или в конце имени стоят пробелы, и программа ищет файл с ними. "
                    "Ученик увидит ошибку «" +
                    ErrorBoxText(error) + "», и " + Consequence(q) + ". Удалите лишние пробелы.");
            return;
        }
        if (!known) {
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

        // Called before the test for existence, so a picture that is both outside the folder and
        // missing gets both findings.
        Outside(q, line, where + quotedName, name, written, exists);
        if (!exists) {
            std::string message = where + quotedName + ": файла нет: " + Printable(path) +
                                  ". Ученик увидит ошибку «" +
                                  ErrorBoxText("Cannot open file " + pupilName) + "», и " +
                                  Consequence(q) + ".";
            // Explains a surprise of the first question only: its leading slash does not lead to
            // the root, so the teacher may have the file where the name seems to point.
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
            // Cuts off the folder if the found file shares it. With path "/t/Pic/a.bmp" written as
            // "Pic/a.bmp", the first 3 characters are common, and "/t/pic/A.bmp" is told as
            // "pic/A.bmp". If the folder part itself differs, the full path is told.
            const std::string spelled =
                resolved.size() > common && path.compare(0, common, resolved, 0, common) == 0
                    ? resolved.substr(common)
                    : resolved;
            Add(Severity::Warning, q, line,
                where + quotedName + ": такого файла нет, есть " + Quoted(spelled) +
                    " — большие и маленькие буквы не совпадают. Здесь программа его найдёт, "
                    "но на другом компьютере может и не найти. Напишите имя так, как называется "
                    "файл.");
        }
        // rfind from position 0 asks whether the name starts with "//". Such names, as those of
        // network folders are, get no advice about slashes.
        if (name.find('\\') != std::string_view::npos && written.rfind("//", 0) != 0) {
            Add(Severity::Warning, q, line,
                where + quotedName +
                    ": папки в имени разделены знаком «\\». Программа здесь читает его как «/», "
                    "и рисунок найдётся, но не всякая программа на другом компьютере так "
                    "сделает. Пишите «/»: так имя понимают везде.");
        }
        // Without a PictureProbe the contents are not examined. The resolved path is loaded, since
        // the spelling in the task may differ from the file's.
        if (options_.pictures != nullptr)
            Load(q, line, where + quotedName, resolved);
    }

    // A picture the task does not carry with it. Question 1's name is joined to the task's
    // folder even when it starts with "\\" or "/": its picture is in the task's folder, and the
    // name is told only when the file is there (a missing one's error says why).
    void Outside(std::int32_t q, std::int64_t line, const std::string& where, std::string_view name,
                 const std::string& written, bool exists) {
        // Where the walk over the parts of the name begins. A value above 0 also tells the test
        // for a root below that the leading slashes are not to count.
        std::size_t start = 0;
        if (q == 1 && !written.empty() && written[0] == '/') {
            // A name made only of slashes gives npos, which min turns into the end of the name.
            start = std::min(written.find_first_not_of('/'), written.size());
            if (exists) {
                // The advice quotes the teacher's own text, where either slash may lead, so the
                // start is looked for again in name and not taken from written.
                const std::size_t from = std::min(name.find_first_not_of("/\\"), name.size());
                Add(Severity::Warning, q, line,
                    where +
                        ": имя начинается с «\\» или «/». Рисунок первого вопроса программа ищет "
                        "в папке задания и найдёт его, но на месте другого вопроса будет искать "
                        "от корня диска. Напишите имя от папки задания: " +
                        Quoted(Display(name.substr(from), 400)) + ".");
            }
        }
        // A name from the root or with a drive letter such as "C:" lies outside whatever follows,
        // and the walk below is skipped.
        bool outside = start == 0 && !written.empty() &&
                       (written[0] == '/' || (written.size() >= 2 && written[1] == ':' &&
                                              ((written[0] >= 'A' && written[0] <= 'Z') ||
                                               (written[0] >= 'a' && written[0] <= 'z'))));
        std::int64_t depth = 0;
        // Follows the name part by part and counts how deep below the task's folder it stands.
        // "a/../b.bmp" goes 1, 0, 1 and stays inside; "a/../../b.bmp" goes 1, 0, -1 and is
        // outside, even if later parts would lead back in.
        while (!outside && start <= written.size()) {
            std::size_t end = written.find('/', start);
            if (end == std::string::npos)
                end = written.size();
            const std::string_view part(written.data() + start, end - start);
            if (part == "..")
                outside = --depth < 0;
            else if (!part.empty() && part != ".")
                ++depth;
            // Steps over the slash. After the last part this is size() + 1, which ends the loop.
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
        // A picture used by several questions is loaded once, and a failed load is remembered too.
        // The findings are still made for each question, with its own line and consequence.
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
        // Counted in double, since a product of two large sides could overflow an int.
        const double shown = static_cast<double>(std::min(result.width, areaWidth)) *
                             std::min(result.height, areaHeight);
        const double whole = static_cast<double>(result.width) * result.height;
        // The hidden share of the area, rounded to whole per cent: a picture of 800 × 600 in an
        // area of 400 × 300 shows 120000 of 480000 points, so 75 is hidden.
        const auto hidden = static_cast<long>((1.0 - shown / whole) * 100.0 + 0.5);
        std::string sides;
        if (result.width > areaWidth)
            sides = "справа " + Plural(result.width - areaWidth, "пиксель", "пикселя", "пикселей");
        if (result.height > areaHeight) {
            sides += (sides.empty() ? "" : ", ") + std::string("снизу ") +
                     Plural(result.height - areaHeight, "пиксель", "пикселя", "пикселей");
        }
        // A picture one pixel too wide can round to 0 per cent, which would contradict the
        // warning, so at least 1 is told.
        Add(Severity::Warning, q, line,
            where + " размером " + std::to_string(result.width) + " × " +
                std::to_string(result.height) + " больше области рисунка " +
                std::to_string(areaWidth) + " × " + std::to_string(areaHeight) +
                ": ученик увидит только его левый верхний угол, не видно " +
                std::to_string(std::max(hidden, 1L)) + " % рисунка (" + sides +
                "). Уменьшите рисунок до " + std::to_string(areaWidth) + " × " +
                std::to_string(areaHeight) + " или меньше.");
    }

    // A finding of a question found before its line is known.
    struct Waiting {
        Severity severity;
        std::int32_t question;
        // The number 0 to 5 that LineOf gave in place of a line; Finish passes it to LineOf once
        // more.
        int field;
        std::string message;
    };

    // The options, the store and the report are held by reference and must outlive the Checker.
    const CheckOptions& options_;
    const RawScan* scan_ = nullptr;  // null until the pass over the bytes is in
    const engine::QuestionStore& store_;
    CheckReport& report_;
    std::string taskFolder_;              // with its '/', or empty
    std::array<std::string, 4> visible_;  // answers of the current question cut on their buttons
    std::string measured_;                // the text Measured decoded last
    // Keyed by the path as found on the disk, so names that differ only in case share one entry
    // when they lead to the same file.
    std::map<std::string, PictureProbe::Result> loaded_;
    std::vector<Waiting> waiting_;
    std::int64_t waitingErrors_ = 0;  // found beyond those waiting
    std::int64_t waitingWarnings_ = 0;
};

// The check of a task whose bytes `scan` passes over and `load` loads into a store. The pass runs
// in a thread of its own beside the loading and the questions' checks, which need none of it
// until their findings are given lines; without a thread to spare, it runs first. When both
// fail, the pass's error is the one thrown, as when it ran first.
template <class Scan, class Load>
CheckReport Checked(const std::string& taskFolder, const CheckOptions& options, Scan scan,
                    Load load) {
    std::future<RawScan> scanning;
    try {
        // The launch policy async asks for a real thread; if none can be started, this throws
        // system_error instead of putting the work off.
        scanning = std::async(std::launch::async, scan);
    } catch (const std::system_error&) {
        // Runs the pass here and puts its result behind the same kind of future, so the code below
        // need not know which way was taken. An error of the pass leaves from here, before the
        // loading begins.
        std::promise<RawScan> done;
        done.set_value(scan());
        scanning = done.get_future();
    }
    CheckReport report;
    engine::QuestionStore store;
    // Left empty until the store is loaded, and declared outside the try block because Finish is
    // called after it. It stands after report and store, so it is destroyed before them.
    std::optional<Checker> checker;
    try {
        load(store);
        report.questionCount = store.QuestionCount();
        checker.emplace(taskFolder, options, store, report);
        checker->Questions();
    } catch (...) {
        // Waits for the pass, which still uses the caller's file or bytes. If the pass failed, its
        // error leaves from here; otherwise the loader's own goes on with the throw below.
        scanning.get();
        throw;
    }
    // Throws the pass's error if only the pass failed. The result needs a name because the Checker
    // keeps a pointer to it during Finish.
    const RawScan scanned = scanning.get();
    checker->Finish(scanned);
    // Findings without a line have 0 and so come first. On one line errors precede warnings, and
    // the stable sort keeps findings of equal rank in the order they were made.
    std::stable_sort(report.findings.begin(), report.findings.end(),
                     [](const Finding& a, const Finding& b) {
                         if (a.line != b.line)
                             return a.line < b.line;
                         return a.severity == Severity::Error && b.severity != Severity::Error;
                     });
    return report;
}

}  // namespace

// Omitted errors count too, so a report that has reached its limit still answers rightly.
bool CheckReport::HasErrors() const {
    return ErrorCount() > 0;
}

// Adds those counted but not kept, so the number may be greater than the errors among the
// findings.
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

// The text a button shows: "&&" becomes one "&" and a single "&" disappears, so "a && b &c" gives
// "a & b c". An "&" at the very end disappears as well.
std::string ShownCaption(std::string_view text) {
    if (text.find('&') == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                // Steps over the second sign of the pair, which would otherwise be taken for a
                // single one or for the start of another pair.
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

// Puts a number before the Russian form of the word it calls for: 1, 21 and 101 take one, 2 to 4
// and 22 take few, the rest many. Meant for numbers from 0 up, as the remainders of a negative one
// would be negative.
std::string Plural(std::int64_t n, const char* one, const char* few, const char* many) {
    const std::int64_t tens = n % 100;
    const std::int64_t units = n % 10;
    const char* word = many;
    // Numbers ending in 11 to 14 take many whatever their last digit: 112 has the remainder 12 and
    // keeps it, while 122 has 22 and goes on to few.
    if (tens < 11 || tens > 14) {
        if (units == 1)
            word = one;
        else if (units >= 2 && units <= 4)
            word = few;
    }
    return std::to_string(n) + " " + word;
}

CheckReport CheckTaskFile(const std::string& path, const CheckOptions& options) {
    // The raw pass opens the file first: a missing file, a folder, a FIFO or a file that cannot
    // be opened throws here, before the loader (which takes anything but a file for no task).
    platform::InputFile file(path);
    // The lambdas hold references to file and path. That holds good because Checked does not
    // return or throw before the pass is over. The loader opens the file by its path for itself.
    return Checked(
        engine::TaskFolderOf(path), options, [&file] { return detail::ScanFile(file); },
        [&path](engine::QuestionStore& store) { engine::TaskLoader::Read(path, store); });
}

CheckReport CheckTask(std::string_view bytes, const std::string& taskFolder,
                      const CheckOptions& options) {
    // Both lambdas copy only the view, so the caller's bytes must stay unchanged and alive until
    // the call returns. The pass and the loader may read them at the same time. The folder serves
    // only to find the pictures.
    return Checked(
        taskFolder, options, [bytes] { return detail::ScanBytes(bytes); },
        [bytes](engine::QuestionStore& store) { engine::TaskLoader::ReadBytes(bytes, store); });
}

}  // namespace teaching
