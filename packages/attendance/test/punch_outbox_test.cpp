// The punch outbox against the test Head over the shell link, on loopback.
#include "attendance/outbox/punch_outbox.h"
#include "attendance/ports/attendance_backend.h"

#include "attendance_stores.h"

#include "head_link/memory_secure_store.h"
#include "head_link/secure_storage_vault.h"
#include "section_head/section_head.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "sync/shared_result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace kuvra {
namespace {

using Json = nlohmann::json;
using testing::runTask;
using testing::spinUntil;

const Moment eight = momentFromMs(1'772'326'800'000); // 2026-03-01T01:00:00Z
Moment minutesAfter(int minutes) { return eight + std::chrono::minutes(minutes); }

// A free coroutine with parameters by value, so its frame holds the backend and the draft across
// co_await. A lambda that was itself a coroutine would read its captures from the closure, which
// may be gone by then. The Head's answer is dropped; a refusal reaches the outbox as an exception.
QCoro::Task<void> sendVia(std::shared_ptr<AttendanceBackend> backend, PunchDraft draft)
{
    auto sending = backend->command(QStringLiteral("attendance.punch"), Json(draft.toJson()));
    co_await sending;
}

class PunchOutboxAtTheHead : public ::testing::Test {
protected:
    PunchOutbox::Send send()
    {
        return [backend = backend](PunchDraft draft) { return sendVia(backend, std::move(draft)); };
    }

    PunchDraft add(PunchOutbox &outbox, const char *kind, int minutes, std::optional<Json> position = std::nullopt)
    {
        return runTask(outbox.add(QString::fromLatin1(kind), minutesAfter(minutes), std::move(position)));
    }

    // The ids the Head was sent, in order.
    std::vector<QString> sentIds() const
    {
        // Calls are listed as they arrive, so a refused or held punch is among them too, and a
        // draft sent twice appears twice.
        std::vector<QString> ids;
        for (const auto &call : far.received(QStringLiteral("attendance.punch")))
            ids.push_back(QString::fromStdString(call.arguments.value("id", "")));
        return ids;
    }

    // "(nothing)" tells an absent value from an empty text; it is not JSON, so storedIds throws on
    // an absent value instead of giving an empty list.
    QString stored() const { return store->value(QStringLiteral("attendance.outbox")).value_or("(nothing)"); }

    std::vector<QString> storedIds() const
    {
        std::vector<QString> ids;
        for (const auto &draft : Json::parse(stored().toStdString()))
            ids.push_back(QString::fromStdString(draft.at("id").get<std::string>()));
        return ids;
    }

