// The work locations page, its location form and its hours dialog offscreen against the test Head.
#include "attendance/everyone/coordinates.h"
#include "attendance/everyone/locations_page.h"

#include "manager_screens.h"

#include "support/run_task.h"
#include "support/screen_test_support.h"
#include "ui/atoms/app_button.h"
#include "ui/molecules/app_field.h"
#include "ui/molecules/app_select.h"
#include "ui/section/section_list.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using Json = nlohmann::json;
using testing::visible;
using testing::spinUntil;

// Positions are whole millionths of a degree, so 7000000 is 7.0. This record is complete, while
// the next two leave out fields to bring out the defaults: a radius of 100 m, in use, and no
// branch.
const Json office{{"id", "l1"}, {"name", "Kantor"}, {"lat_e6", 7000000}, {"lng_e6", 110000000}, {"radius_m", 50},
                  {"branch", "b1"}, {"active", true}};
const Json lost{{"id", "l2"}, {"name", "Gudang"}, {"lat_e6", -7257500}, {"lng_e6", 1}, {"branch", "b9"}};
const Json closed{{"id", "l3"}, {"name", "Lama"}, {"lat_e6", 0}, {"lng_e6", 0}, {"active", false}};

// Only b1 is given a name here, which makes the b9 of the second location a branch the page cannot
// name.
Json places(Json locations, Json policy = Json{{"offline_limit_hours", 12}, {"require_location", true}})
{
    return Json{{"locations", std::move(locations)}, {"branches", {{"b1", "Toko Utama"}}}, {"policy", std::move(policy)}};
}

class LocationsPageTest : public testing::ManagerScreens {
protected:
    // The answers are registered before the page starts, because it asks for its locations as it
    // comes up. Calling this again within a test puts a new page in place, and the helpers below
    // then work on that one.
    LocationsPage *showLocations(Json answer = places(Json::array({office, lost, closed})))
    {
        far.answer(QStringLiteral("attendance.locations"), std::move(answer));
        far.answer(QStringLiteral("attendance.saveLocation"), Json::object());
        far.answer(QStringLiteral("attendance.savePolicy"), Json::object());
        page = new LocationsPage;
        start(page);
        return page;
    }

    // Only visible rows count. The result is null when no such row is shown, and callers use it
    // unchecked, so the id must be in the list the page was given.
    ListRow *row(const char *id) const
    {
        for (ListRow *shown : page->findChildren<ListRow *>(QStringLiteral("locationRow"))) {
            if (shown->isVisible() && shown->property("locationId").toString() == QLatin1String(id))
                return shown;
        }
        return nullptr;
    }

    template<typename Dialog>
    Dialog *waitForDialog(const char *name)
    {
        // EXPECT is used because ASSERT cannot return from a function that has a result. After a
        // timeout the test goes on, and the caller gets whatever the second lookup finds.
        EXPECT_TRUE(spinUntil([&] { return visible<Dialog>(window.get(), name); }));
        return visible<Dialog>(window.get(), name);
    }

    LocationForm *openForm(const char *id)
    {
        row(id)->click();
        return waitForDialog<LocationForm>("locationForm");
    }

    LocationForm *openNewForm()
    {
        testing::clickOn(page, QStringLiteral("addLocation"));
        return waitForDialog<LocationForm>("locationForm");
    }

    // Replaces what the field holds by typing text, as a person would.
    static void type(QWidget *dialog, const char *field, const QString &text)
    {
        QLineEdit *line = dialog->findChild<AppField *>(QString::fromLatin1(field))->lineEdit();
        line->selectAll();
        // Delete is pressed on its own because an empty text types no keys, and the old value
        // would otherwise stay in the field.
        QTest::keyClick(line, Qt::Key_Delete);
        QTest::keyClicks(line, text);
    }
    static QString field(QWidget *dialog, const char *name)
    {
        return dialog->findChild<AppField *>(QString::fromLatin1(name))->text();
    }

    LocationsPage *page = nullptr;
};

