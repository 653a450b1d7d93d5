// What the Head sends about attendance, updates and terms: punches, drafts, the policy, work
// locations, quiet hours, moments and a person's accepted terms versions may be refused only with
// the typed errors; a punch that reads writes a form that reads back the same.
#include "fuzz_support.h"

#include "attendance/records/moment.h"
#include "attendance/records/punch.h"
#include "attendance/records/punch_draft.h"
#include "attendance/records/work_rules.h"
#include "terms/terms_rows.h"
#include "updates/quiet_hours.h"

#include <cstdlib>

using namespace kuvra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    fuzz::refusedOnlyByTypedErrors([&] { parseMoment(text); });
    decodeVersions(SyncValue(text));

    const std::optional<json::Json> value = fuzz::jsonInput(data, size);
    if (!value)
        return 0;
    fuzz::refusedOnlyByTypedErrors([&] {
        const Punch punch = Punch::fromJson(*value);
        if (!(Punch::fromJson(json::Json::parse(punch.toJson().dump())) == punch))
            std::abort();
    });
    fuzz::refusedOnlyByTypedErrors([&] { PunchDraft::fromJson(*value).toJson(); });
    fuzz::refusedOnlyByTypedErrors([&] { AttendancePolicy::fromJson(*value).toJson(); });
    fuzz::refusedOnlyByTypedErrors([&] { WorkLocation::fromJson(*value).toJson(); });
    fuzz::refusedOnlyByTypedErrors([&] { QuietHours::fromJson(*value).toJson(); });
    return 0;
}
