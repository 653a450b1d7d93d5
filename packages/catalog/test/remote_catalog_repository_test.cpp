/*
 * Drives RemoteCatalogRepository against a test Head: scripted answers go in through the Head, and
 * the calls it received are compared with what the repository should have sent. The repository
 * gets three functions over one link, for plain calls, change notices and signed commands, so a
 * received call with a cmd was a command and one without was a read. Watches are followed by
 * turning their signals into a log of strings, one per event, which makes order and count easy to
 * compare. Since the work is asynchronous, an answer has to be scripted before the step that
 * triggers its call, and results are awaited by running a task or spinning the loop.
 */
#include "catalog/remote/remote_catalog_repository.h"

#include "catalog/domain/catalog_file.h"

#include "section_head/section_head.h"
#include "support/run_task.h"
#include "sync/errors.h"
#include "sync/pin_hasher.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>

namespace kuvra {
namespace {

using Json = nlohmann::json;
using testing::CallAnswer;
using testing::ReceivedCall;
using testing::runTask;
using testing::SectionHead;
using testing::spinUntil;

// Both the ids and the names run backwards here, so a repository that sorted by either one would
// fail the order check.
const Json branchesAnswer = Json::parse(R"([{"id": "b2", "name": "Depok"}, {"id": "b1", "name": "Bogor"}])");

// Nullable keys are written out as null, because the write tests compare the product sent to the
// Head with this same row. A key lost on the way through productFromJson and back would show
// there.
Json productRow(const char *id, std::int64_t stock = 5)
{
    return Json{{"id", id}, {"variantId", nullptr}, {"name", std::string("Product ") + id}, {"price", 12500},
                {"sku", nullptr}, {"barcode", nullptr}, {"category", "Minuman"}, {"unit", nullptr},
                {"active", true}, {"stock", {{"b1", stock}}}};
}

// A valid row that tests copy before spoiling one key, so a refusal can come from that key alone.
const Json cashierRow = Json::parse(
    R"({"id": "c1", "personId": "p1", "name": "Sari", "role": "manager", "branchId": "b1", "active": true})");

// The repository over the owner's link to the test Head, as the workspace opens it.
struct Rig {
    // Declared before repository and so destroyed after it: the repository's functions hold a bare
    // pointer to this object's link.
    SectionHead far;
    std::shared_ptr<RemoteCatalogRepository> repository;

    Rig()
    {
        // Opening asks for the branches, so the answer has to be in place before the task runs.
        far.answer("pos.branches", branchesAnswer);
        repository = runTask(open());
    }

    // Kept apart from the constructor so that a test can script another answer and open again over
    // the same link. The lambdas capture a raw ShellLink pointer, so no repository made here may
    // be used after far is gone.
    QCoro::Task<std::shared_ptr<RemoteCatalogRepository>> open()
    {
        ShellLink *link = &far.link();
        return RemoteCatalogRepository::open(
            [link](QString name, Json arguments) { return link->call(std::move(name), std::move(arguments)); },
            [link] { return link->changesOf(QStringLiteral("pos")); },
            [link](QString name, Json arguments) { return link->command(std::move(name), std::move(arguments)); });
    }
};

// What one watch delivered, in order: the ids of each list, or "error: " and the failure.
struct Delivered {
    QStringList log;

    // Call this before listen(), or the first delivery could be missed. The handlers capture this,
    // so the Delivered must stay where it is for as long as the stream can emit. An empty product
    // list is logged as an empty string and still counts as an event.
    void watch(ProductWatch &stream)
    {
        QObject::connect(&stream, &ProductWatch::products, [this](const QList<AdminProduct> &products) {
            QStringList ids;
            for (const AdminProduct &product : products)
                ids.append(product.id);
            log.append(ids.join(','));
        });
        QObject::connect(&stream, &CatalogWatch::failed, [this](std::exception_ptr error) { note(error); });
    }