TEST(Coordinates, ReadTwoNumbersSplitAtACommaAndWriteTheShortestFixedForm)
{
    using Point = std::optional<std::pair<std::int64_t, std::int64_t>>;
    // Results are in millionths of a degree, rounded to the nearest: 0.0000025 is 2.5 millionths
    // and becomes 3. Exactly one comma is allowed, so decimal commas fail. Exponents and outer
    // spaces are accepted, while hex, nan, inf and numbers too large to hold are not. Ranges are
    // not checked here, as 95 and 200 show.
    const std::vector<std::pair<const char *, Point>> read{
        {"-0.0025, 0.0012", Point({-2500, 1200})},
        {"-0.0025,0.0012", Point({-2500, 1200})},
        {"0.0000025, 0", Point({3, 0})},
        {"-0.0025; 0.0012", std::nullopt},
        {"1, 2, 3", std::nullopt},
        {"-0,0025, 0,0012", std::nullopt},
        {"95, 200", Point({95000000, 200000000})},
        {" +1e-3 , -2.5E1 ", Point({1000, -25000000})},
        {"nan, 1", std::nullopt},
        {"1, inf", std::nullopt},
        {"1e400, 1", std::nullopt},
        {"1e300, 1", std::nullopt},
        {"0x10, 1", std::nullopt},
        {", 1", std::nullopt},
    };
    for (const auto &[text, point] : read)
        EXPECT_EQ(parseCoordinates(QString::fromLatin1(text)), point) << text;

    // Trailing zeros are dropped but one decimal is kept, so 7000000 gives "7.0" and 112752100
    // gives "112.7521". Even a single millionth is written without an exponent.
    const std::vector<std::pair<std::int64_t, const char *>> written{
        {7000000, "7.0"}, {1, "0.000001"}, {-7257500, "-7.2575"}, {0, "0.0"}, {112752100, "112.7521"}, {-1, "-0.000001"}};
    for (const auto &[e6, text] : written)
        EXPECT_EQ(degreesText(e6), QLatin1String(text)) << e6;
}

TEST_F(LocationsPageTest, ListsEachLocationWithItsBranchRadiusAndUseThenThePolicy)
{
    testing::inBothLanguages([&](Language) {
        showLocations();
        EXPECT_EQ(page->windowTitle(), say("Lokasi kerja", "Work locations"));
        EXPECT_EQ(row("l1")->subtitleLabel()->text(), "Toko Utama · radius 50 m");
        // A branch the Head did not name reads as every branch.
        EXPECT_EQ(row("l2")->subtitleLabel()->text(), say("Semua cabang", "All branches") + " · radius 100 m");
        EXPECT_EQ(row("l3")->subtitleLabel()->text(),
                  say("Semua cabang", "All branches") + " · radius 100 m · " + say("Tidak dipakai", "Not in use"));
        EXPECT_TRUE(row("l1")->isEnabled());
        // A location that is not in use is still listed, but its row is disabled.
        EXPECT_FALSE(row("l3")->isEnabled());
        auto *limit = visible<ListRow>(page, "limitRow");
        EXPECT_EQ(limit->titleLabel()->text(), say("Batas absen terlambat terkirim", "Limit for attendance sent late"));
        EXPECT_EQ(limit->subtitleLabel()->text(), say("12 jam", "12 h"));
        EXPECT_TRUE(visible<QCheckBox>(page, "requireLocation")->isChecked());

        showLocations(places(Json::array()));
        EXPECT_EQ(visible<QLabel>(page, "empty")->text(),
                  say("Belum ada lokasi kerja.", "No work locations yet."));
    });
}

