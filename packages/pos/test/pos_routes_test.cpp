/*
 * Tests how a session's stage follows from its cashier and shift, and where the redirect sends
 * each path. The redirect is a plain function of the session, the path and a ready flag, so a
 * table of cases covers it without a window or event loop. An empty result means that the path
 * stays as it is.
 */
#include "pos/shell/pos_routes.h"

#include "pos_fakes/pos_printers.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

// Builds a session that should be in the given stage. The redirect cases rely on it, and so on the
// stage rules that the next test checks.
PosSession sessionIn(PosStage stage)
{
    const Cashier ani{"c-ani", "Ani", CashierRole::cashier};
    const Shift open{.id = "s1", .cashierId = "c-ani", .status = ShiftStatus::open};
    switch (stage) {
    case PosStage::enterPin:
        return {};
    case PosStage::openShift:
        return {ani, std::nullopt};
    case PosStage::ready:
        return {ani, open};
    }
    // Reached only by a value outside the three cases; without it the function could run off its
    // end, which is undefined behaviour.
    return {};
}

TEST(PosSession, StageFollowsTheCashierAndWhetherTheShiftIsOpen)
{
    const Cashier ani{"c-ani", "Ani", CashierRole::cashier};
    const Shift open{.id = "s1", .status = ShiftStatus::open};
    EXPECT_EQ(PosSession().stage(), PosStage::enterPin);
    // The cashier is decisive: an open shift with nobody signed in still asks for the PIN.
    EXPECT_EQ((PosSession{std::nullopt, open}).stage(), PosStage::enterPin);
    EXPECT_EQ((PosSession{ani, std::nullopt}).stage(), PosStage::openShift);
    // A closed shift counts as no shift.
    EXPECT_EQ((PosSession{ani, open.withStatus(ShiftStatus::closed)}).stage(), PosStage::openShift);
    EXPECT_EQ((PosSession{ani, open}).stage(), PosStage::ready);
}

TEST(PosRedirect, SendsTheModulesPathsToTheGateOrTheStagesScreen)
{
    // The ready flag comes first: without it the module's other paths go to /pos/device whatever
    // the stage. With it, each stage has one screen, and any other listed screen leads there.
    // Being on the right screen gives no target, which prevents a redirect loop. Paths are
    // compared whole, so /pos/ and /pos/device/x are left alone, as is /attendance.
    struct Case {
        bool ready;
        PosStage stage;
        const char *path;
        std::optional<QString> target;
    } cases[] = {
        {false, PosStage::enterPin, "/pos", "/pos/device"},
        {false, PosStage::ready, "/pos/pin", "/pos/device"},
        {false, PosStage::ready, "/pos/session", "/pos/device"},
        {false, PosStage::enterPin, "/pos/device", std::nullopt},
        {true, PosStage::enterPin, "/pos/device", "/pos/pin"},
        {true, PosStage::enterPin, "/pos", "/pos/pin"},
        {true, PosStage::enterPin, "/pos/session", "/pos/pin"},
        {true, PosStage::enterPin, "/pos/pin", std::nullopt},
        {true, PosStage::openShift, "/pos", "/pos/session"},
        {true, PosStage::openShift, "/pos/pin", "/pos/session"},
        {true, PosStage::openShift, "/pos/session", std::nullopt},
        {true, PosStage::ready, "/pos/device", "/pos"},
        {true, PosStage::ready, "/pos/session", "/pos"},
        {true, PosStage::ready, "/pos", std::nullopt},
        {true, PosStage::ready, "/attendance", std::nullopt},
        {false, PosStage::enterPin, "/attendance", std::nullopt},
        {true, PosStage::ready, "/pos/", std::nullopt},
        {false, PosStage::enterPin, "/pos/device/x", std::nullopt},
    };
    for (const Case &c : cases) {
        // Names the failing row, since all cases share one assertion.
        SCOPED_TRACE(std::string(c.path) + (c.ready ? " ready, stage " : " not ready, stage ")
                     + std::to_string(static_cast<int>(c.stage)));
        EXPECT_EQ(posRedirect(sessionIn(c.stage), c.path, c.ready), c.target);
    }
}

TEST(PosRoutes, FourRoutesInOrder)
{
    QStringList paths, names;
    // Collects both columns in order, so an added, missing or moved route fails the test.
    for (const PosRoute &route : posRoutes()) {
        paths.append(route.path);
        names.append(route.name);
    }
    EXPECT_EQ(paths, QStringList({"/pos/device", "/pos/pin", "/pos/session", "/pos"}));
    EXPECT_EQ(names, QStringList({"pos-device", "pos-pin", "pos-session", "pos-register"}));
}

} // namespace
} // namespace kuvra
