// The teacher's check of a task file before the lesson.
//
// The check reads the task with the engine's own loader, so it sees exactly the questions a pupil
// will see, and reads the file's bytes once more itself for what the loader does not tell: line
// ends, a byte 26, stray bytes, and the line of every question as a text editor counts it (a CR,
// an LF or a CR LF each end a line there). Each trap it finds becomes a Finding in plain Russian
// that says what the pupil would see and how to mend it.
//
// What needs Qt Gui (loading pictures with the picture library, the window's fonts) comes in
// through the two interfaces below; teaching/fit/ implements them. Without them those checks are
// left out and the rest stays the same: this library links no Qt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Errors.h"
#include "platform/Paths.h"

namespace teaching {

// Loads a picture as the pupil's window does.
class PictureProbe {
  public:
    struct Result {
        bool loaded = false;
        std::string error;  // when not loaded: the text of the pupil's error box, UTF-8
        int width = 0;      // when loaded: the picture's size in pixels (0 × 0 for an empty one)
        int height = 0;
    };
    virtual ~PictureProbe() = default;
    // `path` is the native path the pupil's program opens.
    virtual Result Load(const std::string& path) const = 0;
    // The size of the picture area; a larger picture shows only its top-left part.
    virtual int AreaWidth() const = 0;
    virtual int AreaHeight() const = 0;
};

// Measures texts in the pupil's window's fonts. Texts are UTF-8, as the window shows them.
class TextMeasure {
  public:
    struct AnswerFit {
        int width = 0;        // the caption's width in pixels, "&" handled as the button does
        int room = 0;         // the width the button gives its caption
        std::string visible;  // when wider: the middle part that stays in sight, UTF-8
    };
    struct QuestionFit {
        int lines = 0;         // lines the question box wraps the text into
        int visibleLines = 0;  // lines the box shows whole
        std::string hidden;    // when taller: the start of the first line out of sight
    };
    virtual ~TextMeasure() = default;
    virtual AnswerFit Answer(std::string_view text) const = 0;
    virtual QuestionFit Question(std::string_view text) const = 0;
    // True only when the text surely fits its place, told without laying it out; false when it
    // may not fit, and then Answer or Question tells exactly.
    virtual bool AnswerSurelyFits(std::string_view text) const {
        static_cast<void>(text);
        return false;
    }
    virtual bool QuestionSurelyFits(std::string_view text) const {
        static_cast<void>(text);
        return false;
    }
};

enum class Severity { Error, Warning };

struct Finding {
    Severity severity;
    std::int32_t question;  // 1-based; 0 when it concerns the whole file
    std::int64_t line;      // 1-based line as a text editor counts it; 0 when none
    std::string message;    // UTF-8, plain Russian
};

struct CheckOptions {
    // Where network hosts are mounted, as the pupil's program is built (engine::Settings):
    // a later question's picture named `\\HOST\SHARE\…` is looked up under it (empty: under
    // the root folder).
    std::string networkRoot;
    // The Qt Gui layer's loader and sizes; null: no picture loading.
    const PictureProbe* pictures = nullptr;
    // The Qt Gui layer's font metrics; null: no fitting checks.
    const TextMeasure* measure = nullptr;
};

struct CheckReport {
    std::int32_t questionCount = 0;
    platform::TextEncoding encoding = platform::TextEncoding::Cp1251;
    bool byteOrderMark = false;
    std::vector<Finding> findings;  // in line order; whole-file findings without a line first
    // Findings beyond the first kMaxFindings are only counted here.
    std::int64_t omittedErrors = 0;
    std::int64_t omittedWarnings = 0;

    bool HasErrors() const;
    std::int64_t ErrorCount() const;
    std::int64_t WarningCount() const;
};

// A task with more traps than this gets the first ones and a count of the rest.
inline constexpr std::size_t kMaxFindings = 1000;

// Checks the task file at `path`, its pictures looked up from its folder. A file that cannot be
// read at all (missing, a folder, a FIFO, no right to read it, a failing read) throws
// platform::EInOutError. The file is read through a buffer, not whole into memory.
CheckReport CheckTaskFile(const std::string& path, const CheckOptions& options = {});

// The same for a task file's whole contents, `bytes`, as a file in `taskFolder` (with or without
// its '/'; empty: the current folder) would hold them: the editor checks the task as it stands
// without writing it anywhere. Only a task too large for the pupil's program throws (code 8).
CheckReport CheckTask(std::string_view bytes, const std::string& taskFolder,
                      const CheckOptions& options = {});

// The text the pupil's error box shows for an error's text (platform/Errors.h).
using platform::ErrorBoxText;

// A caption as an answer button shows it: "&&" is one "&", any other "&" is not shown (it
// marks the next letter as the button's key).
std::string ShownCaption(std::string_view text);

// `n` and the Russian word that follows it in the form the number asks for: `one` after 1, 21,
// 31 …, `few` after 2–4, 22–24 …, `many` after the rest (11–14 among them): "3 вопроса".
std::string Plural(std::int64_t n, const char* one, const char* few, const char* many);

}  // namespace teaching
