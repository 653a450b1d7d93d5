/*
 * Runs the sales page over a RemoteCatalogRepository, a test Head and a clock set by hand. The
 * page asks for the report of one branch and one day, and the answer ends up in labels and row
 * lists, which the tests find by object name. Clicks, clock steps and notices go in; the days the
 * Head was asked for and the texts shown come out. The answers must be scripted before the page is
 * built, and a test that needs a time zone must set it before making its Rig, because the starting
 * time is worked out in local time.
 */
#include "catalog/remote/remote_catalog_repository.h"
#include "ui/organisms/model_row_list.h"
#include "catalog/ui/sales_page.h"

#include "core/providers/provider_container.h"
#include "section_head/section_head.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "support/screen_test_support.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/app_icon_button.h"
#include "ui/molecules/app_select.h"

#include <QListView>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace kuvra {
namespace {

using Json = nlohmann::json;
using testing::runTask;
using testing::SectionHead;
using testing::spinUntil;

const QDate kToday(2026, 3, 5);

// Null for sales means one cash sale over the whole total, while an empty list means no sales at
// all. The figures do not add up on purpose of the data: with a total of 5000, cash is 5000 and
// qris 1000, so a page that summed the methods would show 6000. There is no "card" entry.
Json report(std::int64_t total, Json sales = nullptr, Json top = Json::array(), std::int64_t count = 1)
{
    if (sales.is_null())
        sales = Json::array({Json{{"number", "S-1"}, {"at", "2026-03-05T01:30:00Z"}, {"cashierName", "Sari"},
                                  {"method", "cash"}, {"total", total}}});
    return Json{{"branchId", "b1"}, {"day", "2026-03-05"}, {"saleCount", count}, {"total", total},
                {"byMethod", {{"cash", total}, {"qris", 1000}}}, {"topProducts", top}, {"sales", sales}};
}

// Runs a test under a time zone, then puts the zone back.
struct InZone {
    // Read before the constructor body changes the variable, because member initializers run
    // first.
    QByteArray before = qgetenv("TZ");
    explicit InZone(const char *zone)
    {
        qputenv("TZ", zone);
        // Makes the C library read TZ again; setting the variable alone may leave the old zone in
        // use. The destructor does the same after putting the value back.
        tzset();
    }
    ~InZone()
    {
        if (before.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", before);
        tzset();
    }
};

// Noon of day, local time.
std::int64_t noonOf(QDate day) { return QDateTime(day, QTime(12, 0)).toMSecsSinceEpoch(); }

struct Rig {
    // The order of the members matters: they are destroyed in reverse, so the window goes before
    // the scope, the repository, the Head and the clock that its page uses.
    testing::ManualClock clock;
    SectionHead far;
    std::shared_ptr<RemoteCatalogRepository> repository;
    std::shared_ptr<ProviderContainer> scope = ProviderContainer::create();
    std::unique_ptr<QWidget> window = testing::themedWindow();
    SalesPage *page = nullptr;

    explicit Rig(Json answer = report(5000), QDate today = kToday,
                 Json branches = Json::parse(R"([{"id": "b1", "name": "Bogor"}, {"id": "b2", "name": "Depok"}])"))
        : clock(noonOf(today))
    {
        // Both answers come first, since opening the repository asks for the branches and the page
        // then asks for a report.
        far.answer("pos.branches", std::move(branches));
        far.answer("pos.salesReport", std::move(answer));
        ShellLink *link = &far.link();
        repository = runTask(RemoteCatalogRepository::open(
            [link](QString name, Json arguments) { return link->call(std::move(name), std::move(arguments)); },
            [link] { return link->changesOf(QStringLiteral("pos")); },
            [link](QString name, Json arguments) { return link->command(std::move(name), std::move(arguments)); }));
        // The override has to be in place before the page is built from this scope, so that the
        // page gets this repository.
        scope->overrideWithValue<CatalogRepository>(catalogRepositoryProvider, repository);
        page = new SalesPage(*scope, clock, window.get());
        page->resize(window->size());
        page->show();
        window->show();
    }

