/*
 * Tries the in-memory company by sending it calls as a device would and checking what comes back.
 * The fixture's as() fills in the caller's person, role and device and hands the call straight to
 * demo.answer(); the owner, staff and manager helpers fix the caller to one person each. The first
 * test also reads through a SectionHead, so some answers travel over a link to the sections' own
 * readers. Each test builds a fresh company at the same fixed moment, so what one test sends is
 * gone in the next.
 */
#include "section_head/demo_company.h"
#include "section_head/section_head.h"

#include "approval/approval_decision.h"
#include "approval/approval_flow.h"
#include "approval/approval_request.h"
#include "attendance/records/punch.h"
#include "attendance/records/work_rules.h"
#include "catalog/domain/admin_records.h"
#include "catalog/domain/sales_report.h"
#include "expense/claim_texts.h"
#include "leave/leave_backend.h"
#include "leave/leave_page.h"
#include "people/me_page.h"
#include "people/people_backend.h"
#include "people/person.h"

#include "fixtures/test_company.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "sync/bytes.h"

#include <gtest/gtest.h>

namespace kuvra::testing {
namespace {

using Json = nlohmann::json;

// Monday 2 March 2026, 10:00 in Jakarta.
constexpr std::int64_t mondayMorning = 1772420400000;

// Made on first use and kept until the process ends. The demo holds a pointer to the company it is
// given, so the company has to outlive each fixture.
const TestCompany &testCompany()
{
    static const TestCompany instance;
    return instance;
}

// One demo company per test, with its clock stopped at mondayMorning. Its members are built in the
// order they are declared, and that order matters: the time zone first, then the clock, then the
// demo that reads both.
class DemoCompanyTest : public ::testing::Test {
protected:
    // The members are complete when this body runs, so the sales that setShop seeds are already
    // dated by the fixed clock. Stock is given for b1 alone, the branch whose sales report is read
    // below.
    DemoCompanyTest()
    {
        demo.setShop(Json::array({{{"id", "i-kopi"}, {"variantId", nullptr}, {"name", "Kopi Susu"}, {"price", 18000},
                                   {"sku", nullptr}, {"barcode", nullptr}, {"category", "Minuman"}, {"unit", "gelas"},
                                   {"active", true}, {"stock", {{"b1", 40}}}},
                                  {{"id", "i-roti"}, {"variantId", nullptr}, {"name", "Roti Bakar"}, {"price", 12000},
                                   {"sku", nullptr}, {"barcode", nullptr}, {"category", "Makanan"}, {"unit", "porsi"},
                                   {"active", true}, {"stock", {{"b1", 25}}}}}),
                     Json::array({{{"id", "c-ani"}, {"personId", "p-c-ani"}, {"name", "Ani"}, {"role", "cashier"},
                                   {"branchId", "b1"}, {"active", true}}}));
    }

    // A call as the device of person with role makes it; the result, or the refusal's code.
    Json as(const char *person, DeviceRole role, const char *name, Json arguments = Json::object(),
            const char *device = nullptr)
    {
        ReceivedCall call;
        call.name = QString::fromLatin1(name);
        call.arguments = std::move(arguments);
        call.device.person = QString::fromLatin1(person);
        call.device.role = role;
        // Without an explicit device, each person calls from one device of their own: p-gita calls
        // from dev-p-gita. The approval test counts on this name, since the key it registers and
        // signs with belongs to dev-p-c-citra.
        call.device.device = device ? QString::fromLatin1(device) : QStringLiteral("dev-") + QString::fromLatin1(person);
        const CallAnswer answer = demo.answer(call);
        // A refusal becomes an ordinary value, so a test can compare it in one line, as with
        // {"refused": "forbidden"}. An error without a code gives an empty string there.
        if (answer.kind == CallAnswer::Kind::Error)
            return {{"refused", answer.code.value_or("")}};
        // An answer that carries no result reads as JSON null.
        return answer.result.value_or(Json());
    }
    // Calls with the owner role, so the demo treats the device as one that manages the company.
    Json owner(const char *name, Json arguments = Json::object())
    {
        return as(DemoCompany::ownerId, DeviceRole::owner, name, std::move(arguments));
    }
    Json staff(const char *name, Json arguments = Json::object())
    {
        return as(DemoCompany::staffId, DeviceRole::member, name, std::move(arguments));
    }
    // The manager's device has the plain member role. What she may decide comes from her person,
    // not from the role of her device.
    Json manager(const char *name, Json arguments = Json::object())
    {
        return as(DemoCompany::managerId, DeviceRole::member, name, std::move(arguments));
    }

    // Sets the time zone of the whole process, because the demo works in local time and its days
    // would otherwise begin at a different moment on each machine. It returns a value just so that
    // it can initialise a member, which runs it before the demo is built.
    static bool inJakarta()
    {
        setenv("TZ", "Asia/Jakarta", 1);
        tzset();
        return true;
    }

