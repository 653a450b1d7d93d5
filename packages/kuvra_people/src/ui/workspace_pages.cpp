/*
 * Turns what is known about the device, the Head and the configuration into the shell's list of
 * pages, and holds the rules around that list as functions of their arguments: how many tabs show,
 * what a notification tap selects, which update banner appears. tapAction looks up the ids that
 * buildShellPages gives out, among them "approval" and "backOffice", so an id has to change in
 * both places. Page widgets are made later, when a ShellPage's factory runs. Sum adds up the
 * badges of the pages that have no tab of their own.
 */
#include "workspace_pages.h"

#include "kuvra_people/phone_approvals/phone_approval_backend.h"
#include "kuvra_people/ui/browser_code_page.h"
#include "kuvra_people/ui/phone_page.h"
#include "kuvra_people/ui/section_scope.h"
#include "kuvra_people/ui/terms_gate.h"
#include "kuvra_people/ui/welcome_page.h"

#include "approval_strings.h"
#include "approvals/approval_backend.h"
#include "approvals/approval_page.h"
#include "core/providers/provider_container.h"
#include "kuvra_strings.h"

namespace kuvra {
namespace {

// Icons of the shell's own pages, code points of the icon font.
constexpr char16_t approvalIcon = 0xE862;  // assignment turned in
constexpr char16_t backOfficeIcon = 0xE7EE; // domain
constexpr char16_t phoneIcon = 0xE32C;      // smartphone

KuvraPages defaultPages()
{
    KuvraPages pages;
    pages.welcome = [] { return new WelcomePage; };
    pages.termsGate = [](const TermsToAccept &terms) -> QWidget * { return new KuvraTermsGate(terms); };
    pages.phone = [](const ShellState &phone, std::shared_ptr<ShellLink> link) -> QWidget * {
        return new PhonePage(phone, std::move(link));
    };
    pages.browserInvite = [](std::shared_ptr<ShellLink> link) -> QWidget * {
        return new BrowserInvitePage(std::move(link));
    };
    pages.approval = [](std::shared_ptr<PhoneApprovalBackend> backend) -> QWidget * {
        // ApprovalPage takes no arguments, so the backend reaches it through the provider
        // overridden in this scope; the capture shares ownership of the backend for as long as the
        // lambda exists.
        return new SectionScope(
            [backend](ProviderContainer &scope) {
                scope.overrideWithValue<approvals::ApprovalBackend>(approvals::approvalBackendProvider, backend);
            },
            [](ProviderContainer &) { return new approvals::ApprovalPage; });
    };
    pages.backOffice = [](std::shared_ptr<ShellLink> link, std::shared_ptr<PhoneApprovalBackend> backend,
                          ConsoleTargetValue *target) -> QWidget * {
        return new BackOfficePage(std::move(link), std::move(backend), target);
    };
    return pages;
}

} // namespace

const Provider<KuvraPages> kuvraPagesProvider("kuvraPagesProvider", [](ProviderContainer &) {
    return std::make_shared<KuvraPages>(defaultPages());
});

// The factories hold copies of the link, the certificate and the other inputs, so they may run
// after the arguments are gone. target is copied as a bare pointer and must still exist when the
// back-office page is made.
std::vector<ShellPage> buildShellPages(const ShellInputs &inputs, const KuvraConfig &config, const KuvraPages &pages,
                                       std::shared_ptr<PhoneApprovalBackend> approvals, ConsoleTargetValue *target)
{
    const auto &texts = kuvraStrings().current().shell;
    const DeviceEnrolment &enrolment = inputs.phone.enrolment();
    const DeviceCertificate &certificate = enrolment.certificate();
    const auto link = inputs.link;
    // Binds a factory to copies of its arguments. An unset factory gives an empty widget, because
    // calling an empty std::function throws.
    const auto make = [](const auto &factory, auto... arguments) -> std::function<QWidget *()> {
        if (!factory)
            return [] { return new QWidget; };
        return [factory, arguments...] { return factory(arguments...); };
    };

    std::vector<ShellPage> built;
    const ShellPage approval{
        .badge = {},
        .icon = approvalIcon,
        .id = QStringLiteral("approval"),
        .label = approvals::approvalStrings().title,
        .page = make(pages.approval, approvals),
    };
    const bool approvalFirst = enrolment.approval().has_value();
    if (approvalFirst)
        built.push_back(approval);
    if (inputs.backOffice) {
        built.push_back(ShellPage{
            .badge = {},
            .icon = backOfficeIcon,
            .id = QStringLiteral("backOffice"),
            .label = texts.backOffice,
            .page = make(pages.backOffice, link, approvals, target),
        });
    }
    for (const KuvraSection &section : config.sections) {
        // A section without a visibleTo rule is hidden, not shown to everyone.
        if (!section.visibleTo || !section.visibleTo(certificate))
            continue;
        if (section.service && inputs.serves && !inputs.serves->contains(*section.service))
            continue;
        // The badge is made here, with the list, while section.page waits until the page itself is
        // wanted.
        built.push_back(ShellPage{
            .badge = section.badge ? section.badge(link) : KuvraSection::Badge{},
            .icon = section.icon,
            .id = section.id,
            .label = section.label,
            .page = [page = section.page, link, certificate] { return page(link, certificate); },
        });
    }
    // The opposite of the test above, so the approval page is added once, either first or here.
    if (!approvalFirst)
        built.push_back(approval);
    built.push_back(ShellPage{
        .badge = {},
        .icon = phoneIcon,
        .id = QStringLiteral("phone"),
        .label = texts.phone,
        .page = make(pages.phone, inputs.phone, link),
    });
    return built;
}

// 5 pages give 5 tabs; 6 or more give 4 + 1 = 5, the last being "More".
int tabCount(int pageCount) { return hasMore(pageCount) ? moreIndex + 1 : pageCount; }

bool hasMore(int pageCount) { return pageCount >= moreThreshold; }

// With 3 pages a selected 4 becomes 2. With no pages last is -1, and std::max keeps the upper
// bound from falling below the lower one, which std::clamp does not allow; the result is then 0.
int clampSelected(int selected, int pageCount)
{
    const int last = tabCount(pageCount) - 1;
    return std::clamp(selected, 0, std::max(last, 0));
}

TapAction tapAction(const std::optional<QString> &payload, const QStringList &pageIds, bool hasBackOffice,
                    const std::optional<ConsoleTarget> &previous)
{
    TapAction action;
    if (!payload)
        return action;
    if (*payload == QLatin1String("browser.invite")) {
        action.kind = TapAction::Kind::invite;
        return action;
    }
    QString wanted;
    if (payload->startsWith(QLatin1String("/head/"))) {
        if (hasBackOffice) {
            // The number goes up with each tap, so a second tap on the same path gives a target
            // that differs from the first: after n = 1 comes n = 2. Without a previous target it
            // starts at 1.
            action.target = ConsoleTarget{.n = (previous ? previous->n : 0) + 1, .path = *payload};
            wanted = QStringLiteral("backOffice");
        } else if (payload->startsWith(QLatin1String("/head/requests"))) {
            // Without the back office, a path under /head/requests still has a place to go; other
            // console paths leave wanted empty and the tap does nothing.
            wanted = QStringLiteral("approval");
        }
    } else {
        wanted = *payload;
    }
    const int entry = wanted.isEmpty() ? -1 : static_cast<int>(pageIds.indexOf(wanted));
    if (entry < 0)
        return action;
    // With 6 pages, entry 3 is a tab, while entry 4 selects "More" and opens page 4 over it. With
    // 5 pages, entry 4 is a tab of its own.
    if (!hasMore(static_cast<int>(pageIds.size())) || entry < moreIndex) {
        action.kind = TapAction::Kind::select;
        action.tab = entry;
    } else {
        action.kind = TapAction::Kind::selectAndOpen;
        action.tab = moreIndex;
        action.entry = entry;
    }
    return action;
}

// A version that is too old comes first and ignores dismissed. Dismissing holds for one version:
// after 1.2 is dismissed, 1.3 shows again.
std::optional<UpdateBanner> updateBanner(const std::optional<QString> &oldest, const std::optional<QString> &latest,
                                         const std::optional<QString> &dismissed)
{
    if (oldest)
        return UpdateBanner{UpdateBanner::Kind::tooOld, *oldest, false};
    if (latest && latest != dismissed)
        return UpdateBanner{UpdateBanner::Kind::newer, *latest, true};
    return std::nullopt;
}

QString bannerText(const UpdateBanner &banner)
{
    const auto &texts = kuvraStrings().current().shell;
    return banner.kind == UpdateBanner::Kind::tooOld ? texts.tooOld.arg(banner.version)
                                                     : texts.newer.arg(banner.version);
}

// The pointers in counts must not be null, as they are used unchecked. The closing recount gives
// the right value before any count has changed.
Sum::Sum(QList<KuvraSection::Badge> counts, QObject *parent)
    : ValueNotifier<std::optional<int>>(0, parent), counts_(std::move(counts))
{
    for (const auto &count : counts_)
        connect(count.get(), &ChangeNotifier::changed, this, &Sum::recount);
    recount();
}

// Adds everything up afresh: 3, absent and 2 give 5.
void Sum::recount()
{
    int total = 0;
    for (const auto &count : counts_)
        total += count->value().value_or(0);
    setValue(total);
}

KuvraSection::Badge moreBadge(const std::vector<ShellPage> &pages)
{
    QList<KuvraSection::Badge> behind;
    for (std::size_t i = moreIndex; i < pages.size(); ++i) {
        if (pages[i].badge)
            behind.append(pages[i].badge);
    }
    return std::make_shared<Sum>(std::move(behind));
}

} // namespace kuvra
