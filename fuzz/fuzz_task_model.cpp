// Arbitrary bytes opened in the teacher's editor's task model. Checked: opening never throws;
// every field is one line of well-formed UTF-8 without a byte 26; a file that opens without a
// notice is written back byte for byte; whatever saving writes opens again as the same questions
// with no notice, and an edit of every field survives the next round.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/CodePage.h"
#include "teaching/TaskModel.h"

namespace {

void CheckFields(const teaching::TaskModel& model) {
    for (const teaching::TaskQuestion& question : model.Questions()) {
        for (const std::string& field : question.fields) {
            FUZZ_CHECK(platform::IsValidUtf8(field));
            FUZZ_CHECK(field.find_first_of("\r\n\x1A") == std::string::npos);
        }
    }
}

// Saves the model in memory and opens the bytes again: the same questions, nothing to say.
void CheckRoundTrip(const teaching::TaskModel& model) {
    teaching::EncodedTask saved;
    try {
        saved = model.Encode();
    } catch (const teaching::EditRefused& refused) {
        FUZZ_CHECK(refused.Why() == teaching::EditRefused::Reason::Encoding);
        return;
    }
    const teaching::TaskModel again = teaching::TaskModel::FromBytes(saved.bytes);
    FUZZ_CHECK(again.Questions() == model.Questions());
    FUZZ_CHECK(again.Changes().empty());
    FUZZ_CHECK(again.Encode().bytes == saved.bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    teaching::TaskModel model = teaching::TaskModel::FromBytes(bytes);
    CheckFields(model);
    if (model.Changes().empty()) {
        FUZZ_CHECK(model.Encode().bytes == bytes);
    }
    CheckRoundTrip(model);

    // The first question gets its own text back in every field, with an "&" added to each.
    if (model.QuestionCount() > 0) {
        for (int f = 0; f < teaching::kTaskFieldCount; ++f) {
            const auto field = static_cast<teaching::TaskField>(f);
            model.SetField(1, field, model.Question(1)[field] + "&");
        }
        model.Duplicate(1);
        model.Move(1, model.QuestionCount());
        CheckRoundTrip(model);
    }
    return 0;
}