    // Declaration order matters: backend is made from far and outbox from store, and far, declared
    // first, is destroyed last.
    testing::SectionHead far;
    std::shared_ptr<AttendanceBackend> backend = far.backend<AttendanceBackend>(false);
    std::shared_ptr<testing::MemoryStore> store = std::make_shared<testing::MemoryStore>();
    PunchOutbox outbox{store};
};

TEST_F(PunchOutboxAtTheHead, WithNothingStoredAFlushSendsAndWritesNothing)
{
    EXPECT_TRUE(runTask(outbox.flush(send())).empty());
    EXPECT_TRUE(store->writes.empty());
    EXPECT_TRUE(runTask(outbox.drafts()).empty());
    EXPECT_TRUE(sentIds().empty());
}

TEST_F(PunchOutboxAtTheHead, AddKeepsEarlierDraftsAndPutsTheNewOneLastUnderAVersion7Id)
{
    const PunchDraft first = add(outbox, "in", 0);
    const PunchDraft second = add(outbox, "out", 5);
    // Coordinates are whole millionths of a degree: -7'784'800 is -7.7848.
    const PositionFix fix{-7'784'800, 110'367'000, 12, false};
    const PunchDraft third = add(outbox, "in", 10, Json(fix.toJson()));

    const auto drafts = runTask(outbox.drafts());
    ASSERT_EQ(drafts.size(), 3u);
    EXPECT_EQ(drafts[0], first);
    EXPECT_EQ(drafts[1], second);
    EXPECT_EQ(drafts[2], third);
    EXPECT_EQ(third.id.size(), 36);
    // In the 8-4-4-4-12 layout of a UUID the version digit follows eight digits, a dash, four
    // digits and a dash, so it is at index 14.
    EXPECT_EQ(third.id[14], QLatin1Char('7'));
    EXPECT_EQ(std::set<QString>({first.id, second.id, third.id}).size(), 3u);
    EXPECT_EQ(store->writes.size(), 3u);
    // Compares the text itself, which pins the order of the drafts and the compact form without
    // spaces.
    EXPECT_EQ(stored().toStdString(),
              "[" + first.toJson().dump() + "," + second.toJson().dump() + "," + third.toJson().dump() + "]");
}

TEST_F(PunchOutboxAtTheHead, TakenRefusedTakenEndsEmptyAfterOneWritePerDraftAndReportsTheRefusal)
{
    const PunchDraft first = add(outbox, "in", 0);
    const PositionFix fix{-7'784'800, 110'367'000, 5, true};
    const PunchDraft second = add(outbox, "out", 5, Json(fix.toJson()));
    const PunchDraft third = add(outbox, "in", 10);
    store->writes.clear();
    // Scripts one outcome per punch in turn: taken, refused as "invalid", taken.
    far.answer(QStringLiteral("attendance.punch"), Json::object());
    far.thenRefuse(QStringLiteral("attendance.punch"), "invalid", "Too late to send");
    far.thenAnswer(QStringLiteral("attendance.punch"), Json::object());

    const auto refusals = runTask(outbox.flush(send()));

    // "invalid" is final for a draft: it leaves the outbox, is reported with its failure, and the
    // flush goes on to the next. "closed" and "failed", in the tests below, keep the draft and are
    // not reported.
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].draft, second);
    EXPECT_EQ(refusals[0].failure.code(), "invalid");
    EXPECT_EQ(refusals[0].failure.message(), "Too late to send");
    // One write for each settled draft, not one at the end, so a flush cut short has already
    // recorded the drafts before it. The list shrinks from three drafts to two, one and then none.
    ASSERT_EQ(store->writes.size(), 3u);
    EXPECT_EQ(store->writes.back().second, QStringLiteral("[]"));
    EXPECT_EQ(sentIds(), (std::vector<QString>{first.id, second.id, third.id}));

    // What the Head is sent is the draft as stored: no "position" key without one.
    const auto calls = far.received(QStringLiteral("attendance.punch"));
    EXPECT_EQ(calls[0].arguments, Json::parse(first.toJson().dump()));
    EXPECT_FALSE(calls[0].arguments.contains("position"));
    EXPECT_EQ(calls[1].arguments.at("position"),
              (Json{{"lat_e6", -7'784'800}, {"lng_e6", 110'367'000}, {"accuracy_m", 5}, {"mocked", true}}));
    EXPECT_TRUE(calls[1].signatureValid);
}

// The refusal stops the flush at the first draft, so the second is not tried. The later flush
// starts with the first again under the same id, giving first, first, second at the Head.
TEST_F(PunchOutboxAtTheHead, ClosedStopsTheFlushWithTheTextUnchangedAndThatDraftGoesFirstNextTime)
{
    const PunchDraft first = add(outbox, "in", 0);
    const PunchDraft second = add(outbox, "out", 5);
    const QString before = stored();
    store->writes.clear();
    far.refuse(QStringLiteral("attendance.punch"), "closed", "The link is closed");

    EXPECT_TRUE(runTask(outbox.flush(send())).empty());
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(store->writes.empty());

    far.answer(QStringLiteral("attendance.punch"), Json::object());
    EXPECT_TRUE(runTask(outbox.flush(send())).empty());
    EXPECT_EQ(sentIds(), (std::vector<QString>{first.id, first.id, second.id}));
    EXPECT_EQ(stored(), QStringLiteral("[]"));
}

