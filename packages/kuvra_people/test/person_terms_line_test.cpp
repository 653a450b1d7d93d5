/*
 * Checks the line of text that says whether a person accepted the current version of the terms,
 * and on which local day. The table test calls the static textFor directly with one shared answer,
 * under several time zones and in both languages. The widget test goes through a PeopleRig
 * instead, so the same answer travels from the test Head over the link before the line appears.
 * InZone changes the TZ of the whole process, so each zone has to be put back before the next one
 * is set.
 */
#include "kuvra_people/ui/person_terms_line.h"

#include "people_rig.h"

#include "support/run_task.h"
#include "support/screen_test_support.h"

#include <gtest/gtest.h>

#include <ctime>

namespace kuvra {
namespace {

using people_test::Json;
using people_test::PeopleRig;
using testing::CallAnswer;
using testing::spinUntil;

// Runs a test under a time zone, then puts the zone back.
struct InZone {
    // Taken before the constructor body runs, so it holds the value from before the change.
    QByteArray before = qgetenv("TZ");
    explicit InZone(const char *zone)
    {
        // The C library keeps its own copy of the zone, so tzset must follow each change of TZ for
        // local times to use it.
        qputenv("TZ", zone);
        tzset();
    }
    ~InZone()
    {
        // qgetenv gives an empty array for an unset variable, so empty leads back to unset.
        if (before.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", before);
        tzset();
    }
};

// Four people for four outcomes: p-ana has version 3 in her list, p-budi has an older one, p-citra
// has version 3 but no time, and p-dewi has a string where a list belongs.
const Json answer = {{"version", "3"},
                     {"people",
                      {{{"person", "p-budi"}, {"versions", {"1"}}, {"at", "2024-01-02T03:04:05Z"}},
                       {{"person", "p-ana"}, {"versions", {"2", "3"}}, {"at", "2025-03-05T01:02:03Z"}},
                       {{"person", "p-citra"}, {"versions", {"3"}}},
                       {{"person", "p-dewi"}, {"versions", "3"}, {"at", "2025-03-05T01:02:03Z"}}}}};

class PersonTermsLineTest : public testing::InBothLanguages {};

TEST_P(PersonTermsLineTest, TellsWhetherAndWhenThePersonAcceptedTheCurrentVersionInLocalTime)
{
    struct Case {
        const char *zone;
        const char *person;
        const char *indonesian;
        const char *english;
    };
    // 01:02:03 UTC on 5 March is 08:02 in Jakarta and 00:02 in the Azores, still the 5th, but
    // 22:02 on the 4th in Sao Paulo. p-eko is not in the answer at all and reads as not accepted.
    const Case cases[] = {
        {"Asia/Jakarta", "p-ana", "Menyetujui ketentuan versi 3, 5/3/2025", "Accepted terms version 3, 5/3/2025"},
        {"UTC", "p-ana", "Menyetujui ketentuan versi 3, 5/3/2025", "Accepted terms version 3, 5/3/2025"},
        {"Atlantic/Azores", "p-ana", "Menyetujui ketentuan versi 3, 5/3/2025", "Accepted terms version 3, 5/3/2025"},
        {"America/Sao_Paulo", "p-ana", "Menyetujui ketentuan versi 3, 4/3/2025", "Accepted terms version 3, 4/3/2025"},
        {"UTC", "p-budi", "Belum menyetujui ketentuan versi 3", "Terms version 3 not accepted yet"},
        {"UTC", "p-citra", "Belum menyetujui ketentuan versi 3", "Terms version 3 not accepted yet"},
        {"UTC", "p-dewi", "Belum menyetujui ketentuan versi 3", "Terms version 3 not accepted yet"},
        {"UTC", "p-eko", "Belum menyetujui ketentuan versi 3", "Terms version 3 not accepted yet"},
    };
    for (const Case &c : cases) {
        InZone zone(c.zone);
        EXPECT_EQ(PersonTermsLine::textFor(answer, QString::fromLatin1(c.person)), say(c.indonesian, c.english))
            << c.zone << " " << c.person;
    }
}

KUVRA_BOTH_LANGUAGES(PersonTermsLineTest);

TEST(PersonTermsLine, MalformedAnswersShowNothing)
{
    // In turn: not an object, a numeric version, people as an object, no version, and a bare
    // string.
    for (const Json &bad : {Json::array(), Json{{"version", 3}, {"people", Json::array()}},
                            Json{{"version", "3"}, {"people", Json::object()}}, Json{{"people", Json::array()}},
                            Json("3")})
        EXPECT_EQ(PersonTermsLine::textFor(bad, "p-ana"), std::nullopt) << bad.dump();
}

TEST(PersonTermsLine, AsksTheHeadOnceAndHidesOnAFailureOrAnUnexpectedAnswer)
{
    InZone zone("Asia/Jakarta");
    PeopleRig rig;
    rig.answer("terms.people", answer);
    auto window = testing::themedWindow();
    auto *line = new PersonTermsLine(rig.link, QStringLiteral("p-ana"), window.get());
    window->show();
    EXPECT_FALSE(line->isVisible()) << "nothing while the answer is pending";
    ASSERT_TRUE(spinUntil([&] { return line->isVisible(); }));
    EXPECT_EQ(line->text(), "Menyetujui ketentuan versi 3, 5/3/2025");
    // One call with empty arguments: the line fetches the whole list and picks its person from it.
    EXPECT_EQ(rig.argumentsOf("terms.people"), std::vector<Json>{Json::object()});

    rig.answers["terms.people"] = [](const testing::ReceivedCall &) {
        return CallAnswer::withError("forbidden", "Owners only");
    };
    auto *refused = new PersonTermsLine(rig.link, QStringLiteral("p-ana"), window.get());
    rig.answer("terms.people", Json{{"version", "3"}});
    auto *odd = new PersonTermsLine(rig.link, QStringLiteral("p-ana"), window.get());
    // The first line made one call and these two make one each, hence 3.
    ASSERT_TRUE(spinUntil([&] { return rig.argumentsOf("terms.people").size() == 3; }));
    // The count shows that the calls arrived, not that their answers were handled. The condition
    // stays false, so this runs the event loop for the full 100 ms before the lines are checked.
    spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(refused->isVisible());
    EXPECT_FALSE(odd->isVisible());
    EXPECT_TRUE(refused->text().isEmpty());
}

} // namespace
} // namespace kuvra