    // The company is made in Jakarta on a Monday morning.
    bool jakarta = inJakarta();
    // Declared before demo, which keeps a pointer to it and must be destroyed first.
    ManualClock clock{mondayMorning};
    DemoCompany demo{testCompany(), clock};
};

// Every reader of the sections takes what the demo answers, and finds something in it.
TEST_F(DemoCompanyTest, EverySectionsReaderTakesItsAnswerAndFindsData)
{
    // The SectionHead passes on to the demo each call that is neither held nor scripted. It is
    // local to the test, so its link closes while the demo still exists.
    SectionHead far;
    far.demo = &demo;
    // The rig's link is the owner's computer.
    const leave::LeaveOverview overview = runTask(leave::LeavePage::read(far.backend<leave::LeaveBackend>(false)));
    // Balances count half days: 24 is twelve whole days, and the owner has used none of them.
    EXPECT_EQ(overview.balances.value("annual"), 24);
    EXPECT_EQ(overview.types.size(), 3u);
    EXPECT_FALSE(overview.holidays.empty());
    // staff() asks the demo directly and not over the link, which speaks for the owner's device
    // alone.
    EXPECT_FALSE(staff("leave.me")["requests"].empty());
    const auto people = far.backend<people::PeopleBackend>(true);
    const people::Directory directory = runTask(people::readDirectory(people));
    EXPECT_EQ(directory.people.size(), 13);
    EXPECT_EQ(directory.branches.size(), 2);
    EXPECT_FALSE(runTask(people::readPersonRecord(people, DemoCompany::staffId)).phones.isEmpty());
    EXPECT_TRUE(runTask(people::readMyRecord(people)).person.has_value());

    for (const char *claims : {"expense.me", "expense.claims"}) {
        const Json answer = owner(claims);
        EXPECT_NO_THROW(expense::requireClaims(answer)) << claims;
        EXPECT_FALSE(staff("expense.me").empty());
    }
    // The receipt travels as base64 text inside the JSON. Decoding it to an image shows that the
    // seeded bytes really are a picture and not just labelled as one.
    const Json receipt = staff("expense.receipt", {{"id", "claim-1"}});
    EXPECT_EQ(receipt["mime"], "image/png");
    EXPECT_FALSE(QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(receipt["data"].get<std::string>()))).isNull());

    const Json punches = owner("attendance.punches", {{"since", "2026-02-23T00:00:00.000Z"}});
    // Stops the test here when there are too few punches, since the loop below would pass on an
    // empty list without checking anything.
    ASSERT_GT(punches.size(), 50u);
    for (const Json &punch : punches)
        EXPECT_NO_THROW(Punch::fromJson(punch)) << punch.dump();
    const Json me = staff("attendance.me");
    EXPECT_EQ(me["in"], true) << "Ani came in at a quarter to eight";
    for (const Json &punch : me["punches"])
        EXPECT_NO_THROW(Punch::fromJson(punch));
    // The answer holds two things: the list of work locations, and one policy beside it.
    const Json places = owner("attendance.locations");
    for (const Json &location : places["locations"])
        EXPECT_NO_THROW(WorkLocation::fromJson(location));
    EXPECT_NO_THROW(AttendancePolicy::fromJson(places["policy"]));
    EXPECT_FALSE(owner("attendance.board").empty());
    EXPECT_FALSE(owner("attendance.kioskRoster").empty());
    EXPECT_FALSE(owner("attendance.report", {{"from", "2026-02-01"}, {"to", "2026-03-02"}}).empty());

    for (const Json &row : owner("pos.products"))
        EXPECT_NO_THROW(productFromJson(row));
    for (const Json &row : owner("pos.cashiers"))
        EXPECT_NO_THROW(cashierFromJson(row));
    // The clock stands at 10:00 on 2 March, so today's sales end there, while 1 March has its full
    // day. The comparison below depends on that fixed hour.
    const SalesReport today = reportFromJson(owner("pos.salesReport", {{"branchId", "b1"}, {"day", "2026-03-02"}}));
    const SalesReport yesterday = reportFromJson(owner("pos.salesReport", {{"branchId", "b1"}, {"day", "2026-03-01"}}));
    EXPECT_GT(today.saleCount, 0);
    EXPECT_LT(today.saleCount, yesterday.saleCount) << "today's sales so far, a whole day yesterday";

    for (const Json &request : owner("approval.requests"))
        EXPECT_NO_THROW(ApprovalRequest::fromJson(request)) << request.dump();
    for (const Json &flow : owner("approval.flows"))
        EXPECT_NO_THROW(ApprovalFlow::fromJson(flow)) << flow.dump();
    EXPECT_FALSE(manager("approval.inbox").empty());
    EXPECT_FALSE(owner("approval.inbox").empty()) << "the manager's own leave waits for the owner";

