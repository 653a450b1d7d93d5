// Approval records from the Head: reading may refuse only with the typed errors of a bad key, a
// read record must write back to JSON that reads as the same record, and a request's subject may
// refuse only what canonical JSON cannot write.
#include "approval/approval_action.h"
#include "approval/approval_decision.h"
#include "approval/approval_delegate.h"
#include "approval/approval_flow.h"
#include "approval/approval_request.h"
#include "approval/approval_request_step.h"
#include "fuzz_support.h"

#include <cstdlib>

using namespace kuvra;

namespace {

template<typename Record>
void readsBack(const json::Json &value)
{
    fuzz::refusedOnlyByTypedErrors([&] {
        const Record record = Record::fromJson(value);
        if (!(Record::fromJson(record.toJson()) == record))
            std::abort();
        if constexpr (std::is_same_v<Record, ApprovalRequest>) {
            const QString subject = requestSubject(record);
            if (subject.size() != 64 || requestSubject(Record::fromJson(record.toJson())) != subject)
                std::abort();
        }
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto input = fuzz::jsonInput(data, size);
    if (!input)
        return 0;
    // An answer is a record or a list of them.
    const json::Json records = input->is_array() ? *input : json::Json::array({*input});
    for (const json::Json &value : records) {
        readsBack<ApprovalRequest>(value);
        readsBack<ApprovalFlow>(value);
        readsBack<ApprovalRequestStep>(value);
        readsBack<ApprovalAction>(value);
        readsBack<ApprovalDelegate>(value);
        fuzz::refusedOnlyByTypedErrors([&] { hideCommand(value); });
    }
    return 0;
}
