// Reading a task file: six lines a question, by the line rules below, into a QuestionStore.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/QuestionStore.h"
#include "platform/TextFile.h"

namespace engine {

// Lines of a task file. A CR or a CR LF ends a line; a lone LF is an ordinary byte; byte 26
// (Ctrl-Z) ends the file and is never passed over; at the end every further line is empty.
// The reader goes over a task's bytes as the load kept them, which end before any byte 26.
class TaskLineReader {
  public:
    // Lines from `start` on. `afterCr`: the byte before `start` is a CR, so an LF at `start`
    // still belongs to that line break.
    TaskLineReader(std::string_view bytes, std::size_t start, bool afterCr);

    // True when no byte is left.
    bool AtEnd() const { return pos_ >= bytes_.size(); }
    // The bytes up to the next CR or the end; the CR and one LF right after it are passed over.
    std::string_view ReadLine();

  private:
    std::string_view bytes_;
    std::size_t pos_;
};

// The encoding a task file is read in, from its bytes before any byte 26: UTF-8 when they begin
// with its byte-order mark, or are well-formed UTF-8 and not plain ASCII (real Cyrillic text in
// code page 1251 is practically never valid UTF-8); code page 1251 otherwise.
platform::TextEncoding TaskEncoding(std::string_view bytes);

class TaskLoader {
  public:
    // Reads the task file at `path` into `store`, replacing what it held: every question with
    // its text, four file answers and picture name, and the task's encoding. The file is read a
    // buffer at a time straight into the store, and each buffer is looked at once, for its line
    // ends and a byte 26 together; in a file of more than one buffer that look is taken by a
    // thread of its own while the next buffers are read (ReadAhead.h). The shuffle is not done
    // here. A file that does not exist
    // gives an empty store; a failed open, read or close throws EInOutError and leaves the store
    // empty; so does a file larger than kMaxTaskFileSize, or a task the memory cannot hold
    // (code 8, the Windows code for "not enough memory").
    static void Read(const std::string& path, QuestionStore& store);
    // The same from a task file's whole contents in memory, read exactly as from the file: the
    // bytes are copied into the store. Only the size and the memory can fail (code 8).
    static void ReadBytes(std::string_view bytes, QuestionStore& store);

    // The shown orders of the questions read, for the shuffle to fill: entry q − 1 is question
    // q's (the file's own order until then).
    static PackedOrder* ShownOrders(QuestionStore& store) { return store.shownOrder_.data(); }

  private:
    class ByteSource;
    // Reads the bytes of `source` (an InputFile or a ByteSource) into the store, refusing a task
    // too large by its size and turning a lack of memory into code 8; true when the bytes begin
    // with a UTF-8 byte-order mark.
    template <class Source>
    static bool Load(Source& source, QuestionStore& store);
    // Reads the bytes and finds where the questions start; true when the file begins with a
    // UTF-8 byte-order mark.
    template <class Source>
    static bool ReadQuestions(Source& file, QuestionStore& store);
    // The encoding and the count of questions, once every byte is in.
    static void Finish(bool byteOrderMark, QuestionStore& store);
};

}  // namespace engine