    EXPECT_EQ(staff("announcements.unread"), 3) << "the welcome, the holidays and the branch's stock-taking";
    EXPECT_EQ(owner("head.status")["branches"].size(), 2u);
}

// What a device sends shows where the Head shows it, for the people who may see it.
TEST_F(DemoCompanyTest, WhatIsSentShowsWhereTheHeadShowsIt)
{
    // Counted before the request is sent, so the check further down holds however many requests
    // the demo is seeded with.
    const std::size_t waiting = manager("approval.inbox").size();
    // Monday and Tuesday, two whole days, which the demo must count as 4 half days.
    const Json asked = staff("leave.request", {{"type", "annual"}, {"start", "2026-03-09"}, {"end", "2026-03-10"},
                                               {"half", false}, {"reason", "Keluarga"}});
    const std::string id = asked["id"];
    const Json mine = staff("leave.me");
    // New requests are added at the end, so the last one is the one just sent. This is a reference
    // into mine, which has to stay alive while it is used.
    const Json &shown = mine["requests"].back();
    EXPECT_EQ(shown["id"], id);
    EXPECT_EQ(shown["half_days"], 4);
    EXPECT_EQ(shown["status"], "pending");
    // 16 half days are left. A request that is still pending already lowers the balance.
    EXPECT_EQ(mine["balances"]["annual"], 24 - 4 - 4) << "the earlier leave and this one";
    EXPECT_EQ(manager("approval.inbox").size(), waiting + 1) << "the branch's manager decides it";
    EXPECT_EQ(owner("leave.requests").back()["id"], id);

    // A claim's receipt goes up first, and opens again from the claim.
    const QByteArray picture = QByteArrayLiteral("\x89PNG not really");
    // The bytes are no real image, and need not be: this checks that they come back unchanged. The
    // upload answers with a hash, and the claim names its receipt by that hash.
    const Json stored = staff("files.put", {{"mime", "image/png"}, {"data", picture.toBase64().toStdString()}});
    const Json claimed = staff("expense.claim", {{"day", "2026-03-02"}, {"amount", 35000}, {"category", "Transport"},
                                                 {"note", ""}, {"receipt", stored["hash"]}});
    // The list of claims says just whether there is a receipt; the bytes take a call of their own.
    EXPECT_EQ(staff("expense.me").back()["receipt"], true);
    EXPECT_EQ(staff("expense.receipt", {{"id", claimed["id"]}})["data"], picture.toBase64().toStdString());
    EXPECT_EQ(owner("expense.claims").back()["id"], claimed["id"]);

    // A clock-out shows on the attendance page and the board.
    staff("attendance.punch", {{"id", "d-1"}, {"kind", "out"}, {"at", "2026-03-02T02:59:00.000Z"}});
    EXPECT_EQ(staff("attendance.me")["in"], false);
    // Looks through the whole board for her row, so the order of the rows does not matter.
    bool onBoard = false;
    for (const Json &entry : owner("attendance.board"))
        onBoard = onBoard || (entry["person"] == DemoCompany::staffId && entry["in"] == false);
    EXPECT_TRUE(onBoard);
    // The punch keeps the id its device gave it.
    EXPECT_EQ(owner("attendance.punches", {{"since", "2026-03-02T00:00:00.000Z"}}).back()["id"], "d-1");

    // 01:00 UTC is 08:00 in Jakarta on the Friday before.
    const Json correction = staff("attendance.request", {{"kind", "correction"}, {"punch", "in"},
                                                         {"at", "2026-02-27T01:00:00.000Z"}, {"reason", "Lupa"}});
    EXPECT_EQ(staff("attendance.myRequests").back()["id"], correction["id"]);

    // A post reaches its audience, unread.
    const Json before = staff("announcements.unread");
    owner("announcements.post", {{"title", "Rapat"}, {"body", "Besok"}, {"audiences", {{{"kind", "branch"}, {"key", "b1"}}}},
                                 {"pinned", false}, {"expiresAt", nullptr}, {"publish", true}});
    EXPECT_EQ(staff("announcements.unread"), before.get<int>() + 1);
    EXPECT_EQ(staff("announcements.feed")["posts"][1]["title"], "Rapat") << "after the pinned welcome";
    EXPECT_EQ(as("p-gita", DeviceRole::member, "announcements.feed")["posts"].size(), 2u)
        << "Cabang Timur does not get it";
    // The administration counts each post's readers among its audience.
    auto counts = [&](const char *title) {
        // Falls through to -1 for both counts when no post has the title. No real count can be -1,
        // so a missing post fails the checks instead of passing for an unread one.
        for (const Json &post : owner("announcements.all"))
            if (post["title"] == title)
                return std::pair{post.at("readCount").get<std::int64_t>(), post.at("audienceSize").get<std::int64_t>()};
        return std::pair<std::int64_t, std::int64_t>{-1, -1};
    };
    const auto [readBefore, audience] = counts("Rapat");
    EXPECT_EQ(readBefore, 0);
    EXPECT_GT(audience, 1);
    EXPECT_LT(audience, std::int64_t(13)) << "one branch's people and the owner, not all thirteen";
    // Index 1 again, behind the pinned welcome. It is read through the staff feed to get the id
    // the demo gave the post.
    const Json posted = staff("announcements.feed")["posts"][1];
    staff("announcements.read", {{"id", posted["id"]}});
    // One reader more, and the audience as large as before.
    EXPECT_EQ(counts("Rapat"), (std::pair<std::int64_t, std::int64_t>{1, audience}));
}

