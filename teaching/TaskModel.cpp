#include "teaching/TaskModel.h"

#include <algorithm>
#include <utility>

#include "engine/TaskLoader.h"
#include "platform/codepage.h"
#include "platform/textfile.h"

namespace teaching {

namespace {

constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kEndOfFile = 26;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsAnswer(int field) {
    return field >= static_cast<int>(TaskField::Correct) &&
           field <= static_cast<int>(TaskField::Wrong3);
}

// UTF-8 with every malformed sequence replaced by U+FFFD.
std::string MendUtf8(std::string_view bytes) {
    if (platform::IsValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t len = 0;
        for (std::size_t n = 1; n <= 4 && i + n <= bytes.size(); ++n) {
            if (platform::IsValidUtf8(bytes.substr(i, n))) {
                len = n;
                break;
            }
        }
        if (len == 0) {
            out += kReplacement;
            ++i;
        } else {
            out += bytes.substr(i, len);
            i += len;
        }
    }
    return out;
}

std::string QuestionList(const std::vector<std::int32_t>& numbers) {
    std::string out;
    for (std::size_t i = 0; i < numbers.size() && i < 10; ++i) {
        if (i > 0)
            out += ", ";
        out += std::to_string(numbers[i]);
    }
    if (numbers.size() > 10)
        out += " …";
    return out;
}

// The lines of a file's text, by the pupil's program's rules, or with every LF as a line end too.
struct Lines {
    std::vector<std::string_view> lines;
    bool endsWithBreak = false;
    bool loneCr = false;
    bool crLf = false;
};

Lines SplitLines(std::string_view text, bool lfEndsLine) {
    Lines out;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char ch = text[i];
        if (ch == kCr || (lfEndsLine && ch == kLf)) {
            out.lines.push_back(text.substr(start, i - start));
            if (ch == kCr && i + 1 < text.size() && text[i + 1] == kLf) {
                out.crLf = true;
                ++i;
            } else if (ch == kCr) {
                out.loneCr = true;
            }
            ++i;
            start = i;
            continue;
        }
        ++i;
    }
    if (start < text.size())
        out.lines.push_back(text.substr(start));
    out.endsWithBreak = !text.empty() && start == text.size();
    return out;
}

bool HasLoneLf(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == kLf && (i == 0 || text[i - 1] != kCr))
            return true;
    }
    return false;
}

const char* EncodingName(platform::TextEncoding encoding, bool byteOrderMark) {
    if (encoding == platform::TextEncoding::Cp1251)
        return "Windows-1251";
    return byteOrderMark ? "UTF-8 с меткой порядка байтов" : "UTF-8";
}

// The first character of the questions that code page 1251 has no form for, and its question.
std::pair<std::string, std::int32_t> FirstWithoutCp1251(
    const std::vector<TaskQuestion>& questions) {
    for (std::size_t q = 0; q < questions.size(); ++q) {
        for (const std::string& field : questions[q].fields) {
            std::size_t i = 0;
            while (i < field.size()) {
                const auto b = static_cast<unsigned char>(field[i]);
                const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
                const std::string character = field.substr(i, len);
                if (!platform::Utf8ToCp1251(character))
                    return {character, static_cast<std::int32_t>(q + 1)};
                i += len;
            }
        }
    }
    return {};
}

std::string FileBytes(const std::vector<TaskQuestion>& questions, platform::TextEncoding encoding,
                      bool byteOrderMark, bool& encodable) {
    std::string text;
    for (const TaskQuestion& question : questions) {
        for (int f = 0; f < kTaskFieldCount; ++f) {
            const std::string& field = question.fields[static_cast<std::size_t>(f)];
            text += IsAnswer(f) ? FileAnswerText(field) : field;
            text += "\r\n";
        }
    }
    encodable = true;
    if (encoding == platform::TextEncoding::Utf8)
        return byteOrderMark ? std::string(kByteOrderMark) + text : text;
    std::optional<std::string> bytes = platform::Utf8ToCp1251(text);
    if (!bytes) {
        encodable = false;
        return {};
    }
    return *std::move(bytes);
}

}  // namespace

std::string FileAnswerText(std::string_view shown) {
    std::string out;
    out.reserve(shown.size());
    for (const char ch : shown) {
        out += ch;
        if (ch == '&')
            out += '&';
    }
    return out;
}

std::string ShownAnswerText(std::string_view file) {
    std::string out;
    out.reserve(file.size());
    for (std::size_t i = 0; i < file.size(); ++i) {
        out += file[i];
        if (file[i] == '&' && i + 1 < file.size() && file[i + 1] == '&')
            ++i;
    }
    return out;
}

