/*
 * Turns degrees into whole millionths and carries a punch draft to and from JSON. The position
 * passes through as a plain JSON object, so its inner keys are not checked on reading.
 */
#include "punch_draft.h"

#include "record_fields.h"

#include "sync/errors.h"
#include "sync/json_read.h"

#include <cmath>

namespace kuvra {

std::int64_t toE6(double degrees)
{
    // 106.8271534 degrees give about 106827153.4, which rounds to 106827153. The product is tested
    // before rounding, since llround has no defined result outside the integer's range.
    const double product = degrees * 1'000'000.0;
    // std::round halves away from zero; beyond 2^63 the integer does not exist.
    if (!std::isfinite(product) || std::fabs(product) >= 9.2e18)
        throw ArgumentError("Not a finite number of degrees", "degrees", std::to_string(degrees));
    return std::llround(product);
}

nlohmann::ordered_json PositionFix::toJson() const
{
    return {{"lat_e6", latE6}, {"lng_e6", lngE6}, {"accuracy_m", accuracyM}, {"mocked", mocked}};
}

PunchDraft PunchDraft::fromJson(const nlohmann::json &json)
{
    json::requireObject(json, "Punch draft");
    PunchDraft draft;
    draft.id = records::text(json, "id");
    draft.kind = records::text(json, "kind");
    draft.at = records::moment(json, "at");
    const auto position = json.find("position");
    if (position != json.end() && !position->is_null()) {
        if (!position->is_object())
            throw TypeError("Field \"position\" is not an object (" + json::kindName(*position) + ")");
        draft.position = *position;
    }
    return draft;
}

nlohmann::ordered_json PunchDraft::toJson() const
{
    nlohmann::ordered_json json{{"id", id.toStdString()}, {"kind", kind.toStdString()}, {"at", writeMoment(at).toStdString()}};
    // The key is left out, not written as null; fromJson reads both as no position.
    if (position)
        json["position"] = nlohmann::ordered_json(*position);
    return json;
}

} // namespace kuvra
