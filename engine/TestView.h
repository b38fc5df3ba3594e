// The display operations the engine asks of its user interface. The main window carries them out
// on its controls; tests use a recording view. Every text handed over is UTF-8, ready for the
// screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kBlue{0, 0, 255};
inline constexpr Rgb kRed{255, 0, 0};

// A picture to show: the file to load, and the name the teacher finds in the task file.
struct PictureFile {
    // The native path to load, its folders and letter case as found on disk; a relative path
    // counts from the current folder.
    std::string path;
    // UTF-8, as the task file writes it (its own backslashes and letter case), after the task's
    // folder for question 1. The error texts of a failed load name the picture by it.
    std::string name;
};

class TestView {
  public:
    virtual ~TestView() = default;

    // The question area holds exactly this one line; an empty text leaves it blank.
    virtual void ShowQuestionText(const std::string& text) = 0;
    // Answer button n (1..4) carries the text; its visibility does not change.
    virtual void ShowAnswer(int n, const std::string& text) = 0;
    // All four answer buttons become visible and clickable.
    virtual void ShowAnswerButtons() = 0;
    // The picture area becomes visible, then loads the file; the caption reads "Рисунок" only
    // after a successful load. A failed load throws one of the picture errors and ends the call,
    // leaving the area with the picture it showed before and the caption as it was.
    virtual void ShowPicture(const PictureFile& picture) = 0;
    // The picture area is hidden and its caption is empty.
    virtual void HidePicture() = 0;
    // The picture area shows nothing; its visibility and the caption do not change. Called
    // after a later question's picture has failed (ShowPicture has made the area visible), so
    // that no earlier figure stands beside that question.
    virtual void ClearPicture() = 0;
    // The save button is hidden and enabled, the result and statistics lines are empty, the
    // error list is hidden.
    virtual void ClearResult() = 0;
    // Opens the student data dialog and disables the main window; returns at once.
    virtual void AskStudentData() = 0;
    // The heading over the answer buttons reads "Варианты ответов".
    virtual void ShowAnswersHeading() = 0;
    virtual void SetResultColor(Rgb color) = 0;
    // Shows the text, centred on x = 400.
    virtual void ShowResultLine(const std::string& text) = 0;
    // Takes the result line's colour and shows the text, centred on x = 400.
    virtual void ShowStatistics(const std::string& text) = 0;
    // Shows each text followed by an empty line; the caption reads "Список ошибок".
    virtual void ShowErrorList(const std::vector<std::string>& texts) = 0;
    // The save button becomes visible; whether it can be clicked does not change.
    virtual void ShowSaveButton() = 0;
    // The save button stays visible but cannot be clicked.
    virtual void DisableSaveButton() = 0;
    // Shows the plain message dialog and waits until it is closed.
    virtual void ShowNotice(const std::string& text) = 0;
};

}  // namespace engine