    QString text(const char *name) const { return testing::textOf(page, QString::fromLatin1(name)); }
    // Waits for the text to arrive and gives false if it does not come in time, so it suits values
    // that depend on an answer from the Head.
    bool shows(const char *name, const QString &value)
    {
        return spinUntil([&] { return text(name) == value; });
    }
    // Throws when there is no call at that index, so wait for the call first.
    std::string sentDay(std::size_t index) const
    {
        return far.received("pos.salesReport").at(index).arguments["day"].get<std::string>();
    }
    void click(const char *name) { testing::clickOn(page, QString::fromLatin1(name)); }
    // Reads the model behind the list and not the painted rows. The role picks the part of the
    // row: the title by default, or the subtitle or trailing text.
    QStringList rows(const char *list, int role = Qt::DisplayRole) const
    {
        QStringList out;
        auto *model = page->findChild<QListView *>(QString::fromLatin1(list))->model();
        for (int row = 0; row < model->rowCount(); ++row)
            out.append(model->index(row, 0).data(role).toString());
        return out;
    }
};

void settle() { spinUntil([] { return false; }, std::chrono::milliseconds(100)); }

TEST(SalesReportView, NextAndTodayOnlyBeforeTodayAndPreviousWithoutLimit)
{
    Rig rig;
    ASSERT_TRUE(rig.shows("sales-total", "Rp5.000"));
    auto *next = rig.page->findChild<AppIconButton *>("sales-next");
    auto *today = rig.page->findChild<AppButton *>("sales-today");
    EXPECT_FALSE(next->isEnabled());
    EXPECT_FALSE(today->isEnabled());
    rig.click("sales-previous");
    EXPECT_TRUE(next->isEnabled());
    EXPECT_TRUE(today->isEnabled());
    // With the click before it this makes four steps back, from 5 to 1 March. The step forward
    // then gives 2 March.
    for (int i = 0; i < 3; ++i)
        rig.click("sales-previous");
    rig.click("sales-next");
    // Six calls: the first load, four steps back and one forward.
    ASSERT_TRUE(rig.far.waitFor("pos.salesReport", 6));
    EXPECT_EQ(rig.sentDay(0), "2026-03-05");
    EXPECT_EQ(rig.sentDay(4), "2026-03-01");
    EXPECT_EQ(rig.sentDay(5), "2026-03-02");
    rig.click("sales-today");
    ASSERT_TRUE(rig.far.waitFor("pos.salesReport", 7));
    EXPECT_EQ(rig.sentDay(6), "2026-03-05");
    EXPECT_FALSE(next->isEnabled());
}

TEST(SalesReportView, PastMidnightTheNextDayAndTodayOfferTheNewDate)
{
    // Made before the Rig, whose starting noon is local time, and destroyed after it.
    InZone jakarta("Asia/Jakarta");
    Rig rig;
    ASSERT_TRUE(rig.shows("sales-total", "Rp5.000"));
    auto *next = rig.page->findChild<AppIconButton *>("sales-next");
    auto *today = rig.page->findChild<AppButton *>("sales-today");
    const QString shown = rig.text("sales-day");
    // The clock goes to 23:59:00 and then to 23:59:30, still the same day. The further 31 seconds
    // bring it to 00:00:01 on 6 March, and the buttons must change without a click.
    rig.clock.set(QDateTime(kToday, QTime(23, 59)).toMSecsSinceEpoch());
    rig.clock.advance(std::chrono::seconds(30));
    EXPECT_FALSE(next->isEnabled());
    EXPECT_FALSE(today->isEnabled());
    rig.clock.advance(std::chrono::seconds(31));
    EXPECT_TRUE(next->isEnabled());
    EXPECT_TRUE(today->isEnabled());
    EXPECT_EQ(rig.text("sales-day"), shown) << "the day shown stays";
    rig.click("sales-today");
    ASSERT_TRUE(rig.far.waitFor("pos.salesReport", 2));
    EXPECT_EQ(rig.sentDay(1), "2026-03-06");
    // The page now shows the new date, so there is again no later day to offer.
    EXPECT_FALSE(next->isEnabled());
    EXPECT_FALSE(today->isEnabled());
    // And again a day later, for a page left open.
    rig.clock.advance(std::chrono::hours(24));
    EXPECT_TRUE(today->isEnabled());
}

TEST(SalesReportView, StepsAcrossTheSpringChangeByOneCalendarDay)
{
    InZone berlin("Europe/Berlin");
    // In Berlin 29 March 2026 has 23 hours. Going back 24 hours from midnight on the 30th would
    // land at 23:00 on the 28th and skip the 29th, so the steps must count calendar days.
    Rig rig(report(5000), QDate(2026, 3, 30));
    rig.click("sales-previous");
    rig.click("sales-previous");
    ASSERT_TRUE(rig.far.waitFor("pos.salesReport", 3));
    EXPECT_EQ(rig.sentDay(1), "2026-03-29");
    EXPECT_EQ(rig.sentDay(2), "2026-03-28");
}

TEST(SalesReportView, APosNoticeAndAnotherBranchLoadAgainKeepingTheDay)
{
    Rig rig;
    ASSERT_TRUE(rig.far.waitFor("pos.salesReport", 1));
    rig.click("sales-previous");
    ASSERT_TRUE(rig.far.waitFor("pos.salesReport", 2));
    // The notice alone causes the third call, with no click. Waiting for each call in turn keeps
    // the indexes certain.
    rig.far.notify({QStringLiteral("pos")});
    ASSERT_TRUE(rig.far.waitFor("pos.salesReport", 3));
    auto *select = rig.page->findChild<AppSelectBase *>("branch-select");
    select->open();
    // Options are numbered from 0, so this is the second branch, b2.
    testing::clickOn(select->sheet(), "option-1");
    ASSERT_TRUE(rig.far.waitFor("pos.salesReport", 4));
    const Json last = rig.far.received("pos.salesReport")[3].arguments;
    EXPECT_EQ(last["branchId"], "b2");
    // One step back from 5 March, kept through both the notice and the change of branch.
    EXPECT_EQ(last["day"], "2026-03-04");
}

TEST(SalesReportView, OnlyTheNewestRequestIsShownAndOldContentStaysMeanwhile)
{
    Rig rig;
    ASSERT_TRUE(rig.shows("sales-total", "Rp5.000"));
    rig.far.hold("pos.salesReport");
    rig.click("sales-previous");
    rig.click("sales-previous");
    ASSERT_TRUE(spinUntil([&] { return rig.far.heldCount("pos.salesReport") == 2; }));
    // With both answers still held, the old total stays on the page and is not blanked.
    EXPECT_EQ(rig.text("sales-total"), "Rp5.000");
    rig.far.releaseWith("pos.salesReport", 1, report(300));
    ASSERT_TRUE(rig.shows("sales-total", "Rp300"));
    // The answer for the first click comes last and must not replace the 300 already shown.
    rig.far.releaseWith("pos.salesReport", 0, report(200));
    settle();
    EXPECT_EQ(rig.text("sales-total"), "Rp300");
    rig.far.stopHolding("pos.salesReport");
    rig.far.refuse("pos.salesReport", "forbidden", "No");
    rig.click("sales-previous");
    EXPECT_TRUE(rig.shows("sales-failure", "CallFailed(forbidden): No"));
}

TEST(SalesReportView, CardShowsMethodsWithZeroForMissingAndFiveBestSellers)
{
    Json top = Json::array();
    // Eight products with quantities rising from 1 to 8. The page must keep the first five in the
    // order given; sorting by quantity would put P8 on top.
    for (int i = 1; i <= 8; ++i)
        top.push_back(Json{{"name", "P" + std::to_string(i)}, {"qty", i}});
    Rig rig(report(5000, nullptr, top, 1));
    ASSERT_TRUE(rig.shows("sales-total", "Rp5.000"));
    EXPECT_EQ(rig.text("sales-count"), "1 transaksi");
    // The answer has no "card", which still shows as Rp0.
    EXPECT_EQ(rig.text("sales-methods"), "Tunai Rp5.000   Kartu Rp0   QRIS Rp1.000");
    EXPECT_EQ(rig.rows("sales-best"), (QStringList{"P1", "P2", "P3", "P4", "P5"}));
    EXPECT_EQ(rig.rows("sales-best", RowListModel::TrailingRole).first(), "1 terjual");
}

TEST(SalesReportView, EmptySalesShowTheNoSalesTextWhateverTheCountSays)
{
    // The count says 3 and there is a best seller, but the list of sales is empty. The list
    // decides: the text for no sales appears and the best sellers are hidden.
    Rig rig(report(0, Json::array(), Json::array({Json{{"name", "P"}, {"qty", 1}}}), 3));
    ASSERT_TRUE(rig.shows("sales-count", "3 transaksi"));
    EXPECT_TRUE(testing::shows(rig.page, "sales-none"));
    EXPECT_EQ(rig.text("sales-none"), "Belum ada penjualan pada hari ini.");
    EXPECT_FALSE(testing::shows(rig.page, "sales-best"));
}

TEST(SalesReportView, SaleTimesShowInTheLocalZone)
{
    InZone jakarta("Asia/Jakarta");
    Rig rig;
    ASSERT_TRUE(rig.shows("sales-total", "Rp5.000"));
    EXPECT_EQ(rig.rows("sales-list"), QStringList{"S-1"});
    // The sale is at 01:30 UTC, which is 08:30 in Jakarta at UTC+7.
    EXPECT_EQ(rig.rows("sales-list", RowListModel::SubtitleRole), QStringList{"08:30 · Sari · cash"});
    EXPECT_EQ(rig.rows("sales-list", RowListModel::TrailingRole), QStringList{"Rp5.000"});
}

class SalesPageTexts : public testing::InBothLanguages {};

TEST_P(SalesPageTexts, NoBranchShowsItsTextAndAsksNothing)
{
    // With no branch there is nothing to ask a report for, so the wait below must end with no call
    // received.
    Rig rig(report(5000), kToday, Json::array());
    EXPECT_EQ(rig.text("no-branches"), say("Belum ada cabang.", "No branches yet."));
    EXPECT_EQ(rig.text("sales-title"), say("Penjualan", "Sales"));
    settle();
    EXPECT_TRUE(rig.far.received("pos.salesReport").empty());
}

KUVRA_BOTH_LANGUAGES(SalesPageTexts);

} // namespace
} // namespace kuvra
