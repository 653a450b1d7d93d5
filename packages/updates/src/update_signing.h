#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>

namespace kuvra {

// What an owner signs with the approval key: a label naming the decision, then the canonical
// JSON of the object exactly as the Head handed it over for signing, with nothing between them.
// A body that canonical JSON cannot write fails with its ArgumentError.

// Approving one release.
QByteArray approvalSigningBytes(const nlohmann::json &body);
// Switching automatic updates on.
QByteArray automaticSigningBytes(const nlohmann::json &body);

} // namespace kuvra
