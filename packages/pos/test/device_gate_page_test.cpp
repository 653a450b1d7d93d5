/*
 * Checks the screen that holds the till back until the registry reports its device as active. The
 * registry is asked in two ways: enroll starts the device when the gate opens, on Try again, and
 * on a tick as long as there is no registration, while a tick that already has one only reads the
 * current state. The gate ticks every 15 seconds of the fake clock, so the tests move time by hand
 * and settle before looking. Tests with a shell also follow the route to the PIN screen. The last
 * two build the page themselves, to keep an active gate on show or to delete the page during a
 * start.
 */
#include "support/screen_test_support.h"

#include "pos_fakes/till_test_shell.h"
#include "support/run_task.h"

#include "pos/application/pos_device_controller.h"
#include "pos/domain/pos_failure.h"
#include "pos/presentation/pages/device_gate_page.h"
#include "pos/presentation/widgets/pos_callout.h"
#include "pos/presentation/widgets/pos_gate_header.h"

#include "theme/material/brand.h"
#include "ui/atoms/app_button.h"

#include <QPointer>

#include <chrono>
#include <stdexcept>

namespace kuvra::testing {
namespace {

using namespace std::chrono_literals;

// The starting point for other states as well: withState() gives a registration in another state,
// and the tests still expect the code TRM-482 from it.
const PosDeviceRegistration provisioning{PosDeviceState::provisioning, seed::terminal, "TRM-482", "Kasir Depan"};

class DeviceGate : public InBothLanguages {
protected:
    // Left alone, its registry answers with an active device, so a test that wants to stay on the
    // gate has to hold, fail or change that answer before it builds the shell.
    FakeTill till;