TaskModel TaskModel::FromBytes(std::string_view bytes) {
    TaskModel model;
    const std::string_view original = bytes;
    std::vector<std::string>& changes = model.changes_;

    const bool byteOrderMark = bytes.substr(0, 3) == kByteOrderMark;
    // Nothing after a byte 26 is read.
    const std::size_t stop = bytes.find(kEndOfFile);
    std::string_view kept = bytes.substr(0, stop);
    model.encoding_ = engine::TaskEncoding(kept);
    const bool utf8 = model.encoding_ == platform::TextEncoding::Utf8;
    if (byteOrderMark)
        kept.remove_prefix(std::min<std::size_t>(3, kept.size()));
    model.byteOrderMark_ = byteOrderMark;

    const bool loneLf = HasLoneLf(kept);
    const Lines lines = SplitLines(kept, loneLf);
    if (loneLf) {
        changes.push_back(
            lines.crLf || lines.loneCr
                ? "Часть строк файла кончается только знаком LF. Программа ученика считает такой "
                  "знак частью строки, и вопросы у неё съезжают. Здесь каждый LF принят за конец "
                  "строки; при сохранении все строки получат окончание CR LF."
                : "Строки файла кончаются только знаком LF (так пишут редакторы Linux и macOS). "
                  "Программа ученика покажет весь файл как один вопрос. Здесь каждый LF принят за "
                  "конец строки; при сохранении строки получат окончание CR LF.");
    } else if (lines.loneCr) {
        changes.push_back(
            "Строки файла кончаются знаком CR без LF. При сохранении они получат окончание CR LF; "
            "вопросы останутся те же.");
    }
    if (stop != std::string_view::npos) {
        const std::size_t line = lines.lines.size() + (lines.endsWithBreak || kept.empty() ? 1 : 0);
        changes.push_back(
            stop + 1 < original.size()
                ? "В строке " + std::to_string(line) +
                      " стоит знак конца файла (код 26): программа ученика не читает ничего после "
                      "него. Здесь показано только то, что до него; при сохранении остальное "
                      "будет удалено."
                : std::string("В конце файла стоит знак конца файла (код 26); при сохранении он "
                              "не будет записан."));
    }

    const std::size_t count = (lines.lines.size() + 5) / 6;
    std::vector<std::int32_t> loneAmpersand;
    for (std::size_t q = 0; q < count; ++q) {
        TaskQuestion question;
        bool lone = false;
        for (int f = 0; f < kTaskFieldCount; ++f) {
            const std::size_t at = q * 6 + static_cast<std::size_t>(f);
            if (at >= lines.lines.size())
                break;
            const std::string_view raw = lines.lines[at];
            std::string text = utf8 ? MendUtf8(raw) : platform::Cp1251ToUtf8(raw);
            if (IsAnswer(f)) {
                std::string shown = ShownAnswerText(text);
                if (FileAnswerText(shown) != text)
                    lone = true;
                text = std::move(shown);
            }
            question.fields[static_cast<std::size_t>(f)] = std::move(text);
        }
        if (lone)
            loneAmpersand.push_back(static_cast<std::int32_t>(q + 1));
        model.questions_.push_back(std::move(question));
    }

    const std::size_t lastLines = lines.lines.size() % 6;
    if (lastLines != 0) {
        const std::int32_t last = model.QuestionCount();
        const bool blank = model.questions_.back() == TaskQuestion{};
        if (blank) {
            model.questions_.pop_back();
            changes.push_back(
                "Пустые строки в конце файла программа ученика считает ещё одним вопросом (№ " +
                std::to_string(last) + ", пустым). При сохранении они будут удалены.");
        } else {
            changes.push_back("В последнем вопросе (№ " + std::to_string(last) + ") только " +
                              std::to_string(lastLines) +
                              " строк из шести. При сохранении недостающие строки будут "
                              "записаны пустыми.");
        }
    } else if (!lines.lines.empty() && !lines.endsWithBreak) {
        changes.push_back(
            "После последней строки файла нет перевода строки. При сохранении он будет добавлен; "
            "вопросы останутся те же.");
    }
    if (!loneAmpersand.empty()) {
        changes.push_back(
            "В ответах вопросов " + QuestionList(loneAmpersand) +
            " есть одиночный знак «&»: ученик его не видит, а следующая буква подчёркнута. Здесь "
            "он показан как есть; при сохранении он будет записан так, чтобы ученик его видел.");
    }
    if (utf8 && !platform::IsValidUtf8(kept)) {
        changes.push_back(
            "В файле есть байты, которые не являются текстом UTF-8; здесь они показаны знаком «" +
            std::string(kReplacement) + "» и так и будут сохранены.");
    }

    // Whatever else keeps the file from coming back byte for byte.
    bool encodable = false;
    const std::string again =
        FileBytes(model.questions_, model.Encoding(), model.byteOrderMark_, encodable);
    if (!encodable) {
        changes.push_back(
            "В файле есть байт, которому в кодировке Windows-1251 не соответствует ни одна буква "
            "(показан знаком «" +
            std::string(kReplacement) + "»). Перед сохранением замените его.");
    } else if (again != original && changes.empty()) {
        changes.push_back(
            "При сохранении файл будет записан заново: по шесть строк на вопрос, "
            "с окончанием строк CR LF.");
    }
    return model;
}

TaskModel TaskModel::Open(const std::string& path) {
    platform::InputFile file(path);
    std::string bytes;
    std::string buffer(platform::kReadChunk, '\0');
    for (;;) {
        const std::size_t got = file.Read(buffer.data(), buffer.size());
        if (got == 0)
            break;
        bytes.append(buffer.data(), got);
    }
    file.Close();
    return FromBytes(bytes);
}

