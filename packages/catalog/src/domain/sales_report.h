#pragma once

#include "pos/domain/money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <nlohmann/json.hpp>

namespace kuvra {

// One sale of the day, as the Head lists it.
struct SaleSummary {
    QString number; // as the till gave it
    QDateTime at;   // local time
    QString cashierName;
    QString method; // as the Head names it
    Money total = 0;

    bool operator==(const SaleSummary &) const = default;
};

struct TopProduct {
    QString name;
    std::int64_t qty = 0;

    bool operator==(const TopProduct &) const = default;
};

// One branch's sales of one day, computed by the Head.
struct SalesReport {
    QString branchId;
    QDateTime day; // as the Head names it, in the zone it gives
    std::int64_t saleCount = 0;
    Money total = 0;
    QMap<QString, Money> byMethod; // per payment method: "cash", "card", "qris", ...
    QList<TopProduct> topProducts; // best sellers, in the Head's order
    QList<SaleSummary> sales;      // in the Head's order

    bool operator==(const SalesReport &) const = default;
};

// The report from the Head's answer. Every key is required, with no defaults: a missing key, a
// null or another JSON kind fails with TypeError, and a "day" or a sale's "at" that is no
// ISO-8601 date-time with FormatError. A sale's "at" in UTC or with an offset is turned into
// local time; one without a zone is local time already. Of "byMethod", an entry of "cash", "card"
// or "qris" must be an integer; entries of other methods that are not integers are left out.
SalesReport reportFromJson(const nlohmann::json &json);

// "YYYY-MM-DD" of the date's own calendar fields, the year zero-padded to at least four digits
// (0999-01-01). A date-time gives its own date (local time for a local date-time).
QString dayToJson(QDate day);
QString dayToJson(const QDateTime &day);

// The ISO-8601 date ("2026-03-05", taken as local midnight) or date-time, with "Z" (in UTC), an
// offset ±HH:MM or ±HHMM (at that offset) or no zone (local time); FormatError
// "Not a date-time: <text>" otherwise.
QDateTime parseIsoDateTime(const QString &text);

} // namespace kuvra
