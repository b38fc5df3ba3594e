// What of the formats needs Qt Gui: the paper copy of a task as a PDF, the pictures a quiz file
// carries made into pictures the pupil's window shows, and a task's metafiles made into pictures
// a web system shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "teaching/Check.h"
#include "teaching/Quiz.h"
#include "teaching/TaskModel.h"

namespace teaching::fit {

// A paper copy of a task for a lesson without computers, as A4 pages: the title, a box for the
// pupil's name and class, each question with its picture and its four answers lettered А–Г in
// an order drawn from `seed` (DrawAnswerOrders), and on pages of their own the teacher's key,
// each question's right letter. Pictures are looked up as the pupil's program does, in
// `taskFolder`; one that does not load is named in a warning and left out.
struct PaperCopy {
    std::string pdf;
    std::vector<Finding> findings;
};
PaperCopy MakePaperCopy(const TaskModel& task, const std::string& title,
                        const std::string& taskFolder, const std::string& networkRoot,
                        std::uint64_t seed);

// The letters of a paper copy's answers.
inline constexpr const char* kPaperLetters[4] = {"А", "Б", "В", "Г"};

// Takes a quiz file's pictures into the folder "Рисунки" of a task: a bitmap, icon or metafile
// the pupil's window shows within its picture area as it is; any other picture Qt reads (PNG,
// JPEG, GIF …), or one larger than the area, as a bitmap scaled down to fit with its proportions.
class PupilPictureStore final : public PictureStore {
  public:
    explicit PupilPictureStore(std::string taskFolder) : folder_(std::move(taskFolder)) {}
    std::string Store(const EmbeddedPicture& picture) override;

  private:
    FolderPictureStore folder_;
};

// The pictures of a task for a web system (Moodle XML): a metafile, which browsers do not show,
// as a PNG drawn by our own players; every other picture as its file is.
class WebPictures final : public PictureSource {
  public:
    WebPictures(std::string taskFolder, std::string networkRoot)
        : files_(std::move(taskFolder), std::move(networkRoot)) {}
    std::optional<EmbeddedPicture> Read(std::string_view name, std::string& why) const override;

  private:
    TaskFolderPictures files_;
};

}  // namespace teaching::fit