TEST_F(LocationsPageTest, ANewLocationIsSentAsTypedWithoutAnId)
{
    testing::inBothLanguages([&](Language) {
        showLocations();
        // The log of calls keeps growing across both languages, so the test compares with a count
        // taken just before the step and not with a fixed number.
        const std::size_t reads = sent(QStringLiteral("attendance.locations")).size();
        LocationForm *form = openNewForm();
        // The form's branches are read again first.
        EXPECT_GT(sent(QStringLiteral("attendance.locations")).size(), reads);
        EXPECT_EQ(form->windowTitle(), say("Tambah lokasi", "Add location"));
        // A new location has no switch for being in use and is sent as active. The position button
        // is missing because this test sets no position source.
        EXPECT_FALSE(form->findChild<QCheckBox *>(QStringLiteral("inUse")));
        EXPECT_FALSE(form->findChild<AppButton *>(QStringLiteral("useThisPhone")));
        EXPECT_EQ(field(form, "radius"), QStringLiteral("100"));

        auto *save = form->findChild<AppButton *>(QStringLiteral("save"));
        type(form, "coordinates", QStringLiteral("-0.0025, 0.0012"));
        // Each half is tried alone: first good coordinates with a blank name, then a good name
        // with a semicolon in the coordinates. Saving needs both to be right.
        type(form, "name", QStringLiteral("   "));
        EXPECT_FALSE(save->isEnabled());
        type(form, "name", QStringLiteral(" Kantor baru "));
        type(form, "coordinates", QStringLiteral("-0.0025; 0.0012"));
        EXPECT_FALSE(save->isEnabled());
        type(form, "coordinates", QStringLiteral("-0.0025, 0.0012"));
        ASSERT_TRUE(save->isEnabled());

        // Text that is not a whole number falls back to 100, and outer spaces are ignored. Zero
        // and negative numbers pass through as typed. Inside the loop the name sent is the
        // expected radius and hides the fixture's method.
        const std::vector<std::pair<const char *, std::int64_t>> radii{
            {"", 100}, {"12.5", 100}, {"abc", 100}, {"-20", -20}, {" 150 ", 150}, {"0", 0}};
        for (const auto &[typed, sent] : radii) {
            type(form, "radius", QString::fromLatin1(typed));
            EXPECT_EQ(form->location().at("radius_m"), sent) << typed;
        }
        type(form, "radius", QStringLiteral("75"));
        const std::size_t saves = sent(QStringLiteral("attendance.saveLocation")).size();
        save->click();
        ASSERT_TRUE(far.waitFor(QStringLiteral("attendance.saveLocation"), saves + 1));
        // The name keeps its outer spaces, though a name made only of spaces was refused above.
        // With no branch chosen the field is sent as null and not left out.
        EXPECT_EQ(sent(QStringLiteral("attendance.saveLocation")).back(),
                  (Json{{"location", {{"name", " Kantor baru "}, {"lat_e6", -2500}, {"lng_e6", 1200}, {"radius_m", 75},
                                      {"branch", nullptr}, {"active", true}}}}));
        EXPECT_TRUE(spinUntil([&] { return !visible<LocationForm>(window.get(), "locationForm"); }));
    });
}

TEST_F(LocationsPageTest, EditingKeepsAnUnknownBranchAndARefusalKeepsTheFormOpen)
{
    testing::inBothLanguages([&](Language) {
        showLocations();
        LocationForm *form = openForm("l1");
        EXPECT_EQ(form->windowTitle(), say("Ubah lokasi", "Edit location"));
        EXPECT_EQ(field(form, "coordinates"), QStringLiteral("7.0, 110.0"));
        EXPECT_EQ(field(form, "radius"), QStringLiteral("50"));
        EXPECT_EQ(form->findChild<AppSelectBase *>(QStringLiteral("branch"))->shownText(), QStringLiteral("Toko Utama"));
        testing::clickOn(form, QStringLiteral("cancel"));
        // The first form must be gone before the next opens, or the lookup by name could return
        // the old one.
        ASSERT_TRUE(spinUntil([&] { return !visible<LocationForm>(window.get(), "locationForm"); }));

        form = openForm("l2");
        EXPECT_EQ(field(form, "coordinates"), QStringLiteral("-7.2575, 0.000001"));
        // The branch b9 is not among the choices, so the select shows its placeholder. The form
        // still holds the id and sends it back below, so saving does not turn the location into
        // one for all branches.
        EXPECT_TRUE(form->findChild<AppSelectBase *>(QStringLiteral("branch"))->showsPlaceholder());
        form->findChild<QCheckBox *>(QStringLiteral("inUse"))->setChecked(false);
        far.refuse(QStringLiteral("attendance.saveLocation"), "invalid", "That name is taken");
        form->findChild<AppButton *>(QStringLiteral("save"))->click();
        // The refusal shows over the form, which stays open with what was typed.
        ASSERT_TRUE(spinUntil([&] { return snackBar(form) == QLatin1String("That name is taken"); }));
        // The loaded record had no radius, and the form sends the default of 100 in its place.
        EXPECT_EQ(sent(QStringLiteral("attendance.saveLocation")).back(),
                  (Json{{"location", {{"id", "l2"}, {"name", "Gudang"}, {"lat_e6", -7257500}, {"lng_e6", 1},
                                      {"radius_m", 100}, {"branch", "b9"}, {"active", false}}}}));
        EXPECT_TRUE(visible<LocationForm>(window.get(), "locationForm"));
        EXPECT_EQ(field(form, "name"), QStringLiteral("Gudang"));
        // Saving is possible again after a refusal, so the person can correct the name and retry.
        EXPECT_TRUE(form->findChild<AppButton *>(QStringLiteral("save"))->isEnabled());
    });
}

