// What the till's store does beyond the sales contract: the rows it writes and how, the PIN
// lockout table, the terminal's own rows, product events, and rows from the Head it cannot read.
#include "till_shop.h"
#include "warning_log.h"

#include "pos/domain/pos_failure.h"
#include "pos/ports/pos_ports.h"
#include "updates/device_version.h"

#include "core/i18n/language.h"
#include "sync/errors.h"

#include "pos_fakes/pos_printers.h"
#include "pos_fakes/pos_repository_contract.h"
#include "support/run_task.h"

#include <QCoreApplication>

#include <limits>

#include <gtest/gtest.h>

namespace kuvra::testing {
namespace {

using contract::saleDraft;
using contract::saleLine;

// The largest integer a batch carries (JSON's safe range).
constexpr std::int64_t largest = (std::int64_t(1) << 53) - 1;

// The texts are in the form shop.query gives its rows: one string per row, columns joined by "|",
// a null as NULL. An empty list stands for no rows.
std::vector<std::string> lines(std::initializer_list<const char *> texts) { return {texts.begin(), texts.end()}; }

// "ok", or the failure: "InvalidPin", "PinLocked <until in UTC>", "PosNotFound <what>".
template<typename T>
std::string outcomeOf(QCoro::Task<T> task)
{
    // The two failures that carry details are caught ahead of KuvraError, so the end of a lock or
    // the thing not found reaches the text. An exception that is not a KuvraError passes through
    // and fails the test.
    try {
        runTask(std::move(task));
        return "ok";
    } catch (const PinLocked &locked) {
        // The end is put in UTC with milliseconds, so the expected text does not depend on the
        // time zone of the machine that runs the tests.
        return "PinLocked " + locked.until().toUTC().toString(Qt::ISODateWithMs).toStdString();
    } catch (const PosNotFound &notFound) {
        return "PosNotFound " + notFound.missing().toStdString();
    } catch (const KuvraError &error) {
        return error.name();
    }
}

// Counts the lists a product subscription gets.
class ProductWatch {
public:
    // The handler holds this, so a watch has to stay where it was built. The connection is made
    // after watchProducts has returned: a list given during that call would not be counted.
    ProductWatch(PosRepository &store, const QString &branchId) : subscription_(store.watchProducts(branchId))
    {
        // The subscription is also the context of the connection, so the handler is cut off when
        // the subscription is destroyed.
        QObject::connect(subscription_.get(), &ProductSubscription::productsChanged, subscription_.get(),
                         [this](const QList<PosProduct> &products) {
                             ++count_;
                             last_ = products;
                         });
    }

    // The lists given so far, once the queued ones have arrived.
    int count()
    {
        // Lists arrive through the event loop, so without this the count would lag behind the
        // store. One call handles what is pending now. For a list that may take longer, the tests
        // call count() repeatedly through spinUntil.
        QCoreApplication::processEvents();
        return count_;
    }
    // Handles no events itself, so it shows the list as of the last count(). The reference is to
    // the member that the next list overwrites.
    const QList<PosProduct> &last() const { return last_; }

private:
    std::unique_ptr<ProductSubscription> subscription_;
    int count_ = 0;
    QList<PosProduct> last_;
};

// Keeps the order of the list, so comparing the names checks the sorting as well as which products
// are there.
QStringList namesOf(const QList<PosProduct> &products)
{
    QStringList names;
    for (const PosProduct &product : products)
        names.append(product.name);
    return names;
}

// Googletest builds a new fixture for each test, so every test here begins with its own shop,
// clock at its start and no batches by this till.
class LocalPosRepositoryTest : public ::testing::Test {
protected:
    LocalPosRepository &store() { return *shop.repository; }
    // Opens the shift on the till's own terminal with 100000 in the drawer. This writes one batch,
    // so a test that counts batches must take its starting point after this call.
    Shift open(const Cashier &cashier, const QString &notes = QString())
    {
        return runTask(store().openShift(seed::branch, cashier, notes, 100000, seed::terminal));
    }
    std::vector<std::string> ownBatches()
    {
        // Filtering by author leaves out batches that came from the Head or from another till. A
        // row reads like "branch:b1|2|6": the scope, then the first and last change number of the
        // batch.
        return shop.query("SELECT scope, seq_from, seq_to FROM _sync_batches WHERE author = 'pos-0a4820' ORDER BY seq_from");
    }

