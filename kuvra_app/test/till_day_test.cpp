// A till's whole day through till mode as the app starts it: the enrolment screen, the test Head
// on 127.0.0.1 with its sync peer, the till's SQLCipher database, its keychain entries and device
// key in the Secret Service of a private keyring, and the screens' real widgets.
#include "kuvra_app/app_stage.h"
#include "kuvra_app/till/run_till.h"
#include "kuvra_app/till/till_app.h"

#include "till/head_rows.h"

#include "pos/application/pos_cart_controller.h"
#include "pos/application/pos_products.h"
#include "pos/presentation/widgets/pos_summary_row.h"
#include "pos/presentation/widgets/rupiah_field.h"
#include "pos_till/device_terminal.h"
#include "pos_till/local_till.h"
#include "pos_till/till_manifest.h"
#include "pos_till/till_sync.h"

#include "core/i18n/language.h"
#include "core/providers/provider_container.h"
#include "core/providers/provider_scope.h"
#include "core/routing/app_router.h"
#include "head/enrolment_responder.h"
#include "head/sync_peer.h"
#include "head/test_head.h"
#include "head_link/keychain_store.h"
#include "method_channel/messenger.h"
#include "sigilbox_plugin/scripted_presence_gate.h"
#include "sigilbox_plugin/secret_service_key_store.h"
#include "sigilbox_plugin/sigilbox_plugin.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "sync/replica.h"
#include "theme/material/app_fonts.h"
#include "theme/material/app_style.h"
#include "ui/atoms/styled_text.h"
#include "ui/atoms/app_button.h"
#include "ui/molecules/app_field.h"
#include "ui/organisms/app_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kuvra::testing {
namespace {

const SyncScope branchScope = SyncScope::branch("b1");
const SyncScope kioskScope = SyncScope::kiosk("b1");
// The tables a sale and its shift write to. They are compared row by row between the till and the
// Head; kiosk punches are checked apart from them.
const std::set<QString> soldTables{"pos_sales", "pos_sale_lines", "catalog_stock_movements", "pos_shifts"};

// Runs till mode beside the test, which has to work the enrolment screen while the start is still
// waiting. An exception is stored instead of lost, and done is set on both paths so that the
// waiting test ends on a failure too. Both pointers must outlive the coroutine.
QCoro::Task<void> startTill(TillRunOptions options, bool *done, std::exception_ptr *failure)
{
    try {
        co_await runTill(std::move(options));
    } catch (...) {
        *failure = std::current_exception();
    }
    *done = true;
}

// Sets up a Head with a seeded shop and a till folder, keychain and window for one till. The tests
// work the widgets by object name, and the helpers wait for a widget to appear before using it,
// since screens change while network and database work runs.
class TillDayTest : public ::testing::Test {
protected:
    TillDayTest()
    {
        registerAppFonts();
        // The application keeps its style from one test to the next, so it is installed only when
        // it is not there yet.
        if (!qobject_cast<AppStyle *>(QApplication::style()))
            QApplication::setStyle(new AppStyle);
        setAppLanguage(Language::indonesian);

        // These scopes also filter the seed below: rows of the shop that belong to any other scope
        // are not written to the Head.
        peer.scopes = {SyncScope::company(), branchScope, kioskScope};
        head.presenting = &company.branchHead;
        head.sync = &peer;
        PosSeedShop shop = PosSeedShop::standard();
        // The extra stock must be added before the shop is turned into rows, or the Head would not
        // have it.
        shop.stock.append({seed::branch, seed::roti, std::nullopt, 1'000'000});
        for (const auto &[scope, writes] : headRowsOf(shop)) {
            if (std::find(peer.scopes.begin(), peer.scopes.end(), scope) != peer.scopes.end())
                peer.write(company.head, scope, writes, clock.nowMs());
        }
        // Ani also clocks in at the kiosk, with a PIN of her own there.
        peer.write(company.head, kioskScope,
                   {LocalWrite{"attendance_kiosk_roster", "r-ani", ChangeOp::insert,
                               {{"person_id", QStringLiteral("p-c-ani")}, {"branch_id", QStringLiteral("b1")},
                                {"name", QStringLiteral("Ani")}, {"pin_hash", cheapPinHash("2468")}, {"active", true}}}},
                   clock.nowMs());
        // The responder listens first, because the grant has to carry the port it got. The session
        // port is a second one, where the Head itself answers once the till is enrolled.
        responder.grant.addrs = {QStringLiteral("127.0.0.1:%1").arg(responder.listen())};
        responder.grant.sessionPort = head.port();

        host.resize(1280, 800);
        AppStage::setHost(&host);
        host.show();
    }

