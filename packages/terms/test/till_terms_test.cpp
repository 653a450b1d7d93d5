// The till's terms questions over a real encrypted till database and replica, with acceptances
// arriving from the Head and from another till as signed batches.
#include "terms/till_terms.h"

#include "till/test_till.h"

#include "sync/errors.h"

#include "support/manual_clock.h"
#include "support/run_task.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::BatchAuthor;
using testing::ManualClock;
using testing::runTask;
using testing::TestCompany;
using testing::TestTill;

// Defaults to an update, as used for the Head's rows; the other till's acceptances pass insert,
// the operation a till's own acceptance has.
LocalWrite row(const char *table, const char *id, SyncColumns columns, ChangeOp op = ChangeOp::update)
{
    return LocalWrite{table, id, op, std::move(columns)};
}

// The columns of a terms_people row in branch b1. The row's id is given separately to row(), which
// lets a test make the id and person_id disagree. An empty value for active stands for NULL.
SyncColumns person(const char *personId, SyncValue versions, SyncValue active = true)
{
    return {{"person_id", QString::fromLatin1(personId)},
            {"branch_id", QStringLiteral("b1")},
            {"versions", std::move(versions)},
            {"is_active", std::move(active)}};
}

// An acceptance made at another till: its device id differs from that of the fixture's own till,
// staff-b1.
SyncColumns acceptance(const char *personId, const char *version)
{
    return {{"person_id", QString::fromLatin1(personId)},
            {"device_id", QStringLiteral("pos-0000b2")},
            {"version", QString::fromLatin1(version)},
            {"language", QStringLiteral("id")},
            {"at", QStringLiteral("2026-01-01T00:00:00.000Z")}};
}

// One till of branch b1, with two outside authors whose batches it can receive. The order of the
// members matters: the till is built from the company, clock and directory, and terms from the
// till, so each must be declared after what it uses and is destroyed before it.
class TillTermsTest : public ::testing::Test {
protected:
    // A failed assertion here only leaves this helper; the test that called it runs on.
    void receive(const ChangeBatch &batch) { ASSERT_EQ(runTask(till.replica().receive(batch)), ReceiveResult::applied); }

    const TestCompany company;
    ManualClock clock{1'772'355'330'250}; // 2026-03-01T08:55:30.250Z
    QTemporaryDir dir;
    TestTill till{company, clock, dir.filePath("till.db")};
    BatchAuthor head{company.branchHead, clock};
    BatchAuthor otherTill{testing::otherTillOf(company), clock};
    int afterAccepts = 0;
    TillTerms terms{till.replica(), till.database(), "b1", [this] { ++afterAccepts; }, clock};
    const SyncScope kiosk = SyncScope::kiosk("b1");
};

TEST_F(TillTermsTest, APersonIsAskedUntilAnAcceptanceIsOnRecord)
{
    const QString draft = QStringLiteral(R"(["draft-0", "draft-1"])");
    // Only p-listed meets every condition. Each other row breaks one: the flag is false or NULL,
    // the JSON is cut short, the version is old, the value is no list, or the row id names another
    // person.
    receive(head.next(kiosk, {row("terms_people", "b1:p-listed", person("p-listed", draft)),
                              row("terms_people", "b1:p-inactive", person("p-inactive", draft, false)),
                              row("terms_people", "b1:p-no-flag", person("p-no-flag", draft, std::monostate())),
                              row("terms_people", "b1:p-bad-json", person("p-bad-json", QStringLiteral(R"(["draft-1")"))),
                              row("terms_people", "b1:p-older", person("p-older", QStringLiteral(R"(["draft-0"])"))),
                              row("terms_people", "b1:p-number", person("p-number", std::int64_t(1))),
                              row("terms_people", "b1:p-mislabelled", person("p-elsewhere", draft))}));
    // p-there has no terms_people row, so only the second query of needs() can find this
    // acceptance. p-older gets an old version from both sources, which still does not add up to
    // the current one.
    receive(otherTill.next(kiosk, {row("terms_till_accepted", "pos-0000b2:01", acceptance("p-there", "draft-1"), ChangeOp::insert),
                                   row("terms_till_accepted", "pos-0000b2:02", acceptance("p-older", "draft-0"), ChangeOp::insert)}));

    const struct {
        const char *person;
        bool needs;
    } cases[] = {
        {"p-listed", false},
        {"p-inactive", true},
        {"p-no-flag", true},
        {"p-bad-json", true},
        {"p-older", true},     // neither the row nor the other till's acceptance names this version
        {"p-number", true},
        {"p-elsewhere", true}, // listed only under another person's row id
        {"p-there", false},    // accepted at another till of the branch
        {"p-unknown", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.person);
        EXPECT_EQ(terms.needs(c.person), c.needs);
    }
}