    QString title(QWidget *page) const { return textOf(page, "header-title"); }
    QString subtitle(QWidget *page) const { return textOf(page, "header-subtitle"); }
};

TEST_P(DeviceGate, AHeldStartShowsSettingUpWithTheSpinnerAndNoCode)
{
    // Set before the shell exists, because the gate enrolls as it opens. Without the hold, the
    // active answer would have moved the shell on before anything could be checked.
    till.registry->hold(DeviceCall::enroll);
    TillTestShell shell(till);
    EXPECT_EQ(shell.path(), "/pos/device");
    QWidget *page = shell.router().page();
    EXPECT_EQ(title(page), say("Menyiapkan Perangkat", "Setting up the device"));
    EXPECT_EQ(subtitle(page), say("Mendaftarkan perangkat ini ke server…", "Enrolling this device with the server…"));
    EXPECT_TRUE(shows(page, "device-spinner"));
    EXPECT_EQ(textOf(page, "device-checking"), say("Memeriksa status perangkat…", "Checking the device status…"));
    EXPECT_EQ(textOf(page, "device-moves-on"), say("Layar ini akan lanjut otomatis setelah perangkat diaktifkan.",
                                                  "This screen moves on by itself once the device is activated."));
    // The code belongs to the registration, and there is none until the call has been answered.
    EXPECT_FALSE(shows(page, "device-code"));
    EXPECT_FALSE(shows(page, "device-callout"));
    shell.screenshot(shot("device-setting-up"));

    till.registry->release(DeviceCall::enroll);
    shell.settle();
    EXPECT_EQ(shell.path(), "/pos/pin") << "active, and nobody signed in";
    EXPECT_EQ(till.registry->count(DeviceCall::enroll), 1);
}

TEST_P(DeviceGate, AFailedStartShowsTheCalloutWithoutACodeAndTryAgainClearsItAtOnce)
{
    till.registry->setRegistration(provisioning);
    // Only the first enroll fails. The one that Try again makes is answered with the provisioning
    // registration set above.
    till.registry->failNext(DeviceCall::enroll, std::make_exception_ptr(std::runtime_error("no network")));
    TillTestShell shell(till);
    QWidget *page = shell.router().page();
    EXPECT_EQ(title(page), say("Menyiapkan Perangkat", "Setting up the device"));
    ASSERT_TRUE(shows(page, "device-callout"));
    auto *callout = page->findChild<PosCallout *>("device-callout");
    // The exception says "no network", but the callout has its own title and the general message,
    // not the exception's text.
    EXPECT_EQ(callout->tone(), StatusTone::danger);
    EXPECT_EQ(textOf(callout, "callout-title"), say("Gagal Menghubungi Server", "Couldn't reach the server"));
    EXPECT_EQ(textOf(callout, "callout-message"),
              say("Terjadi kesalahan. Silakan coba lagi.", "Something went wrong. Please try again."));
    EXPECT_EQ(callout->actionButton()->label(), say("Coba Lagi", "Try again"));
    EXPECT_FALSE(shows(page, "device-code"));
    EXPECT_FALSE(shows(page, "device-spinner")) << "no spinner while the error shows";
    shell.screenshot(shot("device-failed"));

    // Holds the second start, so that the moment between the click and the answer can be looked
    // at.
    till.registry->hold(DeviceCall::enroll);
    clickOn(callout, "callout-action");
    shell.settle();
    EXPECT_FALSE(shows(page, "device-callout")) << "cleared as the start begins";
    EXPECT_TRUE(shows(page, "device-spinner"));

    till.registry->release(DeviceCall::enroll);
    shell.settle();
    // The start succeeded, but provisioning is not active, so the gate stays and the same page now
    // shows the code.
    EXPECT_EQ(shell.path(), "/pos/device");
    EXPECT_EQ(textOf(page, "device-code"), "TRM-482");
    EXPECT_EQ(till.registry->count(DeviceCall::enroll), 2);
}

TEST_P(DeviceGate, ProvisioningShowsTheCodeAndTicksReadTheRegistrationUntilItIsActive)
{
    till.registry->setRegistration(provisioning);
    TillTestShell shell(till);
    QWidget *page = shell.router().page();
    EXPECT_EQ(title(page), say("Menunggu Disiapkan", "Waiting for setup"));
    EXPECT_EQ(textOf(page, "device-code"), "TRM-482");
    EXPECT_TRUE(shows(page, "device-spinner"));
    EXPECT_EQ(page->findChild<PosGateHeader *>("device-header")->accent(), BrandThemeMaterialX::light().tokens.warning);

    // A failed check says nothing and keeps what is shown.
    till.registry->failNext(DeviceCall::current, std::make_exception_ptr(std::runtime_error("no network")));
    till.clock->advance(15s);
    shell.settle();
    EXPECT_FALSE(shows(page, "device-callout"));
    till.clock->advance(15s);
    shell.settle();
    // The ticks at 15 and 30 seconds both count, the failed one included, so a failure does not
    // stop the timer.
    EXPECT_EQ(till.registry->count(DeviceCall::current), 2);
    EXPECT_EQ(till.registry->count(DeviceCall::enroll), 1) << "only the first start enrolls";
    EXPECT_EQ(shell.path(), "/pos/device");

    // The activation happens on the registry's side and the gate is not told. It finds out at its
    // next tick, and the shell then moves on.
    till.registry->setRegistration(provisioning.withState(PosDeviceState::active));
    till.clock->advance(15s);
    shell.settle();
    EXPECT_EQ(shell.path(), "/pos/pin");
    // A timer left behind would go on asking the registry from a page that is no longer there.
    EXPECT_EQ(till.clock->pendingTimers(), 0u) << "the gate's timer went with the gate";
}

TEST_P(DeviceGate, TheNextGoodCheckRemovesTheCallout)
{
    till.registry->setRegistration(provisioning);
    // The kind of failure does not matter to the gate. This one is used because it has a text of
    // its own, unlike the runtime_error in the other tests.
    till.registry->failNext(DeviceCall::enroll, std::make_exception_ptr(InvalidPin()));
    TillTestShell shell(till);
    QWidget *page = shell.router().page();
    EXPECT_EQ(textOf(page, "callout-message"), say("PIN salah. Silakan coba lagi.", "Wrong PIN. Please try again."))
        << "a failure with a text of its own shows it";
    // One second short of the tick, so the callout must still be there. The next second completes
    // the 15 and sets off the check.
    till.clock->advance(14s);
    EXPECT_TRUE(shows(page, "device-callout"));
    till.clock->advance(1s);
    shell.settle();
    EXPECT_FALSE(shows(page, "device-callout"));
    EXPECT_EQ(textOf(page, "device-code"), "TRM-482");
    EXPECT_EQ(till.registry->count(DeviceCall::enroll), 2) << "still no registration: the check starts";
}

// Each state the registry may report, shown on a gate that stays (outside the router, which
// leaves an active one).
TEST_P(DeviceGate, EachStateHasItsHeader)
{
    // What the header, spinner and texts should be for one state. An empty state means that no
    // registration is known yet, and the name labels both the failure trace and the screenshot.
    struct Case {
        std::optional<PosDeviceState> state;
        const char *name;
        QColor accent;
        const char *indonesian;
        const char *english;
        bool spinner;
    };
    const AppTheme theme = BrandThemeMaterialX::light();
    const Case cases[] = {
        {std::nullopt, "none", theme.scheme.onSurfaceVariant, "Menyiapkan Perangkat", "Setting up the device", true},
        {PosDeviceState::unknown, "unknown", theme.tokens.warning, "Perangkat Belum Terdaftar", "Device not enrolled yet", true},
        {PosDeviceState::active, "active", theme.tokens.success, "Perangkat Siap", "Device ready", false},
        {PosDeviceState::provisioning, "provisioning", theme.tokens.warning, "Menunggu Disiapkan", "Waiting for setup", true},
        {PosDeviceState::inactive, "inactive", theme.scheme.error, "Perangkat Dinonaktifkan", "Device deactivated", true},
        {PosDeviceState::retired, "retired", theme.scheme.error, "Perangkat Dipensiunkan", "Device retired", true},
        {PosDeviceState::unbound, "unbound", theme.tokens.warning, "Terminal Tidak Ditemukan", "Till not found", true},
    };
    // Matched to the cases by index, so both tables need the same order and a row for every state.
    // Having no registration and being unknown share the same text.
    const char *subtitles[][2] = {
        {"Mendaftarkan perangkat ini ke server…", "Enrolling this device with the server…"},
        {"Mendaftarkan perangkat ini ke server…", "Enrolling this device with the server…"},
        {"Perangkat ini sudah aktif. Melanjutkan ke kasir…", "This device is active. Opening the till…"},
        {"Perangkat ini belum aktif. Minta owner membuka panel → Perangkat, lalu aktifkan terminal dengan kode di bawah.",
         "This device isn't active yet. Ask the owner to open the panel → Devices, then activate the till with the code "
         "below."},
        {"Owner menonaktifkan terminal ini. Aktifkan kembali di panel → Perangkat untuk memakai kasir.",
         "The owner deactivated this till. Reactivate it in the panel → Devices to use the till again."},
        {"Perangkat ini diblokir dari daftar. Hubungi owner untuk mengaktifkannya kembali di panel → Perangkat.",
         "This device is blocked from the list. Ask the owner to reactivate it in the panel → Devices."},
        {"Terminal perangkat ini sudah dihapus di panel. Mendaftarkan ulang…",
         "This device's till was deleted in the panel. Re-enrolling…"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        // Each case has a till of its own, so no registration or timer reaches the next one.
        FakeTill fresh;
        if (c.state) {
            fresh.registry->setRegistration(provisioning.withState(*c.state));
            // Run before the page is built, so the gate opens with the state already known. With
            // no registration yet, this tick enrolls and takes over the one set above.
            runTask(fresh.get(posDeviceProvider).tick());
        } else {
            // The held call keeps the page in its first state, since an answer would bring a
            // registration.
            fresh.registry->hold(DeviceCall::enroll);
        }
        auto window = themedWindow();
        auto *page = new DeviceGatePage(*fresh.container, window.get());
        // No router or layout sizes the page here, so it takes the window's size for the
        // screenshot.
        page->resize(window->size());
        window->show();
        TillTestShell::settle();
        SCOPED_TRACE(c.name);
        EXPECT_EQ(title(page), say(c.indonesian, c.english));
        EXPECT_EQ(subtitle(page), say(subtitles[i][0], subtitles[i][1]));
        EXPECT_EQ(page->findChild<PosGateHeader *>("device-header")->accent(), c.accent);
        // Active is the only state without the spinner and the line about moving on, as there is
        // nothing left to wait for.
        EXPECT_EQ(shows(page, "device-spinner"), c.spinner);
        EXPECT_EQ(shows(page, "device-moves-on"), c.spinner);
        // The code is shown for every registration, whatever its state. Without one, textOf()
        // gives "(none)".
        EXPECT_EQ(textOf(page, "device-code"), c.state ? "TRM-482" : "(none)");
        EXPECT_FALSE(shows(page, "device-callout"));
        TillTestShell::saveScreenshot(window.get(), shot(QStringLiteral("device-") + c.name));
        // Deleted before the release below, so in the first case the held start ends with its page
        // already gone. In the other cases nothing is being held.
        delete page;
        fresh.registry->release(DeviceCall::enroll);
        EXPECT_EQ(fresh.clock->pendingTimers(), 0u);
    }
}

TEST_P(DeviceGate, AStartThatEndsAfterTheGateHasGoneChangesNothingOnIt)
{
    till.registry->hold(DeviceCall::enroll);
    // Works together with the hold: the call waits first and fails only when it is released, by
    // which time the page has gone.
    till.registry->failNext(DeviceCall::enroll, std::make_exception_ptr(std::runtime_error("no network")));
    auto window = themedWindow();
    QPointer<DeviceGatePage> page = new DeviceGatePage(*till.container, window.get());
    window->show();
    TillTestShell::settle();
    // Makes sure the start is really under way, as deleting the page before it would prove
    // nothing.
    EXPECT_EQ(till.registry->count(DeviceCall::enroll), 1);
    delete page;
    till.registry->release(DeviceCall::enroll);
    TillTestShell::settle();
    // The failed start leaves the controller without a registration, and below no timer may be
    // left either.
    EXPECT_FALSE(till.get(posDeviceProvider).registration().has_value());
    EXPECT_EQ(till.clock->pendingTimers(), 0u);
}

KUVRA_BOTH_LANGUAGES(DeviceGate);

} // namespace
} // namespace kuvra::testing