TEST_F(LocationsPageTest, ThePositionButtonFillsTheCoordinatesFromTheSource)
{
    testing::inBothLanguages([&](Language) {
        // The source is set before the page is built. Without one the form has no position button,
        // as the test for a new location shows.
        source = std::make_shared<testing::FakePositionSource>();
        showLocations();
        LocationForm *form = openNewForm();
        auto *here = form->findChild<AppButton *>(QStringLiteral("useThisPhone"));
        ASSERT_TRUE(here);
        EXPECT_EQ(here->label(), say("Pakai lokasi HP ini", "Use this phone's location"));
        // Known text goes in first, so a read without a position can be told apart from one that
        // clears the field.
        type(form, "coordinates", QStringLiteral("1, 2"));
        here->click();
        ASSERT_TRUE(spinUntil([&] { return source->reads == 1; }));
        // The count shows only that the read began. Running the events gives its result time to
        // reach the form before the field is checked.
        QApplication::processEvents();
        // No position: nothing changes.
        EXPECT_EQ(field(form, "coordinates"), QStringLiteral("1, 2"));

        source->fix = PositionFix{-7257500, 112752100, 8, false};
        here->click();
        EXPECT_TRUE(spinUntil([&] { return field(form, "coordinates") == QLatin1String("-7.2575, 112.7521"); }));
    });
}

TEST_F(LocationsPageTest, ThePolicyIsSentWholeWithTheLoadedOtherHalf)
{
    testing::inBothLanguages([&](Language) {
        showLocations();
        auto *requireLocation = visible<QCheckBox>(page, "requireLocation");
        EXPECT_EQ(requireLocation->text(), say("Absen harus dengan lokasi", "Attendance must include a location"));
        const std::size_t saves = sent(QStringLiteral("attendance.savePolicy")).size();
        requireLocation->click();
        ASSERT_TRUE(far.waitFor(QStringLiteral("attendance.savePolicy"), saves + 1));
        // The Head gets the full policy each time. The changed half comes from the control and the
        // other from what was loaded, here 12 hours.
        EXPECT_EQ(sent(QStringLiteral("attendance.savePolicy")).back(),
                  (Json{{"policy", {{"offline_limit_hours", 12}, {"require_location", false}}}}));
        // Until the Head's notice reloads the page, the switch shows what was loaded.
        EXPECT_TRUE(requireLocation->isChecked());

        struct Case {
            const char *typed;
            // With nullopt no call is expected at all, which differs from sending 0.
            std::optional<std::int64_t> sent;
        };
        for (const Case &c : std::vector<Case>{{"", std::nullopt}, {"abc", std::nullopt}, {"0", 0}, {"-3", -3}}) {
            SCOPED_TRACE(c.typed);
            const std::size_t before = sent(QStringLiteral("attendance.savePolicy")).size();
            testing::clickOn(page, QStringLiteral("change"));
            auto *dialog = waitForDialog<HoursDialog>("hoursDialog");
            // The earlier saves did not reload the page, so each round starts from the loaded 12.
            EXPECT_EQ(field(dialog, "hours"), QStringLiteral("12"));
            type(dialog, "hours", QString::fromLatin1(c.typed));
            testing::clickOn(dialog, QStringLiteral("save"));
            ASSERT_TRUE(spinUntil([&] { return !visible<HoursDialog>(window.get(), "hoursDialog"); }));
            if (!c.sent) {
                // A call that must not happen cannot be waited for, so the events run for a while
                // and the count must stay the same.
                for (int round = 0; round < 50; ++round)
                    QApplication::processEvents();
                EXPECT_EQ(sent(QStringLiteral("attendance.savePolicy")).size(), before);
                continue;
            }
            ASSERT_TRUE(far.waitFor(QStringLiteral("attendance.savePolicy"), before + 1));
            // The value is true although the click above sent false, because the other half is
            // taken from the loaded policy and not from the last one sent.
            EXPECT_EQ(sent(QStringLiteral("attendance.savePolicy")).back(),
                      (Json{{"policy", {{"offline_limit_hours", *c.sent}, {"require_location", true}}}}));
        }
    });
}


} // namespace
} // namespace kuvra
