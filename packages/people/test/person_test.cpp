/*
 * Checks how a person is read from and written to JSON, and how roles and refused calls are put
 * into words. The JSON tests need no language; the wording tests run in both, with say() picking
 * the expected text. Case tables drive most checks, and a trace names the failing row.
 */
#include "people_rig.h"

#include "people/people_frame.h"

#include "sync/errors.h"

namespace kuvra::testing {
namespace {

using people::Branches;
using people::Person;

TEST(PersonJson, ReadsWithDefaultsAndTakesOddRolesAsText)
{
    struct Case {
        const char *what;
        Json value;
        Person expected;
    };
    // A missing key and a null read alike: the name becomes empty and active becomes true. Inside
    // a roles list, the number 3 and the flag true become the texts "3" and "true".
    const Case cases[] = {
        {"only an id", Json{{"id", "p1"}}, Person{"p1", "", {}, {}, {}, {}, true, {}, {}}},
        {"nulls", Json{{"id", "p1"}, {"name", nullptr}, {"phone", nullptr}, {"roles", nullptr}, {"active", nullptr}},
         Person{"p1", "", {}, {}, {}, {}, true, {}, {}}},
        {"every field",
         Json{{"id", "p2"}, {"name", "Sari"}, {"phone", "0812"}, {"email", ""}, {"branch", "b1"},
              {"roles", {"admin", "manager@b1"}}, {"active", false}, {"joined", "2025-01-02"}, {"left", "2026-03-01"}},
         Person{"p2", "Sari", "0812", "", "b1", {"admin", "manager@b1"}, false, "2025-01-02", "2026-03-01"}},
        {"a number and a flag among the roles", Json{{"id", "p3"}, {"roles", {"finance", 3, true}}},
         Person{"p3", "", {}, {}, {}, {"finance", "3", "true"}, true, {}, {}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Person person = Person::fromJson(c.value);
        EXPECT_EQ(person, c.expected);
        // Writing and reading back must lose nothing, defaults included.
        EXPECT_EQ(Person::fromJson(person.toJson()), person);
    }
}

TEST(PersonJson, WritesAllNineKeysInOrderWithNulls)
{
    const Json written = Person::fromJson(Json{{"id", "p1"}, {"name", "Budi"}, {"roles", {"admin"}}}).toJson();
    // Absent values are written as explicit nulls, so leaving out a key fails the comparison.
    EXPECT_EQ(written, (Json{{"id", "p1"}, {"name", "Budi"}, {"phone", nullptr}, {"email", nullptr},
                             {"branch", nullptr}, {"roles", {"admin"}}, {"active", true}, {"joined", nullptr},
                             {"left", nullptr}}));
}

TEST(PersonJson, RefusesWhatIsNoPerson)
{
    // Leniency stops at the items of a list: roles given as a plain string is refused, as are a
    // numeric id and an active flag given as text.
    for (const Json &value : {Json{{"name", "No id"}}, Json{{"id", 7}}, Json::array(), Json("p1"),
                              Json{{"id", "p1"}, {"roles", "admin"}}, Json{{"id", "p1"}, {"active", "yes"}}}) {
        SCOPED_TRACE(value.dump());
        EXPECT_THROW(Person::fromJson(value), TypeError);
    }
}

class PeopleWording : public InBothLanguages {};

TEST_P(PeopleWording, DescribesRolesInTheirOrder)
{
    const Branches branches{{"b1", "Pasar Baru"}};
    struct Case {
        QStringList roles;
        Branches branches;
        QString expected;
    };
    // The part after @ is looked up in the branches: b1 gives Pasar Baru, and an unknown branch
    // gives "?". Role names match by case, so "owner" is translated while "Owner" stays as it is,
    // like the unknown "finance".
    const Case cases[] = {
        {{"admin", "manager@b1", "finance"}, branches,
         say("Admin \u00b7 Manajer Pasar Baru \u00b7 finance", "Admin \u00b7 Manager, Pasar Baru \u00b7 finance")},
        {{"manager@b1"}, {}, say("Manajer ?", "Manager, ?")},
        {{"owner", "Owner"}, branches, say("Pemilik \u00b7 Owner", "Owner \u00b7 Owner")},
        {{}, branches, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.roles.join(",").toStdString());
        EXPECT_EQ(people::describeRoles(c.roles, c.branches), c.expected);
    }
}

TEST_P(PeopleWording, WordsARefusalByItsCode)
{
    EXPECT_EQ(people::why(CallFailed("forbidden", "Only the owner")),
              say("Tidak diizinkan: Only the owner", "Not allowed: Only the owner"));
    // For "closed" the message is replaced altogether, whereas "forbidden" keeps it behind a
    // prefix.
    EXPECT_EQ(people::why(CallFailed("closed", "The link is closed")),
              say("Kepala toko tidak terjangkau.", "Can't reach the head."));
    // These codes pass the Head's message through unchanged in either language.
    for (const char *code : {"failed", "conflict", "unavailable", "unknown"})
        EXPECT_EQ(people::why(CallFailed(code, "Head says no")), "Head says no") << code;
}

KUVRA_BOTH_LANGUAGES(PeopleWording);

} // namespace
} // namespace kuvra::testing
