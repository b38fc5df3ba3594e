// Arbitrary bytes as a task file, down the road a pupil takes: StartTest loads and shows the
// task, the questions are answered (the input's own bytes choose the buttons), the result is
// saved into a share in a temporary folder, and the test is started once more. Checked: the
// store holds exactly the lines the line rules give, every question's answers are its own
// rearranged, the counts follow the answers, the view gets UTF-8, and the file holds the result.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Engine.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Paths.h"

namespace {

using Fields = std::array<std::string_view, 6>;  // text, answers 1..4, picture

struct Expected {
    std::vector<Fields> questions;
    bool byteOrderMark = false;
    platform::TextEncoding encoding = platform::TextEncoding::Cp1251;
};

// The line rules, the plain way: nothing from byte 26 on; a UTF-8 mark at the start is passed
// over; CR or CR LF ends a line, a lone LF is a byte like any other; six lines a question, and a
// question that the file cuts short has empty lines for the rest.
Expected Parse(std::string_view bytes) {
    Expected out;
    bytes = bytes.substr(0, bytes.find('\x1A'));
    out.byteOrderMark = bytes.substr(0, 3) == "\xEF\xBB\xBF";
    out.encoding = out.byteOrderMark || (platform::IsValidUtf8(bytes) && !platform::IsAscii(bytes))
                       ? platform::TextEncoding::Utf8
                       : platform::TextEncoding::Cp1251;
    std::size_t pos = out.byteOrderMark ? 3 : 0;
    const auto line = [&] {
        const std::size_t cr = bytes.find('\r', pos);
        const std::size_t end = cr == std::string_view::npos ? bytes.size() : cr;
        const std::string_view text = bytes.substr(pos, end - pos);
        pos = end == bytes.size() ? end : end + 1;
        if (cr != std::string_view::npos && pos < bytes.size() && bytes[pos] == '\n')
            ++pos;
        return text;
    };
    while (pos < bytes.size()) {
        Fields fields;
        for (auto& field : fields)
            field = line();
        out.questions.push_back(fields);
    }
    return out;
}

std::string Display(std::string_view text, platform::TextEncoding encoding) {
    return encoding == platform::TextEncoding::Utf8 ? std::string(text)
                                                    : platform::Cp1251ToUtf8(text);
}

void CheckStore(const engine::QuestionStore& store, const Expected& expected) {
    FUZZ_CHECK(store.QuestionCount() == static_cast<std::int32_t>(expected.questions.size()));
    FUZZ_CHECK(store.Encoding() == expected.encoding);
    for (std::int32_t q = 1; q <= store.QuestionCount(); ++q) {
        const Fields& fields = expected.questions[static_cast<std::size_t>(q - 1)];
        FUZZ_CHECK(store.QuestionText(q) == fields[0]);
        FUZZ_CHECK(store.PictureName(q) == fields[5]);
        bool taken[4] = {};
        for (int k = 1; k <= 4; ++k) {
            FUZZ_CHECK(store.FileAnswer(q, k) == fields[static_cast<std::size_t>(k)]);
            // Shown answer k is some file answer, each file answer shown once.
            int from = 0;
            for (int n = 1; n <= 4 && from == 0; ++n) {
                if (!taken[n - 1] &&
                    store.ShownAnswer(q, k).data() == store.FileAnswer(q, n).data() &&
                    store.ShownAnswer(q, k).size() == store.FileAnswer(q, n).size()) {
                    from = n;
                }
            }
            FUZZ_CHECK(from != 0);
            taken[from - 1] = true;
        }
        const std::int32_t position = store.CorrectPosition(q);
        FUZZ_CHECK(position >= 1 && position <= 4);
        FUZZ_CHECK(store.ShownAnswer(q, position) == fields[1]);
    }
}

// True when a picture of the task lies outside this process's folders: an absolute name, or one
// that climbs with "..". Finding it without regard to case lists whatever folder it names, on
// every question that shows it; that costs what that folder costs, not what the code does.
bool PictureOutside(const Expected& expected, const fuzz::Workspace& workspace) {
    for (const Fields& fields : expected.questions) {
        const std::string path = platform::MapNetworkPath(
            platform::PathFromTaskText(fields[5], expected.encoding), workspace.net);
        if ((!path.empty() && path[0] == '/' && path.rfind(workspace.root + "/", 0) != 0) ||
            path == ".." || path.rfind("../", 0) == 0 || path.find("/../") != std::string::npos ||
            (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0)) {
            return true;
        }
    }
    return false;
}

void CheckShown(const fuzz::CheckingView& view, const engine::QuestionStore& store,
                std::int32_t q) {
    FUZZ_CHECK(view.question == Display(store.QuestionText(q), store.Encoding()));
    for (int k = 1; k <= 4; ++k)
        FUZZ_CHECK(view.answers[k - 1] == Display(store.ShownAnswer(q, k), store.Encoding()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::Workspace workspace("7кл");
    const std::string task = workspace.root + "/task.txt";
    const std::string result = workspace.classFolder + "/ученик.txt";
    testsupport::WriteFile(task, {reinterpret_cast<const char*>(data), size});
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Expected expected = Parse(bytes);
    const auto count = static_cast<std::int32_t>(expected.questions.size());

    fuzz::CheckingView view;
    view.trustMark = expected.byteOrderMark;
    engine::Dependencies deps;
    deps.clock = [] { return platform::TimeOfDay{11, 22, 33, 444}; };
    engine::Engine engine(view, engine::Settings{workspace.net, "teacher"}, std::move(deps));
    engine.SetTaskFilePath(task);
    engine.SetStudentName("ученик");
    engine.SetStudentClass("7кл");

    // A readable file never gives an input/output error: only a picture may fail here.
    bool started = true;
    try {
        engine.StartTest();
    } catch (const platform::EInvalidGraphic&) {
        started = false;
    }
    CheckStore(engine.Store(), expected);
    if (count == 0) {
        FUZZ_CHECK(view.notice == "В файле с заданием нет вопросов!!!");
        FUZZ_CHECK(!engine.Run().TestRunning);
        return 0;
    }
    CheckShown(view, engine.Store(), 1);
    FUZZ_CHECK(engine.Run().CurrentQuestion == 1);
    FUZZ_CHECK(engine.Run().TestRunning == started);
    if (!started) {
        // The first picture failed, so the test has not started: a click changes nothing.
        engine.AnswerQuestion(1 + static_cast<unsigned char>(bytes[0]) % 4);
        CheckShown(view, engine.Store(), 1);
        FUZZ_CHECK(engine.Run().CurrentQuestion == 1);
        FUZZ_CHECK(engine.Run().CorrectCount == 0 && engine.Run().ErrorCount == 0);
        return 0;
    }

    // The answers: the input's bytes choose the buttons; the model counts beside the engine.
    const engine::TestRun& run = engine.Run();
    std::int32_t correct = 0;
    std::int32_t errors = 0;
    std::vector<std::string_view> errorList;
    bool finished = false;
    // Every question answered, some twice; only a few when a picture lies outside.
    const std::size_t clicks =
        PictureOutside(expected, workspace) ? 2 : 2 * static_cast<std::size_t>(count) + 4;
    for (std::size_t click = 0; click < clicks && !finished; ++click) {
        const int n = 1 + static_cast<unsigned char>(bytes[click % size]) % 4;
        const std::int32_t q = run.CurrentQuestion;
        FUZZ_CHECK(engine.Store().Has(q));
        if (run.TestRunning)
            FUZZ_CHECK(run.CorrectCount + run.ErrorCount == q - 1);
        const bool right = n == engine.Store().CorrectPosition(q);
        const bool running = run.TestRunning;
        bool pictureFailed = false;
        try {
            engine.AnswerQuestion(n);
        } catch (const platform::EInvalidGraphic&) {
            pictureFailed = true;
        }
        if (running && right) {
            ++correct;
        } else if (running) {
            ++errors;
            errorList.push_back(engine.Store().QuestionText(q));
        }
        FUZZ_CHECK(run.CorrectCount == correct);
        FUZZ_CHECK(run.ErrorCount == errors);
        FUZZ_CHECK(static_cast<std::size_t>(run.ErrorCount) <= run.ErrorList.size());
        if (q < count) {
            CheckShown(view, engine.Store(), q + 1);
            // Also after a failed picture: the next click answers the question on screen.
            FUZZ_CHECK(run.CurrentQuestion == q + 1);
        } else {
            FUZZ_CHECK(!pictureFailed && !run.TestRunning && view.saveButtons > 0);
            FUZZ_CHECK(run.CurrentQuestion == count);
            finished = true;
        }
    }
    if (!finished)
        return 0;
    FUZZ_CHECK(run.CorrectCount + run.ErrorCount == count);
    for (std::size_t i = 0; i < errorList.size(); ++i)
        FUZZ_CHECK(run.ErrorList[i] == errorList[i]);

    engine.SaveResult();
    std::string file;
    for (const auto& text : errorList)
        file += std::string(text) + "\r\n";
    const std::string mark = run.ResultLine;
    FUZZ_CHECK(mark.size() > 1);
    file += (expected.encoding == platform::TextEncoding::Utf8
                 ? mark
                 : platform::Utf8ToCp1251(mark).value_or("not in code page 1251")) +
            "\r\n";
    FUZZ_CHECK(testsupport::ReadFile(result) == file);
    FUZZ_CHECK(fuzz::Entries(workspace.classFolder) == std::set<std::string>{"ученик.txt"});
    FUZZ_CHECK(workspace.CurrentFolderUntouched());

    // The same task again, into the memory the first load left.
    try {
        engine.StartTest();
    } catch (const platform::EInvalidGraphic&) {
    }
    CheckStore(engine.Store(), expected);
    CheckShown(view, engine.Store(), 1);
    return 0;
}
