/*
 * Checks how ApprovalLookup::read() gathers actions, approvers and flows from a fake backend, and
 * how the lookup then turns ids, methods and metadata into shown text. The calls go out in that
 * order, and flows are asked for only where the device may have them. A failure ends the read,
 * except for a forbidden flow list, which counts as empty. Most tests get their backend from
 * scripted() and run the read to its end with runTask().
 */
#include "approval_screen_fixture.h"

#include "approvals/approval_lookup.h"

#include "approval/approval_request.h"

#include "support/failure_message.h"

namespace kuvra::testing {
namespace {

using approvals::ApprovalLookup;

// Flows are answered even for devices that should not ask, so a needless call shows up in
// methods(). approvers is optional because its default is made from c.
std::shared_ptr<FakeApprovalBackend> scripted(const TestCompany &c, const TestDevice &device,
    FakeApprovalBackend::Options options = {}, const Json &actions = answers::actions(),
    std::optional<Json> approvers = {})
{
    auto backend = std::make_shared<FakeApprovalBackend>(c, device, options);
    backend->answer("approval.actions", actions);
    backend->answer("approval.approvers", approvers.value_or(answers::approvers(c)));
    backend->answer("approval.flows", answers::flows());
    return backend;
}

TEST(ApprovalLookup, ReadsFlowsOnlyForAnOwnerOrADeviceThatCanSign)
{
    const TestCompany c;
    struct Row {
        const char *what;
        const TestDevice *device;
        FakeApprovalBackend::Options options;
        bool flows;
    };
    // In the options the key comes first and the certificate second. An owner gets the flows even
    // without a key; an admin needs both key and certificate, so losing either one drops the call.
    for (const Row &row :
        {Row{"owner", &c.owner, {}, true}, Row{"owner without a key", &c.owner, {false, true}, true},
            Row{"approver", &c.admin, {}, true}, Row{"admin without a key", &c.admin, {false, true}, false},
            Row{"admin without a certificate", &c.admin, {true, false}, false},
            Row{"staff", &c.staff, {}, false}}) {
        const auto backend = scripted(c, *row.device, row.options);
        const auto lookup = runTask(ApprovalLookup::read(backend));
        // These two calls are made for everyone and in this order; the comparison covers the order
        // as well.
        QStringList expected{"approval.actions", "approval.approvers"};
        if (row.flows)
            expected.append("approval.flows");
        EXPECT_EQ(backend->methods(), expected) << row.what;
        EXPECT_EQ(lookup->flows.size(), row.flows ? 1u : 0u) << row.what;
        EXPECT_EQ(lookup->companyId, "co-test");
        for (const auto &arrival : backend->arrived())
            EXPECT_EQ(arrival.arguments, Json::object()) << row.what;
    }
}

TEST(ApprovalLookup, AForbiddenFlowListIsEmptyAndAnyOtherFailureFailsTheRead)
{
    const TestCompany c;
    auto forbidden = std::make_shared<FakeApprovalBackend>(c, c.owner);
    forbidden->answer("approval.actions", answers::actions());
    forbidden->answer("approval.approvers", answers::approvers(c));
    // The code decides, not the message: "forbidden" leaves the flows empty and the rest of the
    // lookup intact, while "failed" below ends the read with the backend's own message.
    forbidden->fail("approval.flows", "forbidden", "Not yours");
    const auto lookup = runTask(ApprovalLookup::read(forbidden));
    EXPECT_TRUE(lookup->flows.empty());
    EXPECT_EQ(lookup->actions.size(), 2u);

    auto failed = std::make_shared<FakeApprovalBackend>(c, c.owner);
    failed->answer("approval.actions", answers::actions());
    failed->answer("approval.approvers", answers::approvers(c));
    failed->fail("approval.flows", "failed", "Database locked");
    EXPECT_EQ(failureMessage<CallFailed>([&] { runTask(ApprovalLookup::read(failed)); }), "Database locked");

    auto malformed = std::make_shared<FakeApprovalBackend>(c, c.staff);
    // A label that is a number breaks the type. Only this method is scripted, as the read must end
    // before it asks for approvers.
    malformed->answer(
        "approval.actions", Json::parse(R"([{"method": "x", "label": 3, "context_fields": {}}])"));
    EXPECT_THROW(runTask(ApprovalLookup::read(malformed)), TypeError);
    EXPECT_EQ(malformed->methods(), QStringList{"approval.actions"}); // stops at the first failure
}

TEST(ApprovalLookup, ApproversInReverseWithTheFirstOfAPersonWinning)
{
    const TestCompany c;
    Json approvers = answers::approvers(c);
    // The answer runs p-x, p-admin, p-owner, then p-owner again as "Ani (old)". The lookup lists
    // people from back to front with one entry each, so p-owner comes first and keeps the earlier
    // certificate, "Ani".
    Json older = approvers[2];
    older["name"] = "Ani (old)";
    approvers.push_back(older); // p-owner again, later in the answer
    const auto lookup
        = runTask(ApprovalLookup::read(scripted(c, c.staff, {}, answers::actions(), approvers)));
    QStringList order;
    for (const auto &[person, certificate] : lookup->approvers)
        order.append(person + "=" + certificate.name);
    EXPECT_EQ(order, (QStringList{"p-owner=Ani", "p-admin=Budi", "p-x=Citra"}));

    Json versionTwo = answers::approvers(c);
    // One certificate of another version fails the whole read; it is not skipped in favour of the
    // valid ones around it.
    versionTwo[1]["v"] = 2;
    const auto backend = scripted(c, c.staff, {}, answers::actions(), versionTwo);
    EXPECT_EQ(failureMessage<FormatError>([&] { runTask(ApprovalLookup::read(backend)); }),
        "Approval certificate version");
}

TEST(ApprovalLookup, NamesLabelsFactsAndShownValues)
{
    const TestCompany c;
    const auto lookup = runTask(ApprovalLookup::read(scripted(c, c.owner)));
    const ApprovalRequest request = ApprovalRequest::fromJson(answers::request());
    // Each copy differs from request in one point: unknown has an entity type without an action,
    // and bare has no metadata.
    ApprovalRequest unknown = request;
    unknown.entityType = "leave.request";
    ApprovalRequest bare = request;
    bare.metadata.reset();

    // The lookup was read once, before the language changes, so name() and show() must pick their
    // words at the time of the call.
    inBothLanguages([&](Language language) {
        const bool en = language == Language::english;
        EXPECT_EQ(lookup->name("system"), en ? "System" : "Sistem");
        EXPECT_EQ(lookup->name("head-b1"), en ? "Head" : "Kepala toko");
        EXPECT_EQ(lookup->name("p-admin"), "Budi");
        // An id that no approver has is shown as it is.
        EXPECT_EQ(lookup->name("p-nobody"), "p-nobody");

        // Text appears without quotes and null as a dash, while other values keep their JSON form:
        // 3.0 does not shrink to "3", and an array is written without spaces.
        const std::vector<std::pair<Json, QString>> shown = {
            {true, en ? "Yes" : "Ya"},
            {false, en ? "No" : "Tidak"},
            {nullptr, "-"},
            {12.5, "12.5"},
            {3.0, "3.0"},
            {15000, "15000"},
            {"Teh", "Teh"},
            {Json::array({1, "a"}), R"([1,"a"])"},
        };
        for (const auto &[value, text] : shown)
            EXPECT_EQ(ApprovalLookup::show(value), text) << value.dump();
    });

    EXPECT_EQ(lookup->actionLabel("pos.saveProduct"), "Harga produk");
    EXPECT_EQ(lookup->actionLabel("leave.request"), "leave.request");
    // The fields' order (key order), only keys the metadata holds; "unit" has no field.
    EXPECT_EQ(lookup->facts(request), (std::vector<approvals::Fact>{{"Nama", "Teh"}, {"Harga", "15000"}}));
    EXPECT_EQ(lookup->summary(request), "Nama: Teh, Harga: 15000");
    // Without a matching action there are no field labels, so no metadata is shown, although this
    // request carries the same metadata as the one above.
    EXPECT_TRUE(lookup->facts(unknown).empty());
    EXPECT_EQ(lookup->summary(unknown), "");
    EXPECT_TRUE(lookup->facts(bare).empty());
}

TEST(ApprovalLookup, ASummaryShowsThreeFactsAtMost)
{
    const TestCompany c;
    const auto lookup = runTask(ApprovalLookup::read(scripted(c, c.staff, {}, Json::parse(R"([{"method": "m",
        "label": "M", "context_fields": {"a": "A", "b": "B", "c": "C", "d": "D"}}])"))));
    ApprovalRequest request = ApprovalRequest::fromJson(answers::request());
    request.entityType = "m";
    // All four keys have a field, so only the limit drops "d". A null value still takes one of the
    // three places, shown as a dash.
    request.metadata = Json{{"a", 1}, {"b", true}, {"c", nullptr}, {"d", 4}};
    setAppLanguage(Language::english);
    EXPECT_EQ(lookup->summary(request), "A: 1, B: Yes, C: -");
    // The language belongs to the whole process, so it is set back for the tests that follow.
    setAppLanguage(Language::indonesian);
}

} // namespace
} // namespace kuvra::testing
