// Reading a task file: six lines a question, by the line rules below, into a QuestionStore.
#pragma once

#include <string>

#include "engine/QuestionStore.h"
#include "platform/textfile.h"

namespace engine {

// Lines of a task file. A CR or a CR LF ends a line; a lone LF is an ordinary byte; byte 26
// (Ctrl-Z) ends the file and is never passed over; at the end every further line is empty. The
// bytes are appended to `bytes` as they are read, a whole buffer at a time, and each line comes
// back as a slice of them. Nothing after a byte 26 is read from the file.
class TaskLineReader {
  public:
    TaskLineReader(platform::InputFile& file, TaskBytes& bytes);

    // Passes over a UTF-8 byte-order mark at the very start of the file; true when there was one.
    bool SkipByteOrderMark();
    // True when no byte is left or the next one is 26. Consumes nothing.
    bool AtEnd();
    // The bytes up to the next CR, byte 26 or the end of the file; the CR and one LF right after
    // it are passed over.
    TextRef ReadLine();
    // How far into the file the reader has come.
    std::size_t Position() const { return pos_; }

  private:
    // Reads the next buffer; false when the file has no more to give.
    bool Fill();

    platform::InputFile& file_;
    TaskBytes& bytes_;
    std::size_t pos_ = 0;
    bool finished_ = false;  // the end of the file or a byte 26 has been reached
};

class TaskLoader {
  public:
    // Reads the task file at `path` into `store`, replacing what it held: every question with
    // its text, four file answers and picture name, and the task's encoding. The shuffle is not
    // done here. A file that does not exist gives an empty store; a failed open, read or close
    // throws EInOutError and leaves the store empty.
    static void Read(const std::string& path, QuestionStore& store);

    // Shown order and correct position of question q (1-based), from a permutation of 1..4.
    static void SetShownOrder(QuestionStore& store, std::int32_t q, const std::int32_t* permutation,
                              std::int32_t correctPosition);

  private:
    static void ReserveByEstimate(QuestionStore& store, std::size_t bytesRead,
                                  std::size_t fileSize);
};

}  // namespace engine
