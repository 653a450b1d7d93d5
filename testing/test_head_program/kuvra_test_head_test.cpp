// kuvra-test-head run as a person runs it: started on a free port, its code read off its output,
// a till enrolled and opened with that code, a sale and a kiosk punch sent with one exchange and
// seen printed; Ctrl-C then ends it cleanly.
#include "pos_till/camera_scan.h"
#include "pos_till/local_pos_repository.h"
#include "pos_till/local_till.h"
#include "pos_till/till_enrolment.h"
#include "pos_till/till_sync.h"

#include "attendance/kiosk/local_kiosk.h"
#include "head_link/memory_secure_store.h"
#include "method_channel/messenger.h"
#include "pos/domain/money.h"
#include "pos/domain/pos_cart_line.h"
#include "pos/domain/pos_payment.h"
#include "support/run_task.h"
#include "sync/enrolment_qr.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace kuvra::testing {
namespace {

// The same id goes to enrolment, to opening the till and into each sale, so the Head's lines can
// be expected to say "on pos-5e11e5".
const QString terminal = QStringLiteral("pos-5e11e5");

// Port 0 lets the system pick an unused port. The server closes as the function returns, which
// leaves the number free for the program to listen on.
quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Runs the real program as a child process and gathers its standard output in one string, which
// the line helpers search from the beginning each time. The till's folder and secret store belong
// to the fixture, so a till opened twice within a test finds what it enrolled with.
class TestHeadProgram : public ::testing::Test {
protected:
    ~TestHeadProgram() override
    {
        // A failed ASSERT leaves a test before interrupt(), so the program may still be running
        // here. It is killed and waited for, so that it does not outlive the test.
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }

    void start(quint16 port)
    {
        program.setProgram(QStringLiteral(KUVRA_TEST_HEAD_PROGRAM));
        program.setArguments({"--port", QString::number(port), "--folder", headFolder});
        program.start();
        // An ASSERT returns only from this helper, not from the test that called it.
        ASSERT_TRUE(program.waitForStarted());
    }