// The same person-mode calls are refused or answered by the role of the device. An administrator's
// device is still refused the enrolment offer, and a name the demo does not know gets a code of
// its own, so the two refusals can be told apart.
TEST_F(DemoCompanyTest, ManagingCallsAreTheOwnersAndAdministrators)
{
    for (const char *name : {"expense.claims", "leave.requests", "attendance.punches", "pos.products", "head.status",
                             "announcements.all"})
        EXPECT_EQ(staff(name), (Json{{"refused", "forbidden"}})) << name;
    EXPECT_EQ(as("p-rina", DeviceRole::admin, "head.enrolOffer", {{"kind", "till"}, {"branch", "b1"}}),
              (Json{{"refused", "forbidden"}}));
    EXPECT_EQ(staff("no.suchCall"), (Json{{"refused", "unknown"}}));
}

// A manager who asks to approve is certified at once and decides with that key; the decision
// carries to the leave it was about.
TEST_F(DemoCompanyTest, AManagersSignedDecisionSettlesTheRequest)
{
    const P256SoftwareKey key = TestCompany::keyFor(QStringLiteral("dev-p-c-citra"), 9);
    // The name is the device that as() calls from, and the key is its public half in base64url. An
    // empty object means the call was accepted.
    EXPECT_EQ(manager("approval.askToApprove",
                      {{"name", "dev-p-c-citra"}, {"key", bytes::toBase64Url(key.publicKey()).toStdString()}}),
              Json::object());
    // Can be fetched right after asking; no decision by the owner comes in between.
    const Json certificate = manager("approval.myCertificate");
    ASSERT_TRUE(certificate.is_object()) << certificate.dump();
    EXPECT_EQ(certificate["person"], DemoCompany::managerId);
    EXPECT_NO_THROW(ApprovalCertificate::fromJson(certificate));

    const Json waiting = manager("approval.request", {{"id", "req-1"}});
    ASSERT_TRUE(waiting.contains("request")) << waiting.dump();
    const auto request = ApprovalRequest::fromJson(waiting["request"]);
    ApprovalDecision decision;
    decision.request = QStringLiteral("req-1");
    decision.step = QStringLiteral("rs-1");
    // The subject is worked out from the request as it was received, which ties the signature to
    // what the manager was shown.
    decision.subject = requestSubject(request);
    decision.actor = QString::fromLatin1(DemoCompany::managerId);
    decision.at = Timestamp(std::chrono::milliseconds(mondayMorning));
    // The key is const, so a copy does the signing.
    P256SoftwareKey signer = key;
    const SignedDecision signedDecision = runTask(decision.sign(signer, QStringLiteral("dev-p-c-citra")));
    Json tampered = signedDecision.toJson();
    // Changes the step after signing, so the signature no longer fits the decision. It is sent
    // before the genuine one, while the request still waits; afterwards the refusal could come
    // from the request being settled.
    tampered["decision"]["step"] = "rs-2";
    EXPECT_EQ(manager("approval.decide", {{"decision", tampered}}), (Json{{"refused", "invalid"}}));
    EXPECT_EQ(manager("approval.decide", {{"decision", signedDecision.toJson()}}), Json::object());

    bool approved = false;
    // leave-9 is the leave that req-1 asks about. Its new status shows that the decision reached
    // the leave and did not stop at the approval request.
    for (const Json &leave : owner("leave.requests"))
        approved = approved || (leave["id"] == "leave-9" && leave["status"] == "approved");
    EXPECT_TRUE(approved);
    // The signature is as good as the first time, so the code is forbidden and not invalid:
    // nothing is left for her to decide.
    EXPECT_EQ(manager("approval.decide", {{"decision", signedDecision.toJson()}}), (Json{{"refused", "forbidden"}}))
        << "decided once";
}

} // namespace
} // namespace kuvra::testing