    TillShop shop;
};

TEST(LocalPosRepositoryScopes, TheReplicaMustHoldTheCompanyTheBranchAndItsKiosk)
{
    const TestCompany &company = TillShop::company();
    // The order matches the missing index of the cases below, which picks the one scope to leave
    // out.
    const SyncScope all[] = {SyncScope::company(), SyncScope::branch("b1"), SyncScope::kiosk("b1")};
    const struct {
        int missing;
        const char *message;
    } cases[] = {
        {0, "The replica must hold company"},
        {1, "The replica must hold branch:b1"},
        {2, "The replica must hold kiosk:b1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        // The kiosk of another branch is held in every case. In the third case the till therefore
        // has a kiosk scope, but not that of b1, and must still be refused.
        std::set<SyncScope> scopes{SyncScope::kiosk("b2")};
        for (int i = 0; i < 3; ++i) {
            if (i != c.missing)
                scopes.insert(all[i]);
        }
        // The clock and the directory are declared before the till so that they are destroyed
        // after it: the till's database file lies in that directory, which is removed when dir
        // goes.
        ManualClock clock;
        QTemporaryDir dir;
        TestTill till(company, clock, dir.filePath("till.db"), tillDevice(company, seed::terminal), scopes);
        try {
            LocalPosRepository repository("b1", till.database(), till.replica(), seed::terminal, clock);
            // Reached only when the constructor accepts the scopes. It records a failure without
            // throwing, so the remaining cases still run.
            ADD_FAILURE() << "built without the scope";
        } catch (const ArgumentError &error) {
            // The message has to name the scope that is missing, so an ArgumentError for some
            // other reason does not pass.
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

// Drives verifyPin through a lock, its end and a second lock, and reads the lockout table after
// each try, since the answer alone does not show what was stored.
TEST_F(LocalPosRepositoryTest, FiveWrongPinsLockACashierForFifteenMinutesOnTheTillAlone)
{
    // Each step: minutes passed first, the cashier, the PIN, the answer, then the cashier's
    // lockout row (failed count and end, or nothing).
    const std::string long200(200, '7');
    // The steps share one till and one clock, so their order matters. Ani's fifth wrong PIN comes
    // at 00:01, which locks her until 00:16. At 00:15 her right PIN, 1111, is still refused and
    // the end does not move. At 00:16 exactly the lock is over, and five more wrong PINs in that
    // minute lock her until 00:31.
    const struct {
        int minutes;
        const Cashier &cashier;
        std::string pin;
        const char *outcome;
        // A row is in one of two states: a running count without an end, or a count of 0 with the
        // end of the lock. The fifth wrong PIN moves it from the first to the second.
        std::vector<std::string> stored;
    } steps[] = {
        {0, seed::ani, "0000", "InvalidPin", lines({"1|NULL"})},
        {0, seed::ani, "0000", "InvalidPin", lines({"2|NULL"})},
        {0, seed::ani, "0000", "InvalidPin", lines({"3|NULL"})},
        {0, seed::ani, "0000", "InvalidPin", lines({"4|NULL"})},
        {1, seed::ani, "0000", "PinLocked 2026-01-01T00:16:00.000Z", lines({"0|2026-01-01T00:16:00.000Z"})},
        {14, seed::ani, "1111", "PinLocked 2026-01-01T00:16:00.000Z", lines({"0|2026-01-01T00:16:00.000Z"})},
        // At its end the lock is over and the count starts again.
        {1, seed::ani, "0000", "InvalidPin", lines({"1|NULL"})},
        {0, seed::ani, "0000", "InvalidPin", lines({"2|NULL"})},
        {0, seed::ani, "0000", "InvalidPin", lines({"3|NULL"})},
        {0, seed::ani, "0000", "InvalidPin", lines({"4|NULL"})},
        {0, seed::ani, "0000", "PinLocked 2026-01-01T00:31:00.000Z", lines({"0|2026-01-01T00:31:00.000Z"})},
        // A right PIN after three wrong ones signs in and removes the row.
        {0, seed::budi, "0000", "InvalidPin", lines({"1|NULL"})},
        {0, seed::budi, "0000", "InvalidPin", lines({"2|NULL"})},
        {0, seed::budi, "0000", "InvalidPin", lines({"3|NULL"})},
        {0, seed::budi, "2222", "ok", {}},
        // A 200-digit PIN is one wrong PIN.
        {0, seed::budi, long200, "InvalidPin", lines({"1|NULL"})},
        // Unknown and inactive cashiers are not counted.
        {0, seed::fajar, "0000", "PosNotFound cashier", {}},
    };
    int n = 0;
    for (const auto &step : steps) {
        SCOPED_TRACE(++n);
        // The time passes before the PIN is tried, so a step's minutes are part of the moment its
        // answer is judged at.
        shop.clock.advance(std::chrono::minutes(step.minutes));
        EXPECT_EQ(outcomeOf(store().verifyPin(step.cashier.id, QString::fromStdString(step.pin))), step.outcome);
        // No row at all is a result of its own here: it is what a right PIN leaves behind, and
        // what an inactive cashier has from the start.
        EXPECT_EQ(shop.query("SELECT failed_count, locked_until FROM pos_pin_lockouts WHERE cashier_id = '"
                             + step.cashier.id.toStdString() + "'"),
                  step.stored);
    }
    // The lockouts never became a batch.
    EXPECT_EQ(ownBatches(), lines({}));
    // A PIN tried without a cashier counts against nobody.
    EXPECT_EQ(outcomeOf(store().verifyTerminalPin(std::nullopt, "0000")), "InvalidPin");
    // These rows are left from the steps: Ani's second lock, with its count back at 0, and the one
    // wrong PIN of 200 digits for Budi. The try without a cashier added no row and raised neither
    // count.
    EXPECT_EQ(shop.query("SELECT cashier_id, failed_count FROM pos_pin_lockouts ORDER BY 1"),
              lines({"c-ani|0", "c-budi|1"}));
}

// The five rows are one sale, two sale lines and two stock movements. Being one batch, they reach
// the other devices together, so no replica has the sale without its movements.
TEST_F(LocalPosRepositoryTest, ASaleOfTwoLinesIsOneBatchOfFiveRows)
{
    const Shift shift = open(seed::ani);
    // Taken after the shift was opened, so that what is added from here on comes from the sale.
    const std::vector<std::string> before = ownBatches();
    // Two lines of one item without variants are counted together against its stock of 3.
    const Sale sale = runTask(store().createSale(saleDraft(
        shift, "0190a1b2-0000-7000-8000-00000000000a",
        {saleLine(seed::roti, std::nullopt, 12000, 2, "Roti Bakar"), saleLine(seed::roti, std::nullopt, 12000, 1, "Roti Bakar")},
        PosPaymentMethod::qris)));
    EXPECT_EQ(sale.number, "TRM-482-000001");

    std::vector<std::string> after = ownBatches();
    // Stops the test if the batch is not there, since the next line reads the last element.
    ASSERT_EQ(after.size(), before.size() + 1);
    // Change 1 opened the shift, so the sale's five rows are changes 2 to 6.
    EXPECT_EQ(after.back(), "branch:b1|2|6") << "the shift was change 1";
    // The money adds up as 2 × 12000 + 1 × 12000 = 36000 subtotal, no discount, 3960 tax (11
    // percent) and 39960 in total. A QRIS payment is for the exact total, so change is 0.
    // item_count is 3, the sum of the quantities and not the number of lines.
    EXPECT_EQ(shop.query("SELECT id, number, branch_id, terminal_id, shift_id, cashier_id, payment_method, amount_paid,"
                         " change, subtotal, discount_total, taxable, tax, total, item_count, order_discount_type,"
                         " order_discount_value, created_at FROM pos_sales"),
              std::vector<std::string>{"0190a1b2-0000-7000-8000-00000000000a|TRM-482-000001|b1|pos-0a4820|"
                                       + shift.id.toStdString()
                                       + "|c-ani|qris|39960|0|36000|0|36000|3960|39960|3|percent|0|2026-01-01T00:00:00.000Z"});
    // A line's id is the sale's id with the line's position, counted from 1. Two lines of the same
    // item stay two rows, although their quantities were added up for the stock check.
    EXPECT_EQ(shop.query("SELECT id, sale_id, position, item_id, variant_id, name, unit_price, qty, discount_type,"
                         " discount_value FROM pos_sale_lines ORDER BY position"),
              lines({"0190a1b2-0000-7000-8000-00000000000a-1|0190a1b2-0000-7000-8000-00000000000a|1|i-roti|NULL|Roti "
                     "Bakar|12000|2|percent|0",
                     "0190a1b2-0000-7000-8000-00000000000a-2|0190a1b2-0000-7000-8000-00000000000a|2|i-roti|NULL|Roti "
                     "Bakar|12000|1|percent|0"}));
    // Without variants a movement names the item as its variant.
    EXPECT_EQ(shop.query("SELECT id, branch_id, item_id, variant_id, delta, reason, reference_type, reference_id,"
                         " created_at FROM catalog_stock_movements WHERE reason = 'pos_sale' ORDER BY id"),
              lines({"0190a1b2-0000-7000-8000-00000000000a-1|b1|i-roti|i-roti|-2|pos_sale|pos_sale|0190a1b2-0000-7000-"
                     "8000-00000000000a|2026-01-01T00:00:00.000Z",
                     "0190a1b2-0000-7000-8000-00000000000a-2|b1|i-roti|i-roti|-1|pos_sale|pos_sale|0190a1b2-0000-7000-"
                     "8000-00000000000a|2026-01-01T00:00:00.000Z"}));
    ProductWatch watch(store(), seed::branch);
    // Waits for the first list and stops the test without it, because the next line indexes into
    // it.
    ASSERT_TRUE(spinUntil([&] { return watch.count() == 1; }));
    // The third product by name is Roti Bakar. Its stock of 3 less the 2 and 1 sold is 0: selling
    // the last piece is allowed, and a product without stock stays in the list.
    EXPECT_EQ(watch.last()[2].stock, 0);

    // Given back after its shift has closed, writing nothing.
    runTask(store().closeShift(shift.id, 0, ""));
    // Read again because closing the shift wrote a batch of its own.
    after = ownBatches();
    // The same sale id with no lines at all gives back the stored sale, so the id is looked up
    // before the lines or the state of the shift are judged. A till that repeats a sale after
    // losing the answer does not sell twice.
    EXPECT_EQ(runTask(store().createSale(saleDraft(shift, sale.id, {}))), sale);
    EXPECT_EQ(ownBatches(), after);
}

TEST_F(LocalPosRepositoryTest, ARefusedSaleLeavesTheStoreAsItWas)
{
    const Shift shift = open(seed::ani);
    // Leaves 2 of the 3 pieces in stock, which the case with two lines depends on.
    runTask(store().createSale(saleDraft(shift, "sale-1", {saleLine(seed::roti, std::nullopt, 12000, 1)})));
    // A snapshot of the whole store, so a leftover line, movement or batch from a refused sale
    // would show wherever it was written.
    const std::vector<std::string> before = shop.everything();

    const PosCartLine roti = saleLine(seed::roti, std::nullopt, 12000, 1);
    // Most cases put a good line first, so that a store writing line by line would be caught with
    // half a sale. In the stock case each line alone fits the 2 pieces left, and only their sum, 1
    // + 2 = 3, is too much. A shift is looked up within the draft's branch, so for another branch
    // it does not exist.
    const struct {
        const char *name;
        SaleDraft draft;
        const char *outcome;
    } cases[] = {
        {"an unknown product after a good line",
         saleDraft(shift, "s1", {roti, saleLine("i-nothing", std::nullopt, 1000, 1)}), "PosNotFound product"},
        {"more than the stock over two lines",
         saleDraft(shift, "s2", {roti, saleLine(seed::roti, std::nullopt, 12000, 2)}), "InsufficientStock"},
        {"an inactive variant", saleDraft(shift, "s3", {roti, saleLine(seed::kopi, "v-kopi-x", 25000, 1)}),
         "PosNotFound product"},
        {"another branch", saleDraft(shift, "s4", {roti}).withBranchId(seed::otherBranch), "PosNotFound shift"},
        {"a terminal the till does not know", saleDraft(shift, "s5", {roti}).withTerminalId("pos-ffffff"),
         "PosNotFound terminal"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcomeOf(store().createSale(c.draft)), c.outcome);
        // As no case may change anything, one snapshot serves them all.
        EXPECT_EQ(shop.everything(), before);
    }
}

TEST(LocalPosRepositoryNumbers, SixDigitsPaddedAndNeverCut)
{
    EXPECT_EQ(posSaleNumber("TRM-482", 1), "TRM-482-000001");
    EXPECT_EQ(posSaleNumber("TRM-482", 999999), "TRM-482-999999");
    // Six is the least number of digits and not the most. Cutting the millionth sale to six would
    // give 000000 or a number already used.
    EXPECT_EQ(posSaleNumber("TRM-482", 1000000), "TRM-482-1000000");
}

TEST_F(LocalPosRepositoryTest, NotesAreTrimmedOrNullAndASecondCloseWritesNothing)
{
    // Each text is used for both the opening and the closing notes, so both go through the same
    // trimming. Blank text becomes NULL rather than an empty string.
    const struct {
        const Cashier &cashier;
        const char *notes;
        const char *stored;
    } cases[] = {
        {seed::ani, "", "NULL"},
        {seed::budi, " \t ", "NULL"},
        {seed::citra, "  Laci 2 ", "Laci 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.notes);
        const Shift shift = open(c.cashier, c.notes);
        EXPECT_EQ(shop.query("SELECT opening_notes FROM pos_shifts WHERE id = '" + shift.id.toStdString() + "'"),
                  lines({c.stored}));
        // The minute sets the closing apart from the opening, and the one before the second close
        // does the same for that. A second close that stored its own time would then differ from
        // the first.
        shop.clock.advance(std::chrono::minutes(1));
        const Shift closed = runTask(store().closeShift(shift.id, 5000, c.notes));
        // A close by the cashier leaves force_closed_by empty. The expected row is built in a
        // temporary string, which lives until the whole expression has ended, and lines() has
        // copied it by then.
        EXPECT_EQ(shop.query("SELECT status, closing_cash, closing_notes, force_closed_by FROM pos_shifts WHERE id = '"
                             + shift.id.toStdString() + "'"),
                  lines({(std::string("closed|5000|") + c.stored + "|NULL").c_str()}));

        // The first count stands, whoever closes again.
        const std::vector<std::string> before = shop.everything();
        shop.clock.advance(std::chrono::minutes(1));
        // The amount and the notes differ from those of the first close, so a close that overwrote
        // them would be seen both in the returned shift and in the store.
        EXPECT_EQ(runTask(store().closeShift(shift.id, 9999, "lagi")), closed);
        // Forcing a shift that is already closed is not an error, and the supervisor is not
        // recorded: the shift comes back as the first close left it.
        EXPECT_EQ(runTask(store().forceCloseShift(shift.id, 9999, "lagi", seed::dewi)), closed);
        EXPECT_EQ(shop.everything(), before);
    }
    // A supervisor's close is recorded in the shift's own branch.
    const Shift ekos = open(seed::eko);
    runTask(store().forceCloseShift(ekos.id, 0, "", seed::dewi));
    EXPECT_EQ(shop.query("SELECT force_closed_by FROM pos_shifts WHERE id = '" + ekos.id.toStdString() + "'"),
              lines({"c-dewi"}));
    // "branch:b1|" has ten characters. The change numbers behind it are left out, as they depend
    // on how many writes the cases above made.
    EXPECT_EQ(ownBatches().back().substr(0, 10), "branch:b1|");
}

// A shop in which the till's own terminal has no row yet, as before its registration. The other
// fixture begins with that row in place.
class TerminalRowsTest : public ::testing::Test {
protected:
    static PosSeedShop withoutOwnTerminal()
    {
        PosSeedShop shop = PosSeedShop::standard();
        // Depends on the till's own terminal, pos-0a4820, being the first in the standard shop.
        shop.terminals.removeFirst();
        return shop;
    }

    std::vector<std::string> ownBatches()
    {
        // Leaves out the scope, unlike the other fixture, so a batch of one change reads "1|1".
        return shop.query("SELECT seq_from, seq_to FROM _sync_batches WHERE author = 'pos-0a4820' ORDER BY seq_from");
    }

    TillShop shop{withoutOwnTerminal()};
    // A reference into shop, so it must be declared after it: members are initialised in the order
    // of their declaration.
    LocalPosRepository &store = *shop.repository;
};

TEST_F(TerminalRowsTest, TheTerminalRegistersOnceAndReportsEachNewVersionOnce)
{
    const DeviceVersion first{.version = "1.2.0", .build = "7", .arch = "x86_64", .data = {{"app", "1.2.0"}}};
    // Nothing to report on before the terminal has a row.
    runTask(store.reportVersion(first));
    EXPECT_EQ(ownBatches(), lines({}));

    runTask(store.registerTerminal("Cabang Utama", "TRM-482", "Kasir Depan"));
    // Besides the three names given, the row gets the branch of the till and one shift at a time.
    EXPECT_EQ(shop.query("SELECT id, code, name, branch_id, branch_name, max_shifts FROM pos_terminals WHERE id = 'pos-0a4820'"),
              lines({"pos-0a4820|TRM-482|Kasir Depan|b1|Cabang Utama|1"}));
    // A later registration changes nothing, even with other names.
    runTask(store.registerTerminal("Cabang Baru", "TRM-999", "Kasir Lain"));
    EXPECT_EQ(ownBatches(), lines({"1|1"}));

    // Kept for the last comparison below, which proves that the two versions have different texts.
    const std::string firstText = first.encode();
    for (int twice = 0; twice < 2; ++twice)
        runTask(store.reportVersion(first));
    // A copy in which only the version differs, so that one changed field is enough for a new
    // report.
    DeviceVersion second = first;
    second.version = "1.2.1";
    runTask(store.reportVersion(second));
    runTask(store.reportVersion(second));
    // Seven calls have made three batches: the registration, the first version and the second. The
    // repeats find the same text already stored and write nothing.
    EXPECT_EQ(ownBatches(), lines({"1|1", "2|2", "3|3"}));
    // Read through the replica, because a query on the local table cannot show this column.
    const std::optional<SyncColumns> row = runTask(shop.till->replica().read("pos_terminals", "pos-0a4820"));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->at("app"), SyncValue(QString::fromStdString(second.encode())));
    // If both versions encoded to the same text, the check before this one would also pass with
    // the old version still stored.
    EXPECT_NE(firstText, second.encode());
    // The local table has no such column; the version travels with the replicated row.
    EXPECT_EQ(shop.query("SELECT code FROM pos_terminals WHERE id = 'pos-0a4820'"), lines({"TRM-482"}));
}

TEST_F(LocalPosRepositoryTest, TheRosterForgetsInactiveCashiersLockoutsAndLinksNewCashiersInOneWrite)
{
    // Ani is active, so her two wrong PINs have to survive the refresh.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(outcomeOf(store().verifyPin(seed::ani.id, "0000")), "InvalidPin");
    // Written straight into the table because verifyPin does not count for these two: c-fajar is
    // inactive, and c-gone has no cashier record at all.
    shop.till->database().execute("INSERT INTO pos_pin_lockouts VALUES ('c-fajar', 3, NULL), ('c-gone', 1, NULL)");
    // A new cashier arrives from the Head; Gita works on the other terminal only.
    shop.fromHead(SyncScope::kiosk("b1"), {{"pos_cashiers",
                                            "c-hana",
                                            ChangeOp::insert,
                                            {{"branch_id", QStringLiteral("b1")},
                                             {"name", QStringLiteral("Hana")},
                                             {"is_active", true},
                                             {"pin_hash", cheapPinHash("7777")}}}});
    ProductWatch watch(store(), seed::branch);
    // The first list has to be in before the refresh. Otherwise it could not be told from one
    // caused by the refresh.
    ASSERT_TRUE(spinUntil([&] { return watch.count() == 1; }));

    runTask(store().refreshRoster());
    EXPECT_EQ(shop.query("SELECT cashier_id, failed_count FROM pos_pin_lockouts"), lines({"c-ani|2"}));
    // The two new links are changes 1 and 2 of a single batch. Removing the lockouts adds no
    // change, since that table stays on the till.
    EXPECT_EQ(ownBatches(), lines({"branch:b1|1|2"}));
    // A link's id is made from the terminal and the cashier, so linking the same pair again would
    // meet the same row instead of adding a second.
    EXPECT_EQ(shop.query("SELECT id, terminal_id, cashier_id FROM pos_terminal_cashiers WHERE terminal_id = 'pos-0a4820'"
                         " AND cashier_id IN ('c-gita', 'c-hana') ORDER BY id"),
              lines({"pos-0a4820:c-gita|pos-0a4820|c-gita", "pos-0a4820:c-hana|pos-0a4820|c-hana"}));
    // The products did not change: their watchers are not given the same list again.
    EXPECT_EQ(watch.count(), 1);
    QStringList names;
    for (const Cashier &cashier : runTask(store().terminalCashiers()))
        names.append(cashier.name);
    // Sorted by name. Fajar is missing because he is inactive, while Gita and Hana appear through
    // the links just written.
    EXPECT_EQ(names, QStringList({"Ani", "Budi", "Citra", "Dewi", "Eko", "Gita", "Hana"}));

    // With nothing left to link, nothing is written and nobody is told.
    runTask(store().refreshRoster());
    EXPECT_EQ(ownBatches(), lines({"branch:b1|1|2"}));
    EXPECT_EQ(watch.count(), 1);
}

// A watcher is given a list when its products' rows or stock changed, and only then.
TEST_F(TerminalRowsTest, ProductWatchersHearOfChangesToTheirProductsOnly)
{
    ProductWatch watch(store, seed::branch);
    ASSERT_TRUE(spinUntil([&] { return watch.count() == 1; }));
    // Starts at 1 for the list a new watch is given without any change.
    int heard = 1;
    // Declared outside the table because the openShift step fills it and the sale and closing
    // steps after it read it.
    Shift shift;
    // The operations run from top to bottom on one store, and some need an earlier one:
    // reportVersion needs the registered row, and the sale needs the open shift. events is how
    // many further lists an operation must cause.
    const struct {
        const char *name;
        std::function<void()> run;
        int events;
    } operations[] = {
        {"registerTerminal", [&] { runTask(store.registerTerminal("Cabang Utama", "TRM-482", "Kasir Depan")); }, 0},
        {"registerTerminal again", [&] { runTask(store.registerTerminal("Cabang Utama", "TRM-482", "Kasir Depan")); }, 0},
        {"reportVersion", [&] { runTask(store.reportVersion(DeviceVersion{.version = "1.2.0", .arch = "x86_64"})); }, 0},
        {"refreshRoster linking", [&] { runTask(store.refreshRoster()); }, 0},
        {"refreshRoster again", [&] { runTask(store.refreshRoster()); }, 0},
        {"openShift", [&] { shift = runTask(store.openShift(seed::branch, seed::ani, "", 0, seed::terminal)); }, 0},
        {"verifyPin", [&] { runTask(store.verifyPin(seed::ani.id, "1111")); }, 0},
        {"createSale",
         [&] { runTask(store.createSale(saleDraft(shift, "sale-1", {saleLine(seed::roti, std::nullopt, 12000, 1)}))); }, 1},
        {"createSale again",
         [&] { runTask(store.createSale(saleDraft(shift, "sale-1", {saleLine(seed::roti, std::nullopt, 12000, 1)}))); }, 0},
        {"closeShift", [&] { runTask(store.closeShift(shift.id, 0, "")); }, 0},
        {"notifyChanged", [&] { store.notifyChanged(); }, 0},
        {"an item renamed by the Head",
         [&] {
             // The row is changed first and the store told afterwards, so that the list it then
             // reads has the new name.
             shop.fromHead(SyncScope::company(), {{"catalog_items", seed::roti, ChangeOp::update, {{"name", QStringLiteral("Roti Tawar")}}}});
             store.notifyChanged();
         },
         1},
        {"the same name again",
         [&] {
             // The Head does send a change here, but the list comes out equal to the last one
             // given, so the watcher hears nothing.
             shop.fromHead(SyncScope::company(), {{"catalog_items", seed::roti, ChangeOp::update, {{"name", QStringLiteral("Roti Tawar")}}}});
             store.notifyChanged();
         },
         0},
        {"stock received from the Head",
         [&] {
             // Roti has no variants, so the movement names the item as its variant too, in the way
             // the till writes its own.
             shop.fromHead(SyncScope::branch(seed::branch), {{"catalog_stock_movements", "m-in", ChangeOp::insert,
                                                              {{"branch_id", seed::branch}, {"item_id", seed::roti}, {"variant_id", seed::roti}, {"delta", std::int64_t(5)}}}});
             store.notifyChanged();
         },
         1},
    };
    for (const auto &operation : operations) {
        SCOPED_TRACE(operation.name);
        operation.run();
        heard += operation.events;
        // Compared after each operation rather than once at the end, so that a list too many is
        // reported under the operation that caused it.
        EXPECT_EQ(watch.count(), heard);
    }
    EXPECT_EQ(watch.last()[2].name, "Roti Tawar");
    // 3 pieces at the start, less 1 sold, plus 5 received, makes 7. The sale repeated under the
    // same id took nothing more.
    EXPECT_EQ(watch.last()[2].stock, 7);

    // After dispose no list is read or given, not even one already on its way.
    store.notifyChanged();
    store.dispose();
    store.notifyChanged();
    EXPECT_EQ(watch.count(), heard);
    // Opening a watch on a disposed store is still allowed. It gives a subscription that stays
    // silent, without even the first list.
    ProductWatch late(store, seed::branch);
    EXPECT_EQ(late.count(), 0);
}

TEST_F(LocalPosRepositoryTest, ACashierWhoseRecordIsGoneIsAFormerCashier)
{
    const Shift shift = open(seed::eko);
    // Removes the cashier while the shift is still open, so the shift now points to an id without
    // a record.
    shop.fromHead(SyncScope::kiosk("b1"), {{"pos_cashiers", seed::eko.id, ChangeOp::remove, {}}});
    const struct {
        Language language;
        const char *name;
    } cases[] = {{Language::indonesian, "Kasir lama"}, {Language::english, "Former cashier"}};
    for (const auto &c : cases) {
        setAppLanguage(c.language);
        // The replacement name follows the language at the moment of reading, for the same stored
        // shift, so it is not saved with the shift.
        EXPECT_EQ(runTask(store().getShift(shift.id)).cashierName, c.name);
        EXPECT_EQ(runTask(store().listTerminals(seed::branch))[0].openShifts[0].cashierName, c.name);
    }
    // The language applies to the whole app and would outlast this test, so Indonesian is set
    // again for the tests that follow.
    setAppLanguage(Language::indonesian);
}

TEST_F(LocalPosRepositoryTest, TimesFromOtherTillsAreReadAsTheyWereWritten)
{
    // Pairs of the stored text and what must come out, in UTC: digits past the milliseconds are
    // dropped, ".5" is 500 milliseconds, and 07:00 at +07:00 is midnight. For text that is no
    // time, the second value is the error, which names the table, the row and the column.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"2026-01-01T00:00:00.123456Z", "2026-01-01T00:00:00.123Z"},
        {"2026-01-01T00:00:00.5Z", "2026-01-01T00:00:00.500Z"},
        {"2026-01-01T07:00:00.000+07:00", "2026-01-01T00:00:00.000Z"},
        {"kemarin", "FormatError: pos_shifts s-other: opened_at is not a time"},
    };
    // One author for all the cases, so that its batches follow one another instead of each
    // starting anew.
    BatchAuthor otherTill(otherTillOf(TillShop::company()), shop.clock);
    for (const auto &[stored, read] : cases) {
        SCOPED_TRACE(stored);
        // The change is an update each time, though at first there is no such shift: an update for
        // an unknown id creates the row, and the later ones replace its time.
        runTask(shop.till->replica().receive(otherTill.next(SyncScope::branch("b1"),
                                                            {{"pos_shifts",
                                                              "s-other",
                                                              ChangeOp::update,
                                                              {{"branch_id", QStringLiteral("b1")},
                                                               {"terminal_id", seed::secondTerminal},
                                                               {"cashier_id", seed::gita.id},
                                                               {"opened_at", QString::fromLatin1(stored)},
                                                               {"opening_cash", std::int64_t(0)},
                                                               {"status", QStringLiteral("open")}}}})));
        try {
            const Shift shift = runTask(store().getShift("s-other"));
            // The time is handed out as local time, whatever offset it was stored with. The next
            // line goes back to UTC so that the comparison holds in any time zone.
            EXPECT_EQ(shift.openedAt.timeSpec(), Qt::LocalTime);
            EXPECT_EQ(shift.openedAt.toUTC().toString(Qt::ISODateWithMs), read);
        } catch (const FormatError &error) {
            // Both branches compare with the same expected text, so an error for a good time
            // fails, and so does a time read from "kemarin".
            EXPECT_STREQ(error.what(), read);
        }
    }
}

TEST_F(LocalPosRepositoryTest, ProductsWhoseHeadRowsDoNotReadAreLeftOutAndCannotBeSold)
{
    // Three items have a price or a name that does not read. The item i-x is itself in order and
    // becomes unreadable through a movement sent below.
    shop.fromHead(SyncScope::company(),
                  {{"catalog_items", "i-abc", ChangeOp::insert, {{"name", QStringLiteral("Ayam")}, {"price", QStringLiteral("abc")}, {"is_active", true}}},
                   {"catalog_items", "i-half", ChangeOp::insert, {{"name", QStringLiteral("Bakso")}, {"price", QStringLiteral("12.5")}, {"is_active", true}}},
                   {"catalog_items", "i-noname", ChangeOp::insert, {{"name", SyncValue()}, {"price", std::int64_t(5000)}, {"is_active", true}}},
                   {"catalog_items", "i-x", ChangeOp::insert, {{"name", QStringLiteral("Cendol")}, {"price", std::int64_t(7000)}, {"is_active", true}}},
                   // Well-formed shapes: every variant inactive, and a variant without a name of its own.
                   {"catalog_items", "i-es", ChangeOp::insert, {{"name", QStringLiteral("Es")}, {"price", std::int64_t(3000)}, {"is_active", true}}},
                   {"catalog_item_variants", "v-es-1", ChangeOp::insert, {{"item_id", QStringLiteral("i-es")}, {"name", QStringLiteral("Jeruk")}, {"is_active", false}}},
                   {"catalog_items", "i-air", ChangeOp::insert, {{"name", QStringLiteral("Air")}, {"price", std::int64_t(4000)}, {"is_active", true}}},
                   {"catalog_item_variants", "v-air-1", ChangeOp::insert, {{"item_id", QStringLiteral("i-air")}, {"name", QString()}, {"is_active", true}}}});
    // i-x gets a good movement of 10 and one whose delta is text. Its stock is then unknown, so
    // the product is dropped rather than listed with 10.
    shop.fromHead(SyncScope::branch("b1"),
                  {{"catalog_stock_movements", "m-x1", ChangeOp::insert, {{"branch_id", QStringLiteral("b1")}, {"item_id", QStringLiteral("i-x")}, {"variant_id", QStringLiteral("i-x")}, {"delta", std::int64_t(10)}}},
                   {"catalog_stock_movements", "m-x2", ChangeOp::insert, {{"branch_id", QStringLiteral("b1")}, {"item_id", QStringLiteral("i-x")}, {"variant_id", QStringLiteral("i-x")}, {"delta", QStringLiteral("x")}}},
                   {"catalog_stock_movements", "m-air", ChangeOp::insert, {{"branch_id", QStringLiteral("b1")}, {"item_id", QStringLiteral("i-air")}, {"variant_id", QStringLiteral("v-air-1")}, {"delta", std::int64_t(4)}}}});
    // SQLite does not refuse such values in a numeric column: it turns "12.5" into a real and
    // keeps "abc" as text. The reader must therefore check the type of what it finds.
    EXPECT_EQ(shop.query("SELECT id, typeof(price) FROM catalog_items WHERE id IN ('i-abc', 'i-half') ORDER BY id"),
              lines({"i-abc|text", "i-half|real"}));

    // Set up before the first list is read, because the warnings come with that reading.
    const WarningLog log;
    ProductWatch watch(store(), seed::branch);
    ASSERT_TRUE(spinUntil([&] { return watch.count() == 1; }));
    // Air is listed although its variant has no name, under the item's name alone. Es has no
    // active variant and is left out as well, but that is ordinary data and brings no warning
    // below.
    EXPECT_EQ(namesOf(watch.last()), QStringList({"Air", "Kopi Susu Besar", "Kopi Susu Kecil", "Roti Bakar"}));
    // The stock comes from the movement on the variant v-air-1.
    EXPECT_EQ(watch.last()[0].stock, 4);
    // A second watch makes the store read the same bad rows again, to show that the warnings are
    // not repeated.
    ProductWatch again(store(), seed::branch);
    ASSERT_TRUE(spinUntil([&] { return again.count() == 1; }));
    // One line per row, however often the list is read.
    EXPECT_EQ(WarningLog::lines(),
              QStringList({"A product is left out of the till's list: catalog_items i-noname: name is missing",
                           "A product is left out of the till's list: catalog_items i-abc: price is not an integer",
                           "A product is left out of the till's list: catalog_items i-half: price is not an integer",
                           "A product is left out of the till's list: catalog_stock_movements m-x2: delta is not an integer"}));

    const Shift shift = open(seed::ani);
    const std::vector<std::string> before = shop.everything();
    for (const char *item : {"i-abc", "i-half", "i-noname", "i-x"}) {
        SCOPED_TRACE(item);
        // To the cashier an unreadable product is the same as an unknown one. The roti line before
        // it could be sold, so the snapshot below would show a sale written in part.
        EXPECT_EQ(outcomeOf(store().createSale(saleDraft(shift, QStringLiteral("sale-%1").arg(item),
                                                         {saleLine(seed::roti, std::nullopt, 12000, 1),
                                                          saleLine(item, std::nullopt, 1000, 1)}))),
                  "PosNotFound product");
    }
    EXPECT_EQ(shop.everything(), before);
    // Still number 1: the four refused sales used up no numbers.
    EXPECT_EQ(runTask(store().createSale(saleDraft(shift, "sale-air", {saleLine("i-air", "v-air-1", 4000, 1, "Air")}))).number,
              "TRM-482-000001");
}

TEST_F(LocalPosRepositoryTest, ASaleWhoseTotalDoesNotReadIsLeftOutOfItsShiftsSumsAlone)
{
    const Shift shift = open(seed::ani);
    // The sale comes from the second terminal but belongs to the shift on this till, so the sums
    // must follow the shift and not the terminal.
    const auto sale = [&](const QString &id, const char *method, SyncValue total) {
        return LocalWrite{"pos_sales", id, ChangeOp::insert,
                          {{"branch_id", QStringLiteral("b1")}, {"terminal_id", seed::secondTerminal},
                           {"shift_id", shift.id}, {"cashier_id", seed::ani.id},
                           {"payment_method", QString::fromLatin1(method)}, {"total", std::move(total)}}};
    };
    // As another till of the branch could send them: two good sales, two totals that are not
    // integers, and 1024 sales of the largest amount a batch carries, whose 1024th would carry
    // the sums past the integer range.
    std::vector<LocalWrite> sales{sale("a-cash", "cash", std::int64_t(5000)), sale("a-card", "card", std::int64_t(7000)),
                                  sale("b-text", "cash", QStringLiteral("abc")),
                                  sale("b-real", "qris", QStringLiteral("12.5"))};
    // With four digits the ids sort in the order they are sent, so z-big-1024 comes last by id as
    // well as by arrival, and is the one that no longer fits.
    for (int i = 1; i <= 1024; ++i)
        sales.push_back(sale(QStringLiteral("z-big-%1").arg(i, 4, 10, QLatin1Char('0')), "card", largest));
    BatchAuthor otherTill(otherTillOf(TillShop::company()), shop.clock);
    runTask(shop.till->replica().receive(otherTill.next(SyncScope::branch("b1"), sales)));
    // Shows that the bad totals really are stored as text and real, so the reading of the shift
    // has to deal with them.
    EXPECT_EQ(shop.query("SELECT id, typeof(total) FROM pos_sales WHERE id LIKE 'b-%' ORDER BY id"),
              lines({"b-real|real", "b-text|text"}));

    const WarningLog log;
    // Puts the five sums in a fixed order, that of the expected values below, to compare them in
    // one go.
    const auto sums = [](const Shift &read) {
        return std::vector<std::int64_t>{read.totalTransactions, read.totalSales, read.cashSales, read.cardSales,
                                         read.qrisSales};
    };
    // Two good sales and 1023 large ones count. 1023 × (2^53 - 1) is 2^63 - 2^53 - 1023, which
    // leaves ample room for 12000. One more would make 2^63 - 1024 + 12000, past the largest
    // value, 2^63 - 1. That sale is missing from the count too, and QRIS stays 0 because its one
    // sale does not read.
    const std::vector<std::int64_t> expected{2 + 1023, 12000 + 1023 * largest, 5000, 7000 + 1023 * largest, 0};
    EXPECT_EQ(sums(runTask(store().getShift(shift.id))), expected);
    // The same sums must come from each way of getting at the shift: by its id, by its cashier and
    // from closing it.
    const std::optional<Shift> resumed = runTask(store().findOpenShift(seed::ani.id));
    ASSERT_TRUE(resumed);
    EXPECT_EQ(sums(*resumed), expected);
    // Closing is not held up by sales that do not read. The 105000 is the 100000 from opening plus
    // the one good cash sale of 5000.
    const Shift closed = runTask(store().closeShift(shift.id, 105000, QString()));
    EXPECT_EQ(closed.status, ShiftStatus::closed);
    EXPECT_EQ(sums(closed), expected);
    // One line per sale, however often the shift is read.
    EXPECT_EQ(WarningLog::lines(),
              QStringList({"A sale is left out of its shift's sums: pos_sales b-text: total is not an integer",
                           "A sale is left out of its shift's sums: pos_sales b-real: total is not an integer",
                           "A sale is left out of its shift's sums: pos_sales z-big-1024: total is out of range"}));
}

TEST_F(LocalPosRepositoryTest, AStockPastTheIntegerRangeLeavesOutItsProductAlone)
{
    // Runs of movements: how many, and the delta of each. 1024 of the largest delta a batch
    // carries come to 2^63 - 1024.
    const struct {
        const char *item;
        const char *name;
        // Apel passes the upper end at its 1025th movement and is brought back by the two negative
        // ones, so the final sum decides and not the way there. Cabai comes to -(2^63 - 1024) -
        // 1024 = -2^63, the smallest value that fits. Durian is one below that and Bayam about
        // 2^53 above the largest, so both are left out.
        std::vector<std::pair<int, std::int64_t>> runs;
        std::optional<std::int64_t> stock; // none: left out
    } cases[] = {
        {"i-apel", "Apel", {{1025, largest}, {2, -largest}}, 1023 * largest}, // past the range on the way only
        {"i-bayam", "Bayam", {{1025, largest}}, std::nullopt},
        {"i-cabai", "Cabai", {{1024, -largest}, {1, -1024}}, std::numeric_limits<std::int64_t>::min()},
        {"i-durian", "Durian", {{1024, -largest}, {1, -1025}}, std::nullopt},
    };
    std::vector<LocalWrite> items;
    for (const auto &c : cases) {
        items.push_back({"catalog_items", c.item, ChangeOp::insert,
                         {{"name", QString::fromLatin1(c.name)}, {"price", std::int64_t(1000)}, {"is_active", true}}});
    }
    shop.fromHead(SyncScope::company(), items);
    for (const auto &c : cases) {
        std::vector<LocalWrite> movements;
        // The id uses the number of movements gathered before this one is added, so it runs on
        // over the item's runs: for Apel from 0 to 1026. Starting again with each run would give
        // two movements one id.
        for (const auto &[count, delta] : c.runs) {
            for (int i = 0; i < count; ++i)
                movements.push_back({"catalog_stock_movements",
                                     QStringLiteral("m-%1-%2").arg(QString::fromLatin1(c.item), QString::number(movements.size())),
                                     ChangeOp::insert,
                                     {{"branch_id", QStringLiteral("b1")}, {"item_id", QString::fromLatin1(c.item)},
                                      {"variant_id", QString::fromLatin1(c.item)}, {"delta", delta}}});
        }
        shop.fromHead(SyncScope::branch("b1"), movements);
    }

    const WarningLog log;
    ProductWatch watch(store(), seed::branch);
    ASSERT_TRUE(spinUntil([&] { return watch.count() == 1; }));
    // Bayam and Durian are missing, while the products around them keep their places: a stock that
    // cannot be added up does not spoil the list.
    EXPECT_EQ(namesOf(watch.last()), QStringList({"Apel", "Cabai", "Kopi Susu Besar", "Kopi Susu Kecil", "Roti Bakar"}));
    const Shift shift = open(seed::ani);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        const auto found = std::find_if(watch.last().begin(), watch.last().end(),
                                        [&](const PosProduct &product) { return product.id == c.item; });
        // A product that is not in the list counts as no value, so one comparison checks both that
        // it is left out and, where it is listed, its exact stock.
        EXPECT_EQ(found == watch.last().end() ? std::nullopt : std::optional<std::int64_t>(found->stock), c.stock);
        // The products left out must be refused in a sale too, since the cart could still hold one
        // of them.
        if (!c.stock) {
            EXPECT_EQ(outcomeOf(store().createSale(saleDraft(shift, QStringLiteral("sale-%1").arg(c.item),
                                                             {saleLine(c.item, std::nullopt, 1000, 1)}))),
                      "PosNotFound product");
        }
    }
    // Still one line per product, after the list was read and a sale of each was tried. Apel and
    // Cabai have none, although Apel passed the range on the way.
    EXPECT_EQ(WarningLog::lines(),
              QStringList({"A product is left out of the till's list: catalog_stock_movements of i-bayam in b1: the stock "
                           "passes the 64-bit range",
                           "A product is left out of the till's list: catalog_stock_movements of i-durian in b1: the stock "
                           "passes the 64-bit range"}));
}

} // namespace
} // namespace kuvra::testing