    // Logs each cashier as id and role, such as "c1:manager", so the reading of the role is
    // checked along with the delivery.
    void watch(CashierWatch &stream)
    {
        QObject::connect(&stream, &CashierWatch::cashiers, [this](const QList<AdminCashier> &cashiers) {
            QStringList ids;
            for (const AdminCashier &cashier : cashiers)
                ids.append(cashier.id + ":" + nameOf(cashier.role));
            log.append(ids.join(','));
        });
        QObject::connect(&stream, &CatalogWatch::failed, [this](std::exception_ptr error) { note(error); });
    }

    // An exception_ptr gives no access to its text, so the error is rethrown and caught again here
    // to get at what().
    void note(std::exception_ptr error)
    {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &failure) {
            log.append(QStringLiteral("error: ") + failure.what());
        }
    }
};

// Spins the loop a little so anything wrongly sent or delivered would show.
void settle()
{
    // The condition is never true, so the wait runs its full 150 ms. It checks nothing by itself;
    // the expectation that follows it does.
    spinUntil([] { return false; }, std::chrono::milliseconds(150));
}

// Turns success and failure alike into one string, so a table of cases can hold the expected
// outcome as text. The task is moved in and run to its end here, so by the return its call has
// been answered or has failed.
std::string failureOf(QCoro::Task<void> task)
{
    try {
        runTask(std::move(task));
    } catch (const std::exception &error) {
        return error.what();
    }
    return "(done)";
}

TEST(RemoteCatalogRepository, OpensWithTheBranchesInTheHeadsOrder)
{
    Rig rig;
    EXPECT_EQ(rig.repository->branches(), (QList<AdminBranch>{{"b2", "Depok"}, {"b1", "Bogor"}}));
    ASSERT_EQ(rig.far.received("pos.branches").size(), 1u);
    // Without parameters the call still carries an empty object, not null. The missing cmd below
    // shows that it went as a plain read.
    EXPECT_EQ(rig.far.received("pos.branches")[0].arguments, Json::object());
    EXPECT_FALSE(rig.far.received("pos.branches")[0].cmd.has_value());

    // In turn: an object in place of the list, null, a branch without a name, a name that is a
    // number, and a branch that is bare text. One bad branch is enough to fail the opening.
    const Json wrongShapes[] = {Json::object(), nullptr, Json::parse(R"([{"id": "b1"}])"),
                                Json::parse(R"([{"id": "b1", "name": 3}])"), Json::parse(R"(["b1"])")};
    for (const Json &answer : wrongShapes) {
        // Each round opens a further repository over the same link; the one made by the Rig stays
        // as it was.
        rig.far.answer("pos.branches", answer);
        EXPECT_THROW(runTask(rig.open()), TypeError) << answer.dump();
    }
    rig.far.refuse("pos.branches", "forbidden", "Owners only");
    try {
        runTask(rig.open());
        // Without this line the test would pass if the opening wrongly succeeded, since the check
        // sits in the catch block.
        ADD_FAILURE() << "opened";
    } catch (const CallFailed &failure) {
        EXPECT_EQ(std::string(failure.what()), "CallFailed(forbidden): Owners only");
    }
}

TEST(RemoteCatalogRepository, AWatchLoadsOnListenAndOnEveryPosOrEmptyNotice)
{
    Rig rig;
    rig.far.answer("pos.products", Json::array({productRow("p1")}));
    auto stream = rig.repository->watchProducts();
    Delivered delivered;
    delivered.watch(*stream);
    // Making a watch and connecting to it must not ask the Head for anything; loading begins with
    // listen().
    settle();
    EXPECT_TRUE(rig.far.received("pos.products").empty());

    stream->listen();
    ASSERT_TRUE(spinUntil([&] { return delivered.log.size() == 1; }));
    EXPECT_EQ(rig.far.received("pos.products").size(), 1u);
    EXPECT_EQ(rig.far.received("pos.products")[0].arguments, Json::object());
    // A watch can be listened to once; the second call throws and, as the counts further down
    // show, starts no extra load.
    EXPECT_THROW(stream->listen(), StateError);

    // The answer changes before the notice, so the second log entry proves a fresh load and not a
    // repeat of the first list.
    rig.far.answer("pos.products", Json::array({productRow("p1"), productRow("p2")}));
    rig.far.notify({"pos"});
    ASSERT_TRUE(spinUntil([&] { return delivered.log.size() == 2; }));
    // A notice that names no topic makes the watch load again, just as one naming "pos" does.
    rig.far.notify({});
    ASSERT_TRUE(spinUntil([&] { return delivered.log.size() == 3; }));
    // The first of these two must be ignored and the second must count, as it has "pos" among its
    // topics. A wrong load for "leave" alone would make five entries in the end.
    rig.far.notify({"leave"});
    rig.far.notify({"leave", "pos"});
    ASSERT_TRUE(spinUntil([&] { return delivered.log.size() == 4; }));
    settle();
    EXPECT_EQ(delivered.log, (QStringList{"p1", "p1,p2", "p1,p2", "p1,p2"}));
    // Four calls: one for listen(), then one each for {"pos"}, the empty notice and {"leave",
    // "pos"}.
    EXPECT_EQ(rig.far.received("pos.products").size(), 4u);

    // A stream that goes stops following the notices.
    stream.reset();
    rig.far.notify({"pos"});
    settle();
    EXPECT_EQ(rig.far.received("pos.products").size(), 4u);
}

TEST(RemoteCatalogRepository, AFailedLoadIsAnErrorEventAndTheStreamGoesOn)
{
    Rig rig;
    // The very first load fails, so the stream has no earlier list to fall back on and must still
    // survive to the next notice.
    rig.far.refuse("pos.cashiers", "unavailable", "Busy");
    auto stream = rig.repository->watchCashiers();
    Delivered delivered;
    delivered.watch(*stream);
    stream->listen();
    ASSERT_TRUE(spinUntil([&] { return delivered.log.size() == 1; }));

    rig.far.answer("pos.cashiers", Json::array({cashierRow}));
    rig.far.notify({"pos"});
    ASSERT_TRUE(spinUntil([&] { return delivered.log.size() == 2; }));

    // One row of the wrong kind fails the whole load; nothing of it is delivered.
    Json unknownRole = cashierRow;
    // The value is text, as it should be, but names no cashier role. That is a FormatError, while
    // a value of the wrong JSON type is a TypeError.
    unknownRole["role"] = "owner";
    // The good row comes first, so delivering rows as they are read would leave a "c1:manager" in
    // the log ahead of the error.
    rig.far.answer("pos.cashiers", Json::array({cashierRow, unknownRole}));
    rig.far.notify({});
    ASSERT_TRUE(spinUntil([&] { return delivered.log.size() == 3; }));
    // Here the second row is bare text and not an object; further down the whole answer is an
    // object and not a list. Both must end as a TypeError.
    rig.far.answer("pos.cashiers", Json::array({cashierRow, "c2"}));
    rig.far.notify({});
    ASSERT_TRUE(spinUntil([&] { return delivered.log.size() == 4; }));
    rig.far.answer("pos.cashiers", Json::object());
    rig.far.notify({});
    ASSERT_TRUE(spinUntil([&] { return delivered.log.size() == 5; }));

    // An assertion rather than an expectation, since the lines below index into the log.
    ASSERT_EQ(delivered.log.size(), 5);
    EXPECT_EQ(delivered.log[0], "error: CallFailed(unavailable): Busy");
    EXPECT_EQ(delivered.log[1], "c1:manager");
    EXPECT_TRUE(delivered.log[2].startsWith("error: FormatError")) << delivered.log[2].toStdString();
    EXPECT_TRUE(delivered.log[3].startsWith("error: TypeError")) << delivered.log[3].toStdString();
    EXPECT_TRUE(delivered.log[4].startsWith("error: TypeError")) << delivered.log[4].toStdString();

    Json badProduct = productRow("p2");
    // The digits are right but the type is text. Prices are not converted, so the load fails along
    // with the good row before it.
    badProduct["price"] = "12500";
    rig.far.answer("pos.products", Json::array({productRow("p1"), badProduct}));
    auto products = rig.repository->watchProducts();
    Delivered productLog;
    productLog.watch(*products);
    products->listen();
    ASSERT_TRUE(spinUntil([&] { return productLog.log.size() == 1; }));
    EXPECT_TRUE(productLog.log[0].startsWith("error: TypeError")) << productLog.log[0].toStdString();
}

TEST(RemoteCatalogRepository, AnOvertakenLoadNeverShowsAfterANewerOne)
{
    Rig rig;
    // While held, calls wait at the Head unanswered and are released by their place in the queue,
    // which lets the test choose the order of the answers.
    rig.far.hold("pos.products");
    auto stream = rig.repository->watchProducts();
    Delivered delivered;
    delivered.watch(*stream);
    stream->listen();
    ASSERT_TRUE(spinUntil([&] { return rig.far.heldCount("pos.products") == 1; }));
    rig.far.notify({"pos"});
    // Two held calls show that a notice starts a new load at once, without waiting for the one
    // still under way.
    ASSERT_TRUE(spinUntil([&] { return rig.far.heldCount("pos.products") == 2; }));

    // The newer load answers first, then the older one.
    rig.far.releaseWith("pos.products", 1, Json::array({productRow("new")}));
    ASSERT_TRUE(spinUntil([&] { return delivered.log.size() == 1; }));
    // After the release of index 1 the older call is still at index 0. Its answer is valid, so
    // only its age can keep it out of the log.
    rig.far.releaseWith("pos.products", 0, Json::array({productRow("old")}));
    settle();
    EXPECT_EQ(delivered.log, QStringList{"new"});

    // The same when the older one fails late.
    rig.far.notify({"pos"});
    // The count starts from one again because released calls have left the queue. The next notice
    // then adds the newer load at index 1.
    ASSERT_TRUE(spinUntil([&] { return rig.far.heldCount("pos.products") == 1; }));
    rig.far.notify({"pos"});
    ASSERT_TRUE(spinUntil([&] { return rig.far.heldCount("pos.products") == 2; }));
    rig.far.releaseWith("pos.products", 1, Json::array({productRow("newest")}));
    ASSERT_TRUE(spinUntil([&] { return delivered.log.size() == 2; }));
    // A late error has to be dropped like a late list, or the listener would see a failure after
    // good, newer data.
    rig.far.release("pos.products", 0, CallAnswer::withError("failed", "late"));
    settle();
    EXPECT_EQ(delivered.log, (QStringList{"new", "newest"}));
}

TEST(RemoteCatalogRepository, AStreamMayGoWhileItLoadsOrFromItsOwnListener)
{
    Rig rig;
    rig.far.hold("pos.products");
    auto stream = rig.repository->watchProducts();
    stream->listen();
    ASSERT_TRUE(spinUntil([&] { return rig.far.heldCount("pos.products") == 1; }));
    // The stream is destroyed with its call still unanswered. The answer released next finds no
    // stream, and the test passes if the load ends without touching it.
    stream.reset();
    rig.far.releaseWith("pos.products", 0, Json::array({productRow("p1")}));
    settle();

    // Ends the holding so that the next load is answered straight away from the script.
    rig.far.stopHolding("pos.products");
    rig.far.answer("pos.products", Json::array({productRow("p1")}));
    // Held in a named unique_ptr so that the handler below can destroy the stream through it.
    std::unique_ptr<ProductWatch> owned = rig.repository->watchProducts();
    int delivered = 0;
    QObject::connect(owned.get(), &ProductWatch::products, [&](const QList<AdminProduct> &) {
        ++delivered;
        // Destroys the sender in the middle of its own signal. Whatever the watch does after
        // emitting must therefore not touch its own members unless it first knows that it still
        // exists.
        owned.reset();
    });
    owned->listen();
    ASSERT_TRUE(spinUntil([&] { return delivered == 1; }));
    rig.far.notify({"pos"});
    settle();
    EXPECT_EQ(delivered, 1);
    // One call came from the stream dropped while loading and one from the second stream. The last
    // notice must add none.
    EXPECT_EQ(rig.far.received("pos.products").size(), 2u);
}

TEST(RemoteCatalogRepository, WritesFailOnlyForATextPending)
{
    Rig rig;
    // Pairs an answer from the Head with the text that failureOf gives for it.
    struct Case {
        Json answer;
        std::string outcome;
    };
    // A write counts as waiting for approval when the answer is an object whose "pending" is text.
    // The same object inside a list, a null or numeric "pending", or other answers such as null
    // and {"ok": true} all mean that the write is done.
    const Case cases[] = {
        {Json{{"pending", "req-7"}}, "ApprovalPending(req-7)"},
        {nullptr, "(done)"},
        {Json::array({Json{{"pending", "req-7"}}}), "(done)"},
        {Json{{"pending", nullptr}}, "(done)"},
        {Json{{"pending", 3}}, "(done)"},
        {Json::object(), "(done)"},
        {Json{{"ok", true}}, "(done)"},
    };
    const AdminProduct product = productFromJson(productRow("p1"));
    // All four writes go through every answer, seven times four calls, so the rule for "pending"
    // has to be the same for each of them.
    for (const Case &c : cases) {
        for (const char *name : {"pos.saveProduct", "pos.moveStock", "pos.setProductActive", "pos.saveCashier"})
            rig.far.answer(name, c.answer);
        EXPECT_EQ(failureOf(rig.repository->saveProduct(ProductDraft{.name = "Teh", .price = 5000})), c.outcome);
        EXPECT_EQ(failureOf(rig.repository->moveStock("b1", product, 4, StockReason::receiving)), c.outcome);
        EXPECT_EQ(failureOf(rig.repository->setProductActive(product, false)), c.outcome);
        EXPECT_EQ(failureOf(rig.repository->saveCashier(CashierDraft{.id = "c1"})), c.outcome);
    }
    try {
        rig.far.answer("pos.saveProduct", Json{{"pending", "req-8"}});
        runTask(rig.repository->saveProduct(ProductDraft{.name = "Teh"}));
    } catch (const ApprovalPending &pending) {
        // The id is also carried as a value of its own, so a caller need not cut it out of the
        // message.
        EXPECT_EQ(pending.requestId(), "req-8");
    }
    // A refusal by the Head reaches the caller as CallFailed with its code and message, and is not
    // mistaken for a pending approval.
    rig.far.refuse("pos.setProductActive", "forbidden", "Not yours");
    EXPECT_EQ(failureOf(rig.repository->setProductActive(product, true)), "CallFailed(forbidden): Not yours");

    // Every write went as a signed command, with its arguments as written.
    const auto saved = rig.far.received("pos.saveProduct");
    // Guards saved[0], which is the call from the first case, made with the price of 5000. The
    // later draft without a price is at the end of the list.
    ASSERT_FALSE(saved.empty());
    EXPECT_TRUE(saved[0].cmd.has_value());
    EXPECT_TRUE(saved[0].signatureValid);
    EXPECT_EQ(saved[0].arguments, (Json{{"draft", productDraftToJson(ProductDraft{.name = "Teh", .price = 5000})}}));
    const auto activated = rig.far.received("pos.setProductActive");
    // The last call is the refused one, which the Head still recorded. It is told from the earlier
    // ones by its true; the outer "active" is the wanted state, while the product is sent as it
    // was read.
    EXPECT_EQ(activated.back().arguments, (Json{{"product", productRow("p1")}, {"active", true}}));
}

TEST(RemoteCatalogRepository, MoveStockSendsTheWholeProductAsRead)
{
    Rig rig;
    // Stock in a second branch and a sku make the row richer than the move needs, so sending just
    // the part that concerns b1 would fail the comparison.
    Json row = productRow("p1", 10);
    row["stock"]["b2"] = 7;
    row["sku"] = "KS-1";
    rig.far.answer("pos.moveStock", Json::object());
    runTask(rig.repository->moveStock("b1", productFromJson(row), -3, StockReason::adjustment));

    const auto sent = rig.far.received("pos.moveStock");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].cmd.has_value());
    EXPECT_TRUE(sent[0].signatureValid);
    // The product still says 10 for b1 beside a delta of -3: the repository sends the stock as
    // read and does not work out 7 itself.
    EXPECT_EQ(sent[0].arguments, (Json{{"branchId", "b1"}, {"product", row}, {"delta", -3}, {"reason", "adjustment"}}));
}

