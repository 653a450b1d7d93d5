/*
 * Checks the functions that translate between terms data and replicated rows, on plain values and
 * without a database. Decoding has to cope with whatever a versions column holds, while the ids
 * and columns built for writing must match exactly what the till's queries look up.
 */
#include "terms/terms_rows.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

TEST(TermsRowsTest, DecodeVersionsTakesOnlyTheTextsOfAJsonList)
{
    // Unusable input gives an empty set and no exception, so that the person is asked again. In
    // the mixed list only the top-level texts "draft-1" and "v4" survive; the nested "v2" and "v3"
    // are not searched for.
    const struct {
        const char *name;
        SyncValue value;
        std::set<QString> versions;
    } cases[] = {
        {"a list of texts", QStringLiteral(R"(["draft-1", "v2"])"), {"draft-1", "v2"}},
        {"an empty list", QStringLiteral("[]"), {}},
        {"a mixed list", QStringLiteral(R"(["draft-1", 2, null, ["v2"], {"v": "v3"}, true, "v4"])"), {"draft-1", "v4"}},
        {"not a list", QStringLiteral(R"({"versions": ["draft-1"]})"), {}},
        {"a bare text", QStringLiteral(R"("draft-1")"), {}},
        {"bad JSON", QStringLiteral(R"(["draft-1")"), {}},
        {"not JSON at all", QStringLiteral("draft-1"), {}},
        {"empty", QString(), {}},
        {"not a text", std::int64_t(1), {}},
        {"null", std::monostate(), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeVersions(c.value), c.versions);
    }
}

TEST(TermsRowsTest, RowIdsJoinTheirPartsWithAColon)
{
    EXPECT_EQ(termsPeopleRow("b1", "p-17"), "b1:p-17");

    // A time with an offset shows that the write converts to UTC: 09:15:30.250 at +07:00 is stored
    // as 02:15:30.250Z, milliseconds kept.
    const QDateTime inJakarta = QDateTime::fromString("2026-03-01T09:15:30.250+07:00", Qt::ISODateWithMs);
    const auto [scope, write] = tillAcceptanceWrite(inJakarta, "b1", "pos-3fa9c1", TermsLanguage::en, "p-17",
                                                    "0195a3b2-7c00-7abc-8def-0123456789ab", "draft-1");
    EXPECT_EQ(scope, SyncScope::kiosk("b1"));
    EXPECT_EQ(write, (LocalWrite{"terms_till_accepted", "pos-3fa9c1:0195a3b2-7c00-7abc-8def-0123456789ab",
                                 ChangeOp::insert,
                                 {{"person_id", QStringLiteral("p-17")},
                                  {"device_id", QStringLiteral("pos-3fa9c1")},
                                  {"version", QStringLiteral("draft-1")},
                                  {"language", QStringLiteral("en")},
                                  {"at", QStringLiteral("2026-03-01T02:15:30.250Z")}}}));
}

} // namespace
} // namespace kuvra