std::size_t TaskModel::Index(std::int32_t q) const {
    if (q < 1 || q > QuestionCount())
        throw std::out_of_range("no question " + std::to_string(q));
    return static_cast<std::size_t>(q - 1);
}

const TaskQuestion& TaskModel::Question(std::int32_t q) const {
    return questions_[Index(q)];
}

std::optional<EditRefused> TaskModel::Refusal(std::string_view text) {
    if (text.find_first_of("\r\n") != std::string_view::npos) {
        return EditRefused(EditRefused::Reason::LineBreak,
                           "В поле не может быть перевода строки: в файле задания каждое поле "
                           "занимает ровно одну строку.");
    }
    if (text.find(kEndOfFile) != std::string_view::npos) {
        return EditRefused(EditRefused::Reason::EndOfFileByte,
                           "В поле не может быть знака с кодом 26: программа ученика считает его "
                           "концом файла.");
    }
    if (!platform::IsValidUtf8(text)) {
        return EditRefused(EditRefused::Reason::NotUtf8, "Текст поля испорчен: это не UTF-8.");
    }
    return std::nullopt;
}

void TaskModel::Insert(std::int32_t at, TaskQuestion question) {
    if (at < 1 || at > QuestionCount() + 1)
        throw std::out_of_range("no place " + std::to_string(at));
    for (const std::string& field : question.fields) {
        if (auto refusal = Refusal(field))
            throw *refusal;
    }
    questions_.insert(questions_.begin() + (at - 1), std::move(question));
}

TaskQuestion TaskModel::Remove(std::int32_t q) {
    const std::size_t i = Index(q);
    TaskQuestion removed = std::move(questions_[i]);
    questions_.erase(questions_.begin() + static_cast<std::ptrdiff_t>(i));
    return removed;
}

void TaskModel::Duplicate(std::int32_t q) {
    TaskQuestion copy = Question(q);
    questions_.insert(questions_.begin() + q, std::move(copy));
}

void TaskModel::Move(std::int32_t from, std::int32_t to) {
    const std::size_t i = Index(from);
    const std::size_t j = Index(to);
    if (i < j) {
        std::rotate(questions_.begin() + static_cast<std::ptrdiff_t>(i),
                    questions_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                    questions_.begin() + static_cast<std::ptrdiff_t>(j) + 1);
    } else if (j < i) {
        std::rotate(questions_.begin() + static_cast<std::ptrdiff_t>(j),
                    questions_.begin() + static_cast<std::ptrdiff_t>(i),
                    questions_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
}

void TaskModel::SetField(std::int32_t q, TaskField field, std::string text) {
    const std::size_t i = Index(q);
    if (auto refusal = Refusal(text))
        throw *refusal;
    questions_[i][field] = std::move(text);
}

void TaskModel::SetEncoding(platform::TextEncoding encoding, bool byteOrderMark) {
    encoding_ = encoding;
    byteOrderMark_ = encoding == platform::TextEncoding::Utf8 && byteOrderMark;
}

EncodedTask TaskModel::Encode() const {
    EncodedTask out;
    out.encoding = Encoding();
    out.byteOrderMark = byteOrderMark_;
    bool encodable = false;
    out.bytes = FileBytes(questions_, out.encoding, out.byteOrderMark, encodable);
    // The pupil's program must read the bytes back as these very questions: code page 1251
    // text that happens to be valid UTF-8 (or to begin like a byte-order mark) would not be.
    const bool readsBack = encodable && FromBytes(out.bytes).questions_ == questions_;
    if (readsBack)
        return out;

    std::string why;
    if (!encodable) {
        const auto [character, q] = FirstWithoutCp1251(questions_);
        why = "знака «" + character + "» (вопрос " + std::to_string(q) +
              ") нет в кодировке Windows-1251";
    } else {
        why =
            "программа ученика прочла бы такой файл в кодировке Windows-1251 как UTF-8 и "
            "показала бы другие буквы";
    }
    if (IsNew()) {
        out.encoding = platform::TextEncoding::Utf8;
        out.byteOrderMark = true;
        out.bytes = FileBytes(questions_, out.encoding, true, encodable);
        out.reason = "Файл сохранён в кодировке UTF-8, потому что " + why + ".";
        return out;
    }
    throw EditRefused(EditRefused::Reason::Encoding,
                      std::string("Файл нельзя сохранить в его кодировке ") +
                          EncodingName(Encoding(), byteOrderMark_) + ": " + why + ".");
}

EncodedTask TaskModel::Save(const std::string& path, platform::WriteFunction write) {
    EncodedTask encoded = Encode();
    // The teacher's own task folder may be a link.
    platform::ReplaceFile(path, encoded.bytes, write, platform::FolderLink::Followed);
    encoding_ = encoded.encoding;
    byteOrderMark_ = encoded.byteOrderMark;
    changes_.clear();
    return encoded;
}

}  // namespace teaching