    // The first line of the program's output, from the start, that test holds for; empty when
    // none came in time.
    QString lineWhere(const std::function<bool(const QString &)> &test)
    {
        QString found;
        spinUntil([&] {
            // New output is appended and the whole text searched again, so a line that arrived
            // before this call is found on the first turn.
            output += QString::fromUtf8(program.readAllStandardOutput());
            for (const QString &line : output.split(u'\n')) {
                if (test(line)) {
                    found = line;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    QString lineStarting(const QString &start)
    {
        return lineWhere([&](const QString &line) { return line.startsWith(start); });
    }

    // Starts the program and reads its code, once it has printed everything it starts with.
    QString startForCode(quint16 port)
    {
        start(port);
        const QString code = lineStarting("{");
        // EXPECT and not ASSERT, since ASSERT needs a function that returns void. Waiting for this
        // last line of the introduction means the QR image and the other codes are there too.
        EXPECT_FALSE(lineStarting("Sales and punches show here").isEmpty()) << output.toStdString();
        return code;
    }

    // Ctrl-C, and the program ends as it should.
    void interrupt()
    {
        ::kill(pid_t(program.processId()), SIGINT);
        ASSERT_TRUE(program.waitForFinished());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        // What the program wrote before it ended can still be read from QProcess afterwards.
        EXPECT_EQ(lineStarting("Stopped."), "Stopped.") << output.toStdString();
        // Without this, a second run in the same test would be matched against the first run's
        // lines, its code among them.
        output.clear();
    }

    // Each call makes a new object over the one shared store, so the secrets saved at enrolment
    // are there when the till is opened.
    TillSecrets secrets() { return TillSecrets(store, HardwareSigilbox(Sigilbox(noKeyPlugin))); }

    // Uses the same folder, ids and store each time, so a second call opens the same till again
    // with its earlier data.
    std::unique_ptr<LocalTill> openTill()
    {
        return runTask(openTillOnDevice("b1", "Branch One", terminal, secrets(), "TRM-511", terminal, "Kasir 511",
                                        std::nullopt, TillDeviceOptions{.folder = tillFolder}));
    }

    // Sells for cash in the given shift, with the cashier taken from the shift. The totals are
    // computed once and used for both the sale and its payment, so the two agree. Each sale needs
    // an id of its own.
    Sale sell(LocalTill &till, const Shift &shift, const QList<PosCartLine> &lines, const QString &id)
    {
        const CartTotals totals = computeTotals(lines, Discount::none(), 11);
        return runTask(till.repository().createSale({.branchId = "b1",
                                                     .terminalId = terminal,
                                                     .shiftId = shift.id,
                                                     .cashierId = shift.cashierId,
                                                     .cashierName = shift.cashierName,
                                                     .lines = lines,
                                                     .totals = totals,
                                                     .payment = PosPayment::settle(PosPaymentMethod::cash, 50'000, totals.total),
                                                     .orderDiscount = Discount::none(),
                                                     .clientSaleId = id}));
    }

    QProcess program;
    QString output;
    QTemporaryDir dir;
    // Members are initialised in the order they are declared, so dir has to stay above the two
    // folders made from it.
    const QString headFolder = dir.filePath("head");
    const QString tillFolder = dir.filePath("Kuvra Work");
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    Messenger noKeyPlugin;
};

TEST_F(TestHeadProgram, ATillEnrolsWithItsCodeAndItsSaleAndPunchArePrinted)
{
    const QString code = startForCode(freePort());
    ASSERT_FALSE(code.isEmpty()) << output.toStdString();
    // The image must hold exactly one code, with the same text as the printed line.
    EXPECT_EQ(decodeCodes(QImage(QDir(headFolder).filePath("enrolment-code.png"))), QStringList{code});

    const DeviceEnrolment enrolment = runTask(enrolTillOnDevice(code, terminal, {.secrets = secrets(), .folder = tillFolder}));
    // The till was given no branch when it enrolled; b1 comes from the Head's certificate.
    EXPECT_EQ(enrolment.certificate().branch, QStringLiteral("b1"));
    const std::unique_ptr<LocalTill> till = openTill();
    // Has to stop the test here, since sync() is dereferenced further down.
    ASSERT_NE(till->sync(), nullptr);

    // The printed PINs work: Ani's alone at the till, and at the kiosk.
    const Cashier ani = runTask(till->repository().verifyTerminalPin(std::nullopt, "1111"));
    EXPECT_EQ(ani.name, QStringLiteral("Ani"));
    const Shift shift = runTask(till->repository().openShift("b1", ani, "", 100'000, terminal));
    // Quantities 2 and 1 make the "3 item(s)" expected below, although the sale has only two
    // lines.
    const Sale sale = sell(*till, shift,
                           {{.productId = "i-kopi", .name = "Kopi Susu Kecil", .unitPrice = 15000, .qty = 2,
                             .variantId = "v-kopi-kecil"},
                            // A name as a till may send it, with a terminal escape that the Head
                            // must not pass on.
                            {.productId = "i-roti", .name = "Roti Bakar\x1b[2J", .unitPrice = 12000, .qty = 1}},
                           "0190a1b2-0000-7000-8000-000000000001");
    // The kiosk takes Ani's roster entry: person id "p-c-ani" and PIN 4111, not the 1111 she uses
    // at the till.
    runTask(till->kiosk()->punch({"p-c-ani", "b1", "Ani"}, "in", "4111"));
    // The sale and the punch are both recorded by now, so this one exchange has to bring the Head
    // both.
    ASSERT_TRUE(runTask(till->sync()->syncNow()));

    const QString printed = lineStarting("Sale " + sale.number);
    ASSERT_FALSE(printed.isEmpty()) << output.toStdString();
    EXPECT_TRUE(printed.contains(" on " + terminal + " by Ani: 3 item(s), " + rupiah(sale.totals.total) + " paid by cash"))
        << printed.toStdString();
    // The sale's item lines follow its first line; wait until the last one has arrived.
    ASSERT_FALSE(lineStarting("    1 x Roti").isEmpty()) << output.toStdString();
    // The text from the sale's first line onwards, so after[0] is that line and after[1] and
    // after[2] are its items, in cart order.
    const QStringList after = output.mid(output.indexOf(printed)).split(u'\n');
    ASSERT_GE(after.size(), 3);
    EXPECT_EQ(after[1], "    2 x Kopi Susu Kecil @ Rp15.000");
    // Only the escape character itself becomes "?"; the "[2J" behind it stays as harmless plain
    // text.
    EXPECT_EQ(after[2], "    1 x Roti Bakar?[2J @ Rp12.000");
    const QString punch = lineStarting("Punch in");
    EXPECT_TRUE(punch.endsWith(" on " + terminal + " by Ani")) << output.toStdString();
    runTask(till->close());
    interrupt();
}

// The till enrols once, against the first run. The code printed by the second run is not used, so
// what is tested is that the earlier enrolment still holds.
TEST_F(TestHeadProgram, ATillEnrolledEarlierCarriesOnWithTheHeadStartedAgain)
{
    // Both runs share one port, because the till is not told of a new address in between.
    const quint16 port = freePort();
    runTask(enrolTillOnDevice(startForCode(port), terminal, {.secrets = secrets(), .folder = tillFolder}));
    const QList<PosCartLine> roti{{.productId = "i-roti", .name = "Roti Bakar", .unitPrice = 12000, .qty = 1}};
    {
        // The inner scope destroys this till before another is opened on the same folder.
        const std::unique_ptr<LocalTill> till = openTill();
        const Cashier budi = runTask(till->repository().verifyTerminalPin(std::nullopt, "2222"));
        const Shift shift = runTask(till->repository().openShift("b1", budi, "", 0, terminal));
        sell(*till, shift, roti, "0190a1b2-0000-7000-8000-00000000000a");
        ASSERT_TRUE(runTask(till->sync()->syncNow()));
        ASSERT_FALSE(lineStarting("Sale TRM-511-000001").isEmpty()) << output.toStdString();
        runTask(till->close());
    }
    interrupt();

    startForCode(port);
    const std::unique_ptr<LocalTill> till = openTill();
    ASSERT_TRUE(runTask(till->sync()->syncNow()));
    // The shift was opened before the restart and never closed. Finding it shows that the till
    // kept it, so Budi needs neither a PIN nor a new shift.
    const std::optional<Shift> shift = runTask(till->repository().findOpenShift("c-budi"));
    ASSERT_TRUE(shift);
    sell(*till, *shift, roti, "0190a1b2-0000-7000-8000-00000000000b");
    ASSERT_TRUE(runTask(till->sync()->syncNow()));
    // Number 000002 shows that the till's count went on from the first sale after it was opened
    // again.
    EXPECT_FALSE(lineStarting("Sale TRM-511-000002").isEmpty()) << output.toStdString();
    // The Head started empty, so the till sent it the earlier sale again.
    EXPECT_FALSE(lineStarting("Sale TRM-511-000001").isEmpty()) << output.toStdString();
    runTask(till->close());
    interrupt();
}

// Every code the Head prints at its start, and each alone with --only: the till's, then the
// owner's, a manager's and a staff member's, each for the role it grants.
TEST_F(TestHeadProgram, PrintsEveryCodeOrOnlyTheOneAskedFor)
{
    start(freePort());
    // This line ends the introduction, so once it is there the codes can be counted without
    // missing one.
    EXPECT_FALSE(lineStarting("Sales and punches show here").isEmpty()) << output.toStdString();
    QStringList codes;
    for (const QString &line : output.split(u'\n'))
        if (line.startsWith(u'{'))
            codes.append(line);
    ASSERT_EQ(codes.size(), 4) << output.toStdString();
    interrupt();

    // Each --only value, the role its code must carry, and its place among the four codes gathered
    // above. Manager and staff are both members, so the role alone does not tell those two codes
    // apart.
    const struct {
        const char *only;
        DeviceRole role;
        int printed;
    } cases[] = {{"till", DeviceRole::staff, 0}, {"owner", DeviceRole::owner, 1},
                 {"manager", DeviceRole::member, 2}, {"staff", DeviceRole::member, 3}};
    for (const auto &wanted : cases) {
        // Started by hand because the fixture's start() has no way to pass --only.
        program.setProgram(QStringLiteral(KUVRA_TEST_HEAD_PROGRAM));
        program.setArguments({"--port", QString::number(freePort()), "--folder", headFolder, "--only", wanted.only});
        program.start();
        ASSERT_TRUE(program.waitForStarted());
        const QString code = lineStarting("{");
        EXPECT_EQ(EnrolmentQr::parse(code).role(), wanted.role) << wanted.only;
        EXPECT_EQ(output.trimmed(), code) << "the code alone";
        // Another run hands out other codes, for the same people.
        EXPECT_NE(code, codes[wanted.printed]);
        // Also empties the output, so the next round reads its own code and not this one.
        interrupt();
    }

    // A value that --only does not know ends the program with 2, the status for a bad option, and
    // no signal is needed.
    program.setArguments({"--port", QString::number(freePort()), "--only", "cashier"});
    program.start();
    ASSERT_TRUE(program.waitForFinished());
    EXPECT_EQ(program.exitCode(), 2);
}

TEST_F(TestHeadProgram, APortInUseEndsItWithTheReason)
{
    // Holds the port until the test ends, so the program cannot get it.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    start(taken.serverPort());
    ASSERT_TRUE(program.waitForFinished());
    // 1 and not 2: the port number is a valid one, and it is listening on it that fails.
    EXPECT_EQ(program.exitCode(), 1);
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(errors.contains(QStringLiteral("cannot listen on port %1").arg(taken.serverPort()))) << errors.toStdString();
}

} // namespace
} // namespace kuvra::testing