TEST_F(TillTermsTest, AnAcceptanceHereCountsAtOnceAndIsReplicatedAsTheTillsOwnRow)
{
    // Shows that p-new starts without an acceptance, so the change below is due to accept().
    ASSERT_TRUE(terms.needs("p-new"));
    runTask(terms.accept("p-new", TermsLanguage::en));

    EXPECT_FALSE(terms.needs("p-new"));
    EXPECT_EQ(afterAccepts, 1);
    const auto rows = till.query("SELECT id, person_id, device_id, version, language, at FROM terms_till_accepted");
    ASSERT_EQ(rows.size(), 1u);
    // Columns come back joined by "|". The 7 and the [89ab] in the pattern are the version and
    // variant digits of a version 7 UUID, and the time is the manual clock's in UTC.
    const QRegularExpression expected(
        "^staff-b1:[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"
        "\\|p-new\\|staff-b1\\|draft-1\\|en\\|2026-03-01T08:55:30\\.250Z$");
    EXPECT_TRUE(expected.match(QString::fromStdString(rows[0])).hasMatch()) << rows[0];
    // The UUID's time is the clock's.
    EXPECT_EQ(rows[0].substr(9, 13), "019ca89c-20ca");
    // The acceptance went out as a single batch in the branch's kiosk scope, numbered 1 to 1 and
    // authored by this till. This is read before the second acceptance below, while there has been
    // only one write.
    EXPECT_EQ(till.query("SELECT scope, author, seq_from, seq_to FROM _sync_batches"),
              std::vector<std::string>{"kiosk:b1|staff-b1|1|1"});

    // The language given to accept() is what gets stored: "id" here, "en" in the row above.
    runTask(terms.accept("p-id", TermsLanguage::id));
    EXPECT_EQ(till.query("SELECT language FROM terms_till_accepted WHERE person_id = 'p-id'"),
              std::vector<std::string>{"id"});
}

TEST_F(TillTermsTest, AFailedWriteRecordsNothingAndRunsNoFollowUp)
{
    // The same replica and database, but with branch b2. The till belongs to b1 and its replica
    // refuses a write in the other branch's scope, which makes the write fail. The counter is
    // shared with the fixture, so a follow-up run by mistake would show.
    TillTerms elsewhere(till.replica(), till.database(), "b2", [this] { ++afterAccepts; }, clock);
    EXPECT_THROW(runTask(elsewhere.accept("p-new", TermsLanguage::id)), ArgumentError);
    EXPECT_EQ(afterAccepts, 0);
    EXPECT_EQ(till.query("SELECT count(*) FROM terms_till_accepted"), std::vector<std::string>{"0"});
    // The question remains open after the failure, so the person will be asked again.
    EXPECT_TRUE(terms.needs("p-new"));
}

TEST_F(TillTermsTest, FindsTheCashiersPerson)
{
    // One row for each way a cashier can be stored: with a person, with NULL and with an empty
    // text. c-missing below covers the absent row.
    receive(head.next(kiosk, {row("pos_cashiers", "c-ani", {{"person_id", QStringLiteral("p-ani")}}),
                              row("pos_cashiers", "c-null", {{"person_id", std::monostate()}, {"name", QStringLiteral("Budi")}}),
                              row("pos_cashiers", "c-empty", {{"person_id", QString()}})}));
    EXPECT_EQ(terms.personOfCashier("c-ani"), "p-ani");
    EXPECT_EQ(terms.personOfCashier("c-null"), std::nullopt);
    EXPECT_EQ(terms.personOfCashier("c-empty"), std::nullopt);
    EXPECT_EQ(terms.personOfCashier("c-missing"), std::nullopt);
}

} // namespace
} // namespace kuvra
