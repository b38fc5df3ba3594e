// Tasks in and out: the quiz formats teachers already have (Aiken, GIFT, Moodle XML, CSV).
//
// Every reader turns a file's bytes into QuizQuestions, one record for all formats: the text,
// the answers each marked right or wrong, a picture's name or an embedded picture, the line the
// question starts on, and what the reader found that the task file cannot hold. ToTask then keeps
// only the questions the task file holds as they stand (one right answer and three wrong ones,
// no line break in a text, every letter in the task's encoding) and reports every other one as
// an error Finding with its line, in the words of the task check; none is ever mended silently.
// A format's markup (GIFT's escapes, HTML tags and entities) never reaches a text the pupil sees.
//
// Every writer takes the task's questions as the editor holds them (UTF-8, "&" as the pupil sees
// it) and gives a file that its reader reads back as the same task. What a format cannot carry
// (a picture in Aiken or GIFT, blanks it drops, an empty text in Aiken) is a Finding too.
//
// Text files are decoded by the task file's own rule (engine::TaskEncoding): a UTF-8 mark or
// valid UTF-8 with a non-ASCII byte is UTF-8, anything else code page 1251.
//
// Each format has its own file: Aiken.cpp, Gift.cpp, MoodleXml.cpp (through libxml2), QuizCsv.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Paths.h"
#include "teaching/Check.h"
#include "teaching/TaskModel.h"

namespace teaching {

enum class QuizFormat { Task, Aiken, Gift, MoodleXml, Csv };

// "Aiken", "GIFT", "Moodle XML", "CSV", "файл задания".
const char* QuizFormatName(QuizFormat format);

// A picture a file carries inside itself (Moodle XML's base64 files).
struct EmbeddedPicture {
    std::string name;   // as the file names it, UTF-8; not to be trusted as a path
    std::string bytes;  // the decoded file
};

struct QuizAnswer {
    std::string text;  // UTF-8, as the pupil sees it
    bool right = false;
};

struct QuizQuestion {
    std::int64_t line = 0;  // where the question starts in its file, as an editor counts lines
    std::string text;       // UTF-8, as the pupil sees it; a '\n' where the file breaks a line
    std::vector<QuizAnswer> answers;
    std::string picture;  // a picture name as the task file holds it
    std::optional<EmbeddedPicture> embedded;
    // Why the task file cannot hold this question, as the reader found it.
    std::vector<std::string> problems;
};

struct QuizRead {
    std::vector<QuizQuestion> questions;
    // Whole-file findings and things the reader skipped (not multiple choice …), in line order.
    std::vector<Finding> findings;
};

// The largest file a reader takes, and the largest picture a file may carry.
inline constexpr std::size_t kMaxQuizBytes = 256u << 20;
inline constexpr std::size_t kMaxEmbeddedPicture = 8u << 20;

QuizRead ReadAiken(std::string_view bytes);
QuizRead ReadGift(std::string_view bytes);
QuizRead ReadMoodleXml(std::string_view bytes);
QuizRead ReadQuizCsv(std::string_view bytes);
QuizRead ReadQuiz(QuizFormat format, std::string_view bytes);

// Where the pictures a file carries go: beside the task, under a name of their own.
class PictureStore {
  public:
    virtual ~PictureStore() = default;
    // Puts the picture where the task finds it and gives its name for the task's picture
    // field; throws PictureRefused (why, in Russian) when it cannot.
    virtual std::string Store(const EmbeddedPicture& picture) = 0;
};

class PictureRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Writes each picture as it is into the folder "Рисунки" of `taskFolder` (made when missing),
// under a name SafePictureName makes of the file's own name, never over a file already there.
class FolderPictureStore : public PictureStore {
  public:
    explicit FolderPictureStore(std::string taskFolder) : taskFolder_(std::move(taskFolder)) {}
    std::string Store(const EmbeddedPicture& picture) override;

  private:
    std::string taskFolder_;
};

struct TaskImport {
    std::vector<TaskQuestion> questions;
    std::vector<Finding> findings;  // the reader's and ToTask's, in line order
};

// The questions of `read` that the task file holds. `encoding`: the task's encoding when it is
// fixed (a question with a letter it cannot write is left out); nothing for a new task. Embedded
// pictures go to `pictures`; without a store a question with one is left out.
TaskImport ToTask(QuizRead read, std::optional<platform::TextEncoding> encoding,
                  PictureStore* pictures);

// Reads a question's picture for a format that embeds pictures; nothing when there is none to
// be read (the error, in Russian, in `why`).
class PictureSource {
  public:
    virtual ~PictureSource() = default;
    virtual std::optional<EmbeddedPicture> Read(std::string_view name, std::string& why) const = 0;
};

// The pictures of a task in `taskFolder`, read as the pupil's program finds them.
class TaskFolderPictures : public PictureSource {
  public:
    explicit TaskFolderPictures(std::string taskFolder, std::string networkRoot)
        : taskFolder_(std::move(taskFolder)), networkRoot_(std::move(networkRoot)) {}
    std::optional<EmbeddedPicture> Read(std::string_view name, std::string& why) const override;

  private:
    std::string taskFolder_;
    std::string networkRoot_;
};

struct QuizWritten {
    std::string bytes;
    std::vector<Finding> findings;  // lines are the task file's
};

QuizWritten WriteAiken(const std::vector<TaskQuestion>& questions);
QuizWritten WriteGift(const std::vector<TaskQuestion>& questions);
QuizWritten WriteMoodleXml(const std::vector<TaskQuestion>& questions,
                           const PictureSource* pictures);
QuizWritten WriteQuizCsv(const std::vector<TaskQuestion>& questions);

// ---- shared by the readers and writers ----

// A warning for question q when a text of it has blanks at either end (or, with `runs`, two
// blanks together), which `format` does not keep; nothing when none has.
std::optional<Finding> BlankWarning(const TaskQuestion& question, std::int32_t q,
                                    const char* format, bool runs);

// The line of question q's first field in the task file.
std::int64_t TaskLineOf(std::int32_t q);
// A file's text as UTF-8 by the task file's encoding rule; a UTF-8 mark is dropped.
// `broken` is set when the file is marked UTF-8 but is not.
std::string DecodeQuizText(std::string_view bytes, bool& broken);
// DecodeQuizText for a reader: false, with the error in `read`, when the file is marked UTF-8
// but is not.
bool DecodeQuizFile(std::string_view bytes, std::string& text, QuizRead& read);
// The text lines of `text`: CR LF, LF or a lone CR each end one.
std::vector<std::string_view> SplitAnyLines(std::string_view text);
// `text` without blanks (spaces, tabs, line ends) at either end.
std::string_view TrimBlanks(std::string_view text);

// HTML as a pupil would read it: tags gone, entities decoded, blanks collapsed, each paragraph
// or <br> a line of its own ('\n' between lines), the src of every <img> in `images`. An entity
// it does not know goes to `problems`.
std::string HtmlToPlain(std::string_view html, std::vector<std::string>* images,
                        std::vector<std::string>& problems);
// "<", ">", "&" and '"' as HTML writes them.
std::string HtmlEscape(std::string_view text);

// Base64: decoding skips blanks and fails (nothing) on anything else wrong or beyond `limit`.
std::optional<std::string> DecodeBase64(std::string_view text, std::size_t limit);
std::string EncodeBase64(std::string_view bytes);

}  // namespace teaching