// The first draft leaves the store once it is taken, so the failure of the second cannot bring it
// back to be sent again.
TEST_F(PunchOutboxAtTheHead, TakenThenFailedKeepsTheSecondAlone)
{
    add(outbox, "in", 0);
    const PunchDraft second = add(outbox, "out", 5);
    far.answer(QStringLiteral("attendance.punch"), Json::object());
    far.thenRefuse(QStringLiteral("attendance.punch"), "failed", "Try later");

    EXPECT_TRUE(runTask(outbox.flush(send())).empty());
    EXPECT_EQ(storedIds(), std::vector<QString>{second.id});
}

TEST_F(PunchOutboxAtTheHead, WithoutAHeadNothingChangesAndTheDraftsGoOnceItIsBack)
{
    const PunchDraft first = add(outbox, "in", 0);
    const PunchDraft second = add(outbox, "out", 5);
    const QString before = stored();
    store->writes.clear();
    far.down();

    // A Head out of reach ends the flush quietly: no exception, no refusal, no write.
    EXPECT_TRUE(runTask(outbox.flush(send())).empty());
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(store->writes.empty());
    EXPECT_TRUE(sentIds().empty());

    far.up();
    far.answer(QStringLiteral("attendance.punch"), Json::object());
    EXPECT_TRUE(runTask(outbox.flush(send())).empty());
    EXPECT_EQ(sentIds(), (std::vector<QString>{first.id, second.id}));
    EXPECT_EQ(stored(), QStringLiteral("[]"));
}

// A flush waiting on the Head, an add and a second flush: the add waits for the first flush and
// the second flush for the add, so each draft is sent once and none is lost.
TEST_F(PunchOutboxAtTheHead, AnAddAndAFlushDuringAHeldFlushLoseNothingAndSendNothingTwice)
{
    // Each round has a store of its own, so the draft left over at its end is not sent in the
    // next. The Head is shared, hence sentBefore. The pause grows from 20 to 55 ms to vary the
    // timing.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        auto roundStore = std::make_shared<testing::MemoryStore>();
        PunchOutbox first(roundStore);
        PunchOutbox second(roundStore); // another outbox over the same store, as a new page makes
        const PunchDraft held = add(first, "in", round);
        const std::size_t sentBefore = sentIds().size();
        far.hold(QStringLiteral("attendance.punch"));

        auto flushing = SharedResult<std::vector<PunchRefusal>>::fromTask(first.flush(send()));
        // The first flush must be waiting at the Head before the add starts, or the add could come
        // first and the order under test would be lost.
        ASSERT_TRUE(far.waitFor(QStringLiteral("attendance.punch"), sentBefore + 1));
        auto adding = SharedResult<PunchDraft>::fromTask(
            second.add(QStringLiteral("out"), minutesAfter(round + 1), std::nullopt));
        auto flushingAgain = SharedResult<std::vector<PunchRefusal>>::fromTask(first.flush(send()));
        spinUntil([] { return false; }, std::chrono::milliseconds(20 + round * 5));
        EXPECT_FALSE(adding.isDone());
        EXPECT_EQ(far.heldCount(QStringLiteral("attendance.punch")), 1u);

        // The order of these three matters: calls from now on are no longer held and get "failed",
        // and only then is the held one released with success. Released first, it could let the
        // second flush send its draft before the refusal was in place.
        far.stopHolding(QStringLiteral("attendance.punch"));
        far.refuse(QStringLiteral("attendance.punch"), "failed", "Try later");
        far.releaseWith(QStringLiteral("attendance.punch"), 0, Json::object());
        runTask(flushing.wait());
        const PunchDraft added = runTask(adding.wait());
        runTask(flushingAgain.wait());

        const std::vector<QString> all = sentIds();
        const std::vector<QString> sent(all.begin() + static_cast<std::ptrdiff_t>(sentBefore), all.end());
        // The held draft was taken, and the added one was tried once by the second flush and
        // refused, so it alone stays.
        EXPECT_EQ(sent, (std::vector<QString>{held.id, added.id}));
        const auto left = runTask(first.drafts());
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0], added);
    }
}