    ~TillDayTest() override
    {
        // The container is set only once the till has started, so a test that failed earlier has
        // nothing to close. The till is closed before its container goes, and pending deletions
        // are delivered here because the Head, the key plugin and the host are members that still
        // exist until this body ends.
        if (container)
            runTask(container->get(openedTillProvider).close());
        AppStage::clear();
        container.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    TillRunOptions options()
    {
        // Each call makes new secrets over the same keychain, so a later call reads what is really
        // stored and not what an earlier object remembers.
        return TillRunOptions{
            .secrets = TillSecrets(std::make_shared<KeychainStore>(), HardwareSigilbox(Sigilbox(keyMessenger))),
            .keys = Sigilbox(keyMessenger),
            .clock = &clock,
            .folder = dir.path(),
            .restart = [this]() -> QCoro::Task<void> {
                // The restart is counted and not carried out, so after leaving the stage stays
                // empty and can be checked.
                ++restarts;
                co_return;
            },
        };
    }

    static void settleWidgets()
    {
        // Ordinary event processing may leave deferred deletes waiting, so they are sent
        // explicitly; the second round handles what those deletions set off. Without this a closed
        // dialog could still be found by name.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // The shown widget named name in the window or any dialog, or null.
    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            // findChildren does not return the widget it is called on, so a top-level widget is
            // checked by itself first.
            if (top->objectName() == name && qobject_cast<T *>(top))
                return qobject_cast<T *>(top);
            for (T *w : top->findChildren<T *>(name))
                if (w->isVisible())
                    return w;
        }
        return nullptr;
    }
    void tap(const QString &name)
    {
        // A failed assertion leaves this helper and not the calling test, so a missing widget is
        // reported under its name and later steps may fail after it.
        ASSERT_TRUE(spinUntil([&] { return find(name) != nullptr; })) << name.toStdString();
        QWidget *w = find(name);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settleWidgets();
    }
    void typeAmount(const QString &field, const QString &text)
    {
        ASSERT_TRUE(spinUntil([&] { return find<RupiahField>(field) != nullptr; })) << field.toStdString();
        QLineEdit *edit = find<RupiahField>(field)->lineEdit();
        // Selecting everything makes the typed amount replace what the field holds instead of
        // being added to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Gives a summary row as "label | value", or "(none)" when it is not visible, so a test can
    // also expect a row to be absent.
    QString row(const char *name) const
    {
        auto *summary = find<PosSummaryRow>(name);
        return summary ? summary->labelText()->text() + " | " + summary->valueText()->text() : QStringLiteral("(none)");
    }
    QString path() const { return app ? app->router()->location() : QString(); }
    // The variant must match exactly, with nullopt for a product sold without one. It reads the
    // latest list, so the products must have arrived before it is called.
    PosProduct onSale(const QString &id, const std::optional<QString> &variant = std::nullopt)
    {
        for (const PosProduct &p : container->get(posProductsProvider).latest())
            if (p.id == id && p.variantId == variant)
                return p;
        ADD_FAILURE() << "no product " << id.toStdString();
        return {};
    }

    // Waits until every connection the Head has had so far has ended.
    void settleHead()
    {
        // settled runs through the whole test, so each connection is waited for once and a later
        // call picks up where the last one stopped. It comes before reading the peer or changing
        // its faults, so that no exchange is still under way.
        while (settled < head.connectionCount()) {
            ASSERT_TRUE(head.nextConnection().waitForEnd());
            ++settled;
        }
    }
    // How far the Head has taken this terminal's own writes in one scope. The terminal is known
    // only after enrolment, so this means nothing earlier.
    std::int64_t headHolds(const SyncScope &scope) const { return peer.versionVector().seqOf(scope, terminal.id); }
    std::map<RowKey, RowState> headRows(const std::set<QString> &tables) const
    {
        std::map<RowKey, RowState> rows;
        for (const auto &[key, state] : peer.rows()) {
            if (tables.contains(key.table))
                rows.emplace(key, state);
        }
        return rows;
    }
    LocalTill &till() const { return container->get(openedTillProvider); }

    // The order of these members matters: the peer, the Head and the responder are built from the
    // company, the Head also from the clock, and the key plugin from its messenger. Members are
    // destroyed in reverse, so each one goes before what it was built from.
    const TestCompany company;
    ManualClock clock{1'767'225'600'000 + 3'600'000};
    QTemporaryDir dir;
    SyncPeer peer{company, tillManifest()};
    TestHead head{company, clock};
    EnrolmentResponder responder{company};
    Messenger keyMessenger;
    sigilbox::SigilboxPlugin keyPlugin{keyMessenger, std::make_shared<sigilbox::SecretServiceKeyStore>(),
                                       std::make_shared<sigilbox::ScriptedPresenceGate>()};
    QWidget host;
    TillApp *app = nullptr;
    std::shared_ptr<ProviderContainer> container;
    DeviceTerminal terminal;
    std::size_t settled = 0;
    int restarts = 0;
};

// One test takes the whole day because each step needs the state left by the one before: the sales
// need the open shift, the exchange needs the sales and the punch, and leaving needs everything
// sent.
TEST_F(TillDayTest, EnrolsOpensSellsClosesAndTheHeadHoldsTheDayOnce)
{
    // Till mode shows the enrolment screen first; a code from the Head enrols the till.
    bool done = false;
    std::exception_ptr failure;
    // The start is not awaited here: it waits at the enrolment screen for the code that the lines
    // below enter.
    auto running = startTill(options(), &done, &failure);
    ASSERT_TRUE(spinUntil([&] { return find("till-enrol") != nullptr; }));
    EXPECT_EQ(host.windowTitle(), "Kuvra Work");
    // Pasted, as a code sent by message would be.
    find<AppField>("till-enrol-code")->textEdit()->setPlainText(responder.codeText());
    tap("till-enrol-connect");
    ASSERT_TRUE(spinUntil([&] { return done; }, std::chrono::seconds(60)));
    // Rethrown before the app is looked up, so that a failed start reports its own error and not
    // just a missing app.
    if (failure)
        std::rethrow_exception(failure);
    terminal = tillTerminal();

    // The first exchange came before the till's app: the terminal is on the Head, the shop here.
    app = qobject_cast<TillApp *>(AppStage::current());
    ASSERT_NE(app, nullptr);
    container = ProviderScope::sharedOf(app);
    EXPECT_TRUE(peer.rows().contains(RowKey{"pos_terminals", terminal.id}));
    EXPECT_EQ(till().branchId(), "b1");
    // The seeded shop may already have stock movements, so the count is kept and only the increase
    // is checked at the end of the day.
    const std::size_t stockedBefore = headRows({"catalog_stock_movements"}).size();
    ASSERT_TRUE(spinUntil([&] { return path() == "/pos/pin"; }));

    // PIN, then the terms before the first sign-in, then a shift with 150.000 in the drawer.
    tap("cashier-Ani");
    for (QChar digit : QStringLiteral("1111"))
        tap(QStringLiteral("pin-key-") + digit);
    tap("terms-accept");
    ASSERT_TRUE(spinUntil([&] { return path() == "/pos/session"; }));
    typeAmount("session-opening-cash", "150000");
    tap("session-open");
    ASSERT_TRUE(spinUntil([&] { return path() == "/pos"; }));

    // A path outside the sales screens lands where the stage is.
    app->router()->go("/elsewhere");
    EXPECT_EQ(path(), "/pos");

    // Two Roti Bakar at 10 % off, a small Kopi Susu with 1.000 off, 5 % off the order, in cash.
    ASSERT_TRUE(spinUntil([&] { return !container->get(posProductsProvider).latest().isEmpty(); }));
    PosCartController &cart = container->get(posCartProvider);
    // Adding the same product twice raises the quantity of one line. This cart therefore has two
    // lines, and with the single line of the QRIS sale the Head ends up with three.
    cart.add(onSale(seed::roti));
    cart.add(onSale(seed::roti));
    cart.add(onSale(seed::kopi, seed::kopiKecil));
    cart.setLineDiscount(seed::roti, std::nullopt, {DiscountType::percent, 10});
    cart.setLineDiscount(seed::kopi, seed::kopiKecil, {DiscountType::fixed, 1000});
    cart.setOrderDiscount({DiscountType::percent, 5});
    settleWidgets();
    tap("pos-pay");
    typeAmount("payment-cash", "100000");
    tap("payment-confirm");
    ASSERT_TRUE(spinUntil([&] { return find("receipt-dialog") != nullptr; }));
    EXPECT_EQ(row("receipt-total"), "Total | Rp37.540");
    // The change is the cash given less the total: 100.000 - 37.540 = 62.460.
    EXPECT_EQ(row("receipt-change"), "Kembalian | Rp62.460");
    tap("receipt-new-sale");

    // A QRIS sale of one Roti Bakar.
    cart.add(onSale(seed::roti));
    settleWidgets();
    tap("pos-pay");
    tap("payment-method-qris");
    tap("payment-confirm");
    ASSERT_TRUE(spinUntil([&] { return find("receipt-dialog") != nullptr; }));
    // Nothing is handed over in a QRIS payment, so the receipt has no change row.
    EXPECT_EQ(row("receipt-change"), "(none)");
    tap("receipt-new-sale");

    // The shift closes with the cash counted, back to the PIN.
    tap("header-exit");
    tap("exit-close-and-exit");
    // The drawer holds the opening 150.000 and the 37.540 kept from the cash sale, 187.540
    // together; the QRIS sale puts nothing in it.
    typeAmount("close-cash", "187540");
    tap("close-submit");
    ASSERT_TRUE(spinUntil([&] { return path() == "/pos/pin"; }));

    // Ani clocks in at the kiosk opened from the PIN screen.
    ASSERT_TRUE(spinUntil([&] { return find("gate-action-0") != nullptr; }));
    EXPECT_EQ(find<QAbstractButton>("gate-action-0")->text(), "Absen dengan PIN");
    EXPECT_EQ(find("gate-action-1"), nullptr) << "no re-enrolment while the company stays";
    tap("gate-action-0");
    tap("person-p-c-ani");
    ASSERT_TRUE(spinUntil([&] { return find<AppField>("pin") != nullptr; }));
    // This is the PIN from the kiosk roster; the 1111 typed before belongs to the sales sign-in.
    QTest::keyClicks(find<AppField>("pin")->lineEdit(), "2468");
    tap("confirm");
    ASSERT_TRUE(spinUntil([&] { return find("punchDialog") == nullptr; }));
    tap("pageBack");

    // An exchange cut part-way takes none of the day; the next one takes all of it, once.
    TillSync &sync = *till().sync();
    // Exchanges already begun must end before the fault is set, so that the cut falls on the one
    // started next. Its result is not looked at, since it is meant to break off.
    settleHead();
    peer.faults.cutAfter = 1;
    runTask(sync.syncNow());
    settleHead();
    EXPECT_LT(headHolds(branchScope), ownSequenceTotal(till().replica()));
    peer.faults = {};
    ASSERT_TRUE(runTask(sync.syncNow()));
    settleHead();
    // The message is put together only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(peer.last().complaints.empty()) << peer.last().complaints.front();
    // The till's own total spans both scopes, so the Head's branch and kiosk positions are added
    // before comparing: the sales count in one and the punch in the other.
    EXPECT_EQ(headHolds(branchScope) + headHolds(kioskScope), ownSequenceTotal(till().replica()));
    EXPECT_EQ(till().replica().store().rowsIn(soldTables), headRows(soldTables));
    EXPECT_EQ(headRows({"pos_sales"}).size(), 2u);
    EXPECT_EQ(headRows({"pos_sale_lines"}).size(), 3u);
    EXPECT_EQ(headRows({"catalog_stock_movements"}).size(), stockedBefore + 3) << "one per line sold";
    const auto shifts = headRows({"pos_shifts"});
    ASSERT_EQ(shifts.size(), 1u);
    EXPECT_EQ(shifts.begin()->second.column("status")->value, SyncValue(QStringLiteral("closed")));
    // A single punch after a cut exchange and a full one shows that sending again does not write
    // it twice.
    const auto punches = headRows({"attendance_kiosk_punches"});
    ASSERT_EQ(punches.size(), 1u);
    EXPECT_EQ(punches.begin()->second.column("person_id")->value, SyncValue(QStringLiteral("p-c-ani")));

    // The Head's move notice adds the re-enrolment, which opens the rejoin screen.
    peer.write(company.head, SyncScope::company(),
               {LocalWrite{"sync_moves", "m1", ChangeOp::insert, {{"at", clock.nowMs()}}}}, clock.nowMs());
    // The notice is written at the Head only; the till learns of it through this exchange, and the
    // second action was absent until then.
    ASSERT_TRUE(runTask(sync.syncNow()));
    settleHead();
    ASSERT_TRUE(spinUntil([&] { return find("gate-action-1") != nullptr; }));
    EXPECT_EQ(find<QAbstractButton>("gate-action-1")->text(), "Daftar ulang");
    EXPECT_EQ(find<QAbstractButton>("gate-action-0")->text(), "Absen dengan PIN");
    tap("gate-action-1");
    EXPECT_NE(find("till-rejoin"), nullptr);
    EXPECT_EQ(restarts, 0);

    // Leaving once everything is sent: the company's database and the enrolment go, the till's
    // app with its container goes, and start-up runs again.
    EXPECT_TRUE(QFile::exists(dir.filePath("till-co-test.db")));
    tap("till-rejoin-sync");
    // The button can be visible while still disabled, and a click on a disabled button does
    // nothing, so the wait asks for both.
    ASSERT_TRUE(spinUntil([&] { return find<AppButton>("till-rejoin-leave") && find<AppButton>("till-rejoin-leave")->isEnabled(); }));
    tap("till-rejoin-leave");
    AppDialog *dialog = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (dialog = find<AppDialog>("appDialog")) != nullptr; }));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return restarts == 1; }));
    // The test shares ownership of the container and would keep it alive after the app is gone.
    // Being null also tells the destructor that there is no till left to close.
    container.reset();
    settleWidgets();
    EXPECT_EQ(AppStage::current(), nullptr);
    EXPECT_FALSE(QFile::exists(dir.filePath("till-co-test.db")));
    // Asked through newly made secrets, so the answer comes from the keychain: the enrolment
    // itself was removed there.
    EXPECT_EQ(runTask(options().secrets->enrolment()), std::nullopt);
}

} // namespace
} // namespace kuvra::testing