TEST(RemoteCatalogRepository, SaveCashierSendsOnlyTheHashOfThePin)
{
    Rig rig;
    rig.far.answer("pos.saveCashier", Json::object());
    // A draft without an id but with a person and a PIN, while the next one has an id and no PIN.
    // Together they cover both ways the hash can turn out: text or null.
    runTask(rig.repository->saveCashier(
        CashierDraft{.personId = "p1", .role = CashierRole::senior, .active = true, .pin = "4821"}));
    runTask(rig.repository->saveCashier(CashierDraft{.id = "c1", .role = CashierRole::cashier, .active = false}));

    const auto sent = rig.far.received("pos.saveCashier");
    ASSERT_EQ(sent.size(), 2u);
    const Json &draft = sent[0].arguments.at("draft");
    EXPECT_EQ(sent[0].arguments.size(), 1u);
    EXPECT_FALSE(draft.contains("pin"));
    // Searches the frame as it was sent and not just the parsed draft, so the PIN cannot hide
    // under another key.
    EXPECT_FALSE(sent[0].frame.contains("4821"));
    EXPECT_EQ(draft.at("personId"), "p1");
    EXPECT_EQ(draft.at("role"), "senior");
    const QString hash = QString::fromStdString(draft.at("pinHash").get<std::string>());
    // Describes an Argon2id hash in PHC form with 12288 KiB of memory, 3 passes and 1 lane.
    // Unpadded base64 gives 22 characters for a 16-byte salt and 43 for a 32-byte hash. The
    // pattern is anchored, so text before or after it fails the match.
    static const QRegularExpression phc(QRegularExpression::anchoredPattern(
        QStringLiteral(R"(\$argon2id\$v=19\$m=12288,t=3,p=1\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43})")));
    EXPECT_TRUE(phc.match(hash).hasMatch()) << hash.toStdString();
    // The hash is checked by verifying the PIN against it, since its text depends on the salt. The
    // neighbouring PIN 4822 must fail, or a verifier that accepts anything would pass.
    EXPECT_TRUE(runTask(PinHasher(12288, 3).verify("4821", hash)));
    EXPECT_FALSE(runTask(PinHasher(12288, 3).verify("4822", hash)));
    EXPECT_TRUE(sent[0].signatureValid);

    // Fields left unset are sent as null and not left out, "pinHash" among them when the draft has
    // no PIN.
    EXPECT_EQ(sent[1].arguments, Json::parse(R"({"draft": {"id": "c1", "personId": null, "role": "cashier",
        "active": false, "pinHash": null}})"));

    // A PIN that is no PIN sends nothing at all.
    for (const char *pin : {"482", "482a", "123456789"}) {
        EXPECT_EQ(failureOf(rig.repository->saveCashier(CashierDraft{.id = "c1", .pin = pin})),
                  "ArgumentError: A PIN is 4 to 8 digits");
    }
    settle();
    // Still the two calls from above, so the PIN is checked before anything goes to the Head.
    EXPECT_EQ(rig.far.received("pos.saveCashier").size(), 2u);
}