// Whatever write fails, every draft whose add completed is still stored or has reached the Head.
TEST_F(PunchOutboxAtTheHead, AStoreThatFailsWritesLosesNoAcknowledgedDraft)
{
    far.answer(QStringLiteral("attendance.punch"), Json::object());
    // Adds and flush make six writes when all goes well, three and three, so 0 to 5 start the
    // failures at each of them in turn and 6 breaks none.
    for (int failFrom = 0; failFrom < 7; ++failFrom) {
        SCOPED_TRACE(failFrom);
        auto faulty = std::make_shared<testing::MemoryStore>();
        faulty->failWritesFrom = failFrom;
        PunchOutbox box(faulty);
        const std::size_t sentBefore = sentIds().size();
        std::vector<QString> acknowledged;
        for (int i = 0; i < 3; ++i) {
            // An add that throws was not acknowledged, so its draft may be missing; only the ids
            // of adds that returned are checked.
            try {
                acknowledged.push_back(runTask(box.add(QStringLiteral("in"), minutesAfter(i), std::nullopt)).id);
            } catch (const StateError &) {
            }
        }
        try {
            runTask(box.flush(send()));
        } catch (const StateError &) {
        }

        const std::vector<QString> all = sentIds();
        // Starts from what reached the Head and adds what is still stored. A draft may be in both,
        // when it was sent but the write to remove it failed.
        std::set<QString> safe(all.begin() + static_cast<std::ptrdiff_t>(sentBefore), all.end());
        if (auto text = faulty->value(QStringLiteral("attendance.outbox"))) {
            for (const auto &draft : Json::parse(text->toStdString()))
                safe.insert(QString::fromStdString(draft.at("id").get<std::string>()));
        }
        for (const QString &id : acknowledged)
            EXPECT_TRUE(safe.contains(id)) << id.toStdString();
        // With failFrom at 1 the second write is the first to fail, so one add succeeds; from 3 on
        // all three do.
        EXPECT_EQ(static_cast<int>(acknowledged.size()), std::min(failFrom, 3));
    }
}

// A stored value that does not read would stop every punch on the device: whichever operation
// finds it keeps it as it was under a dated key, says so once, and goes on from an empty outbox.
TEST_F(PunchOutboxAtTheHead, AStoredValueThatDoesNotReadIsKeptAsideAndTheOutboxStartsAgainEmpty)
{
    far.answer(QStringLiteral("attendance.punch"), Json::object());
    testing::ManualClock clock; // 2026-01-01T00:00:00Z
    const QString aside = QStringLiteral("attendance.outbox.unreadable.2026-01-01T00:00:00.000Z");
    enum class Operation { drafts, add, flush };
    int warnings = 0;
    // Qt takes a plain function as message handler, so the lambda cannot capture warnings and
    // reaches it through a static pointer.
    static int *counting = nullptr;
    counting = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtWarningMsg && text.contains(QStringLiteral("attendance outbox")))
            ++*counting;
    });
    // Among these are text that is not JSON, an object in place of the list, a draft without an id
    // and one whose time does not read. One bad draft puts the whole value aside.
    for (const char *text : {"not json", "", "{\"id\": \"x\"}", "[{\"kind\": \"in\"}]",
                             "[{\"id\": \"a\", \"kind\": \"in\", \"at\": \"yesterday\"}]"}) {
        for (const Operation operation : {Operation::drafts, Operation::add, Operation::flush}) {
            SCOPED_TRACE(std::string(text) + " / " + std::to_string(static_cast<int>(operation)));
            auto found = std::make_shared<testing::MemoryStore>();
            found->values[QStringLiteral("attendance.outbox")] = QString::fromUtf8(text);
            PunchOutbox box(found, clock);
            const std::size_t sentBefore = sentIds().size();
            warnings = 0;
            std::optional<PunchDraft> added;
            switch (operation) {
            case Operation::drafts:
                EXPECT_TRUE(runTask(box.drafts()).empty());
                break;
            case Operation::add:
                added = runTask(box.add(QStringLiteral("in"), eight, std::nullopt));
                break;
            case Operation::flush:
                EXPECT_TRUE(runTask(box.flush(send())).empty());
                break;
            }
            EXPECT_EQ(found->value(aside), std::optional<QString>(QString::fromUtf8(text)));
            // This second read finds a list that reads; it must not warn again, as the count at
            // the end shows.
            const auto left = runTask(box.drafts());
            if (added) {
                ASSERT_EQ(left.size(), 1u);
                EXPECT_EQ(left[0], *added);
                runTask(box.flush(send()));
                EXPECT_EQ(sentIds().size(), sentBefore + 1);
            } else {
                EXPECT_TRUE(left.empty());
                EXPECT_EQ(found->value(QStringLiteral("attendance.outbox")), std::optional<QString>("[]"));
                EXPECT_EQ(sentIds().size(), sentBefore);
            }
            EXPECT_EQ(warnings, 1);
        }
    }
    // The handler goes first, as it would otherwise count through a null pointer.
    qInstallMessageHandler(previous);
    counting = nullptr;
}

