/*
 * Pins down the rules that lay out the workspace: which pages a device gets and in what order, how
 * many of them become tabs, where a tapped payload leads, which update banner shows and what the
 * More badge adds up. The helpers build the inputs: stateOf makes an enrolled device, section and
 * workspace make the configuration, and pagesFor runs buildShellPages and keeps the ids for
 * comparison. The cases sit in tables whose names are printed on failure. The tests share the one
 * company, which they read but do not change.
 */
#include "kuvra_people/ui/workspace_pages.h"

#include "fixtures/test_company.h"
#include "head_link/software_sigilbox.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace kuvra {
namespace {

// Built on the first call and kept for the whole run, so that devices, certificates and the anchor
// used by different tests belong to the same company.
const testing::TestCompany &company()
{
    static const testing::TestCompany instance;
    return instance;
}

// The approval certificate is the owner's whatever device is passed, so approver fits
// company().owner alone; with false the enrolment carries no approval certificate.
ShellState stateOf(const testing::TestDevice &device, bool approver)
{
    std::optional<ApprovalCertificate> approval;
    if (approver)
        approval = company().ownerApprover.certificate;
    DeviceEnrolment enrolment(device.chain, company().anchor, company().secret, {QStringLiteral("127.0.0.1:7474")}, {},
                              approval);
    return ShellState(SoftwareKeyRef{device.key.privateScalar()}, std::make_shared<SoftwareSigilbox>(), enrolment);
}

// The id doubles as the label and as the text of the page. The page builder keeps the bare
// pointer, so id must outlive the configuration, as a string literal does. A null badge gives an
// empty builder; otherwise the builder hands out the same notifier each time, which lets a test
// change the count after the pages are built.
KuvraSection section(const char *id, KuvraSection::Rule rule, std::optional<QString> service,
                     KuvraSection::Badge badge = {})
{
    return KuvraSection{
        .id = QString::fromLatin1(id),
        .label = QString::fromLatin1(id),
        .icon = 0xE000,
        .visibleTo = std::move(rule),
        .page = [id](std::shared_ptr<ShellLink>, const DeviceCertificate &) -> QWidget * {
            return new QLabel(QString::fromLatin1(id));
        },
        .badge = badge ? KuvraSection::BadgeBuilder([badge](std::shared_ptr<ShellLink>) { return badge; })
                       : KuvraSection::BadgeBuilder(),
        .service = std::move(service),
    };
}

// The nine sections person mode starts with, in their order.
KuvraConfig workspace(KuvraSection::Badge unread = {})
{
    KuvraConfig config;
    // Tests rely on these positions: people is index 6 and me is index 7. Some services carry two
    // sections, pos for catalog and sales, people for people and me, while head names no service
    // and so survives an empty served set.
    config.sections = {
        section("attendance", everyone, QStringLiteral("attendance")),
        section("announcements", everyone, QStringLiteral("announcements"), unread),
        section("leave", everyone, QStringLiteral("leave")),
        section("expense", everyone, QStringLiteral("expense")),
        section("catalog", managesCompany, QStringLiteral("pos")),
        section("sales", managesCompany, QStringLiteral("pos")),
        section("people", managesCompany, QStringLiteral("people")),
        section("me", everyone, QStringLiteral("people")),
        section("head", managesCompany, std::nullopt),
    };
    return config;
}

// Holds each service named in workspace(), so that nothing is hidden for lack of one.
const QSet<QString> everyService{"attendance", "announcements", "leave", "expense", "pos", "people"};

QStringList idsOf(const std::vector<ShellPage> &pages)
{
    QStringList ids;
    for (const ShellPage &page : pages)
        ids.append(page.id);
    return ids;
}

// For serves, nullopt means the services are not known yet and hides nothing, whereas an empty set
// hides each section that names a service.
QStringList pagesFor(const ShellState &phone, bool backOffice, std::optional<QSet<QString>> serves,
                     const KuvraConfig &config = workspace())
{
    ShellInputs inputs{phone, nullptr, backOffice, std::move(serves)};
    return idsOf(buildShellPages(inputs, config, KuvraPages{}, nullptr, nullptr));
}

TEST(ShellPages, OrderFollowsTheApprovalCertificateTheBackOfficeTheSectionsAndTheServices)
{
    struct Case {
        const char *name;
        ShellState phone;
        bool backOffice;
        std::optional<QSet<QString>> serves;
        QStringList expected;
    };
    // With an approval certificate the approval page comes first; without one it follows the
    // sections, just before phone. The admin case shows the filtering: without pos, announcements
    // and expense the nine sections shrink to attendance, leave, people, me and head, then
    // approval and phone are added.
    const Case cases[] = {
        {"an owner with everything", stateOf(company().owner, true), true, everyService,
         {"approval", "backOffice", "attendance", "announcements", "leave", "expense", "catalog", "sales", "people",
          "me", "head", "phone"}},
        {"a staff device without approval certificate or back office", stateOf(company().staff, false), false,
         everyService, {"attendance", "announcements", "leave", "expense", "me", "approval", "phone"}},
        {"services not known yet hide nothing", stateOf(company().member, false), false, std::nullopt,
         {"attendance", "announcements", "leave", "expense", "me", "approval", "phone"}},
        {"a Head without pos, announcements or expense", stateOf(company().admin, false), false,
         QSet<QString>{"attendance", "leave", "people"},
         {"attendance", "leave", "people", "me", "head", "approval", "phone"}},
        {"a served set gaining pos shows catalog and sales", stateOf(company().owner, false), false,
         QSet<QString>{"attendance", "leave", "people", "pos"},
         {"attendance", "leave", "catalog", "sales", "people", "me", "head", "approval", "phone"}},
        {"an empty served set leaves what needs no service", stateOf(company().owner, false), false, QSet<QString>{},
         {"head", "approval", "phone"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pagesFor(c.phone, c.backOffice, c.serves), c.expected) << c.name;
}

TEST(ShellPages, TabsAreAllPagesBelowSixElseFourAndMoreWithTheSelectionClamped)
{
    struct Case {
        int pages;
        int tabs;
        bool more;
    };
    // The tabs counted include More itself: five pages fill five tabs, while six give four pages
    // plus More, again five.
    for (const Case c : {Case{1, 1, false}, Case{3, 3, false}, Case{5, 5, false}, Case{6, 5, true}, Case{7, 5, true},
                         Case{12, 5, true}}) {
        EXPECT_EQ(tabCount(c.pages), c.tabs) << c.pages;
        EXPECT_EQ(hasMore(c.pages), c.more) << c.pages;
    }
    // Index 4 is the fifth tab, which is More once there are six pages or more. With three pages
    // the last valid index is 2; with seven, a selection of 9 falls back to 4, and a negative one
    // becomes 0.
    EXPECT_EQ(clampSelected(4, 3), 2) << "More selected, then three pages: the third tab";
    EXPECT_EQ(clampSelected(4, 12), 4);
    EXPECT_EQ(clampSelected(9, 7), 4);
    EXPECT_EQ(clampSelected(-1, 5), 0);
}

TEST(ShellPages, TapsSelectTheirTabOrOpenOverTheWorkspaceBehindMore)
{
    // Twelve pages and the seven below both need More, so indexes 0 to 3 are tabs of their own and
    // the rest lie behind tab 4. The list of five needs no More, which makes its index 4 an
    // ordinary tab.
    const QStringList twelve{"approval", "backOffice", "attendance", "announcements", "leave", "expense",
                             "catalog",  "sales",      "people",     "me",            "head",  "phone"};
    const QStringList noBackOffice{"attendance", "announcements", "leave", "expense", "me", "approval", "phone"};
    const QStringList five{"attendance", "leave", "me", "approval", "phone"};
    using Kind = TapAction::Kind;
    struct Case {
        const char *name;
        std::optional<QString> payload;
        QStringList pages;
        bool backOffice;
        TapAction expected;
    };
    // An expected action reads as kind, tab, page to open and console target, with -1 where there
    // is no index. People is page 8 of twelve, so tab 4 is selected and page 8 opened over it; a
    // default action means the tap leads nowhere.
    const Case cases[] = {
        {"people behind More", QStringLiteral("people"), twelve, true, {Kind::selectAndOpen, 4, 8, {}}},
        {"the first section", QStringLiteral("approval"), twelve, true, {Kind::select, 0, -1, {}}},
        {"the fourth tab", QStringLiteral("announcements"), twelve, true, {Kind::select, 3, -1, {}}},
        {"few pages select any", QStringLiteral("phone"), five, false, {Kind::select, 4, -1, {}}},
        {"requests with the back office", QStringLiteral("/head/requests/7"), twelve, true,
         {Kind::select, 1, -1, ConsoleTarget{1, QStringLiteral("/head/requests/7")}}},
        {"requests without it go to approvals", QStringLiteral("/head/requests/7"), noBackOffice, false,
         {Kind::selectAndOpen, 4, 5, {}}},
        {"another console page without it", QStringLiteral("/head/stock"), noBackOffice, false, {}},
        {"an unknown id", QStringLiteral("payroll"), twelve, true, {}},
        {"a section not shown", QStringLiteral("catalog"), noBackOffice, false, {}},
        {"no payload", std::nullopt, twelve, true, {}},
        {"the invitation page", QStringLiteral("browser.invite"), five, false, {Kind::invite, -1, -1, {}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tapAction(c.payload, c.pages, c.backOffice, std::nullopt), c.expected) << c.name;

    // Tapping the same path twice must still give two distinct targets, so the number counts on
    // from the previous target: 1 with none before, then 2.
    const TapAction first = tapAction(QStringLiteral("/head/x"), twelve, true, std::nullopt);
    const TapAction second = tapAction(QStringLiteral("/head/x"), twelve, true, first.target);
    ASSERT_TRUE(second.target.has_value());
    EXPECT_EQ(first.target->n, 1);
    EXPECT_EQ(second.target->n, 2);
    EXPECT_EQ(second.target->path, "/head/x");
}

TEST(ShellPages, TheOldVersionBannerWinsAndCannotBeClosedTheNewerOneStaysClosedPerVersion)
{
    using Kind = UpdateBanner::Kind;
    const std::optional<QString> none;
    // The arguments are the version for the too-old banner, the newer version on offer and the
    // version whose banner was closed. With the first two both set, the too-old banner wins, and
    // its last field, false, says it cannot be closed.
    EXPECT_EQ(updateBanner(QStringLiteral("2.1.0"), QStringLiteral("2.4.0"), none),
              (UpdateBanner{Kind::tooOld, "2.1.0", false}));
    EXPECT_EQ(updateBanner(none, QStringLiteral("2.3.0"), none), (UpdateBanner{Kind::newer, "2.3.0", true}));
    EXPECT_EQ(updateBanner(none, QStringLiteral("2.3.0"), QStringLiteral("2.3.0")), std::nullopt);
    // Closing the banner for 2.3.0 silences that version alone, so 2.4.0 shows again.
    EXPECT_EQ(updateBanner(none, QStringLiteral("2.4.0"), QStringLiteral("2.3.0")),
              (UpdateBanner{Kind::newer, "2.4.0", true}));
    EXPECT_EQ(updateBanner(none, none, none), std::nullopt);
}

TEST(ShellPages, TheMoreBadgeSumsOnlyThePagesBehindIt)
{
    // The test keeps these notifiers so that it can change the counts after the sum is made;
    // nullopt stands for no count.
    auto unread = std::make_shared<ValueNotifier<std::optional<int>>>(3);
    auto people = std::make_shared<ValueNotifier<std::optional<int>>>(4);
    auto me = std::make_shared<ValueNotifier<std::optional<int>>>(std::nullopt);
    KuvraConfig config = workspace(unread);
    // Replaces the empty badge builders of people and me. This has to happen before
    // buildShellPages, which takes the configuration as its input.
    config.sections[6].badge = [people](std::shared_ptr<ShellLink>) { return people; };
    config.sections[7].badge = [me](std::shared_ptr<ShellLink>) { return me; };
    const ShellInputs owner{stateOf(company().owner, true), nullptr, true, everyService};
    const std::vector<ShellPage> pages = buildShellPages(owner, config, KuvraPages{}, nullptr, nullptr);
    // The owner's tabs are pages 0 to 3, so announcements is the last one outside More. If the
    // order changed, the sums below would no longer test what they claim, hence the assertion that
    // stops here.
    ASSERT_EQ(pages[3].id, "announcements") << "a visible tab, so not counted";

    auto sum = moreBadge(pages);
    // People gives 4 and me has no count, which adds nothing. The same notifier then follows the
    // changes: 4 + 2 is 6, and 2 is left when people loses its count.
    EXPECT_EQ(sum->value(), std::optional<int>(4));
    me->setValue(2);
    EXPECT_EQ(sum->value(), std::optional<int>(6));
    people->setValue(std::nullopt);
    EXPECT_EQ(sum->value(), std::optional<int>(2));
    // A large count on a visible tab leaves the sum at 2.
    unread->setValue(50);
    EXPECT_EQ(sum->value(), std::optional<int>(2));
}

} // namespace
} // namespace kuvra