TEST(RemoteCatalogRepository, ImportTakesOnlyAnIntegerImported)
{
    Rig rig;
    // The products are read from catalogue text, so the test follows them from parsing to sending.
    // The unknown "colour", the missing stock of b and the missing "active" of a each have a
    // visible effect on what is sent in the end.
    const QList<PosProduct> products = CatalogFile::parse(std::string_view(
        R"({"v": 1, "products": [{"id": "a", "name": "A", "price": 1, "stock": 4, "colour": "red"},
            {"id": "b", "name": "B", "price": 2, "active": false, "sku": "S"}]})")).products();

    struct Case {
        CallAnswer answer;
        std::string outcome;
    };
    // The count is not converted, so "12" and [12] are refused where 12 is taken. A "pending"
    // answer gets no special treatment here, unlike in the other writes. The error code "conflict"
    // becomes CatalogAlreadyImported, while "unknown" stays a CallFailed.
    const Case cases[] = {
        {CallAnswer::withResult(Json{{"imported", 12}}), "12"},
        {CallAnswer::withResult(Json{{"imported", "12"}}), "StateError: Unexpected answer to pos.importCatalog"},
        {CallAnswer::withResult(Json{{"imported", Json::array({12})}}), "StateError: Unexpected answer to pos.importCatalog"},
        {CallAnswer::withResult(Json::object()), "StateError: Unexpected answer to pos.importCatalog"},
        {CallAnswer::withResult(Json{{"pending", "req-1"}}), "StateError: Unexpected answer to pos.importCatalog"},
        {CallAnswer::withResult(nullptr), "StateError: Unexpected answer to pos.importCatalog"},
        {CallAnswer::withError("conflict", "Catalog not empty"), "CatalogAlreadyImported"},
        {CallAnswer::withError("unknown", "No such command"), "CallFailed(unknown): No such command"},
    };
    for (const Case &c : cases) {
        // Takes a whole CallAnswer, so results and errors can share one table.
        rig.far.script("pos.importCatalog", c.answer);
        std::string outcome;
        try {
            // The count becomes text so that it can be compared with the same string as an error
            // message.
            outcome = std::to_string(runTask(rig.repository->importCatalog("b1", products)));
        } catch (const std::exception &error) {
            outcome = error.what();
        }
        EXPECT_EQ(outcome, c.outcome);
    }

    const auto sent = rig.far.received("pos.importCatalog");
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(sent[0].signatureValid);
    // "colour" is gone and the missing stock of b is written as 0. A sku appears just for b, which
    // has one, and "active" just for b, where it is false.
    EXPECT_EQ(sent[0].arguments, Json::parse(R"({"branchId": "b1", "products": [
        {"id": "a", "name": "A", "price": 1, "stock": 4},
        {"id": "b", "name": "B", "price": 2, "stock": 0, "sku": "S", "active": false}]})"));
}