// A second unreadable value found at the same moment never takes the place of the first; a store
// that cannot keep the copy changes nothing and the operation fails.
TEST_F(PunchOutboxAtTheHead, WhatIsKeptAsideIsNeverReplacedAndNothingChangesWithoutTheCopy)
{
    testing::ManualClock clock;
    const QString aside = QStringLiteral("attendance.outbox.unreadable.2026-01-01T00:00:00.000Z");
    // The clock stands still, so both values get the same dated key and the second needs the
    // suffix .2.
    PunchOutbox box(store, clock);
    store->values[QStringLiteral("attendance.outbox")] = QStringLiteral("first");
    runTask(box.drafts());
    store->values[QStringLiteral("attendance.outbox")] = QStringLiteral("second");
    runTask(box.drafts());
    EXPECT_EQ(store->value(aside), std::optional<QString>("first"));
    EXPECT_EQ(store->value(aside + QStringLiteral(".2")), std::optional<QString>("second"));

    auto faulty = std::make_shared<testing::MemoryStore>();
    faulty->values[QStringLiteral("attendance.outbox")] = QStringLiteral("third");
    // Even the first write fails, so the copy cannot be kept and the add throws.
    faulty->failWritesFrom = 0;
    PunchOutbox failing(faulty, clock);
    EXPECT_THROW(runTask(failing.add(QStringLiteral("in"), eight, std::nullopt)), StateError);
    // Comparing the whole map shows that no copy, no empty list and no new draft was left behind.
    EXPECT_EQ(faulty->values, (std::map<QString, QString>{{QStringLiteral("attendance.outbox"), QStringLiteral("third")}}));
}

// Drafts made while the Head is away outlive the outbox and the vault object, and reach the Head
// with their ids once it is back.
TEST_F(PunchOutboxAtTheHead, ARestartFindsEveryAddedDraftAndTheHeadGetsThemLater)
{
    auto keychain = std::make_shared<MemorySecureStore>();
    // Each call makes a new vault and store over the same keychain, so what a later outbox finds
    // can only come from the keychain.
    auto openStore = [&] {
        return std::make_shared<testing::VaultStore>(std::make_shared<SecureStorageVault>(personVaultService, keychain));
    };
    far.down();
    std::vector<QString> made;
    {
        PunchOutbox before(openStore());
        made.push_back(add(before, "in", 0).id);
        made.push_back(add(before, "out", 480).id);
        EXPECT_TRUE(runTask(before.flush(send())).empty());
    }

    PunchOutbox after(openStore());
    const auto drafts = runTask(after.drafts());
    ASSERT_EQ(drafts.size(), 2u);
    EXPECT_EQ(drafts[0].id, made[0]);
    EXPECT_EQ(drafts[1].id, made[1]);

    far.up();
    far.answer(QStringLiteral("attendance.punch"), Json::object());
    EXPECT_TRUE(runTask(after.flush(send())).empty());
    EXPECT_EQ(sentIds(), made);
    // A third opening shows that the removal was stored too, not only the drafts.
    EXPECT_TRUE(runTask(PunchOutbox(openStore()).drafts()).empty());
}

} // namespace
} // namespace kuvra
