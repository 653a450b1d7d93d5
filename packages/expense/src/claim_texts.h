#pragma once

#include "sync/json_read.h"

#include <nlohmann/json.hpp>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace kuvra::expense {

// Whole rupiah as the claims show them: "Rp 1.500.000", "-Rp 5.000". Groups of three with
// ".", whatever the language.
QString rupiah(std::int64_t amount);

// The amount typed into a claim: its ASCII digits read as one number, so "Rp 1.500.000" and
// "-500" give 1500000 and 500. None without digits or past the 64-bit range.
std::optional<std::int64_t> parseAmount(const QString &typed);

// The state of a claim in the table's language; a claim with "paid_at" is paid whatever its
// "status".
QString claimStatus(const nlohmann::json &claim);

// Whether a claim is approved and not paid yet.
bool isToPay(const nlohmann::json &claim);

// The suggested categories of the table's language that contain typed, ignoring case, in their
// order; all of them for an empty text.
QStringList categorySuggestions(const QString &typed);

using json::shownText;
using json::valueAt;

// Every claim must be an object with an integer "amount"; TypeError otherwise.
void requireClaims(const nlohmann::json &claims);

// The joining mark of a row's parts: a middle dot between blanks.
inline const QString dot = QStringLiteral(" \u00b7 ");

} // namespace kuvra::expense