TEST(RemoteCatalogRepository, SalesReportAsksForTheDayAndReadsAnObject)
{
    Rig rig;
    // A day without sales is a valid report: the lists and "byMethod" are empty but present.
    const Json report = Json::parse(R"({"branchId": "b1", "day": "2026-03-05", "saleCount": 0, "total": 0,
        "byMethod": {}, "topProducts": [], "sales": []})");
    rig.far.answer("pos.salesReport", report);
    const SalesReport read = runTask(rig.repository->salesReport("b1", QDate(2026, 3, 5)));
    EXPECT_EQ(read.branchId, "b1");
    const auto sent = rig.far.received("pos.salesReport");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].cmd.has_value());
    EXPECT_EQ(sent[0].arguments, (Json{{"branchId", "b1"}, {"day", "2026-03-05"}}));

    // A year below 1000 shows that the day is padded to four digits: 999 is sent as "0999".
    runTask(rig.repository->salesReport("b1", QDate(999, 1, 1)));
    EXPECT_EQ(rig.far.received("pos.salesReport")[1].arguments.at("day"), "0999-01-01");

    // A valid report wrapped in a list is refused, not unwrapped.
    rig.far.answer("pos.salesReport", Json::array({report}));
    EXPECT_THROW(runTask(rig.repository->salesReport("b1", QDate(2026, 3, 5))), TypeError);
    rig.far.refuse("pos.salesReport", "forbidden", "No");
    EXPECT_THROW(runTask(rig.repository->salesReport("b1", QDate(2026, 3, 5))), CallFailed);
}

TEST(RemoteCatalogRepository, ChangesAreTheLinksPosNotices)
{
    Rig rig;
    // Taken before the notices are sent, so that both can reach it.
    TopicChanges changes = rig.repository->changes();
    // Counted after the opening, which has already made its own call for the branches.
    const std::size_t before = rig.far.received().size();
    rig.far.notify({"leave"});
    rig.far.notify({"pos"});
    const auto notice = runTask(changes.next());
    ASSERT_TRUE(notice.has_value());
    // "leave" was sent first, yet the first notice to come out is "pos", so other topics are
    // filtered out on the way.
    EXPECT_EQ(*notice, QSet<QString>{"pos"});
    // Following the changes asks the Head for nothing; loading again is up to whoever follows
    // them.
    EXPECT_EQ(rig.far.received().size(), before);
}

} // namespace
} // namespace kuvra
