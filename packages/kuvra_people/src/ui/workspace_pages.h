#pragma once

#include "kuvra_people/kuvra_config.h"
#include "kuvra_people/ui/back_office_page.h"

#include "core/providers/change_notifier.h"
#include "core/providers/provider.h"
#include "head_link/device_state.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace kuvra {

class PhoneApprovalBackend;
class ShellLink;
struct TermsToAccept;

// The screens of person mode that the shell places but does not make: the welcome and terms
// pages, the phone page, the invitation page and the approval and back-office pages. Production
// keeps the defaults; tests give small pages of their own.
struct KuvraPages {
    std::function<QWidget *()> welcome;
    std::function<QWidget *(const TermsToAccept &terms)> termsGate;
    std::function<QWidget *(const ShellState &phone, std::shared_ptr<ShellLink> link)> phone;
    std::function<QWidget *(std::shared_ptr<ShellLink> link)> browserInvite;
    // Built inside a scope whose approvalBackendProvider is backend.
    std::function<QWidget *(std::shared_ptr<PhoneApprovalBackend> backend)> approval;
    std::function<QWidget *(std::shared_ptr<ShellLink> link, std::shared_ptr<PhoneApprovalBackend> backend,
                            ConsoleTargetValue *target)>
        backOffice;
};
extern const Provider<KuvraPages> kuvraPagesProvider;

// One page of the shell: its tab's badge (none for no badge), icon, id and label, and how its
// page is made.
struct ShellPage {
    KuvraSection::Badge badge;
    char16_t icon = 0;
    QString id;
    QString label;
    std::function<QWidget *()> page;
};

// What the shell's pages are made from.
struct ShellInputs {
    ShellState phone;
    std::shared_ptr<ShellLink> link;
    bool backOffice = false;
    std::optional<QSet<QString>> serves;
};

// The shell's pages in order: the approval page first when the device holds an approval
// certificate, the back office when the Head offers it, the sections this device may see and the
// Head serves (a section without a service, or a Head whose services are not known, never hides
// one), the approval page here when it did not come first, the phone page last.
std::vector<ShellPage> buildShellPages(const ShellInputs &inputs, const KuvraConfig &config, const KuvraPages &pages,
                                       std::shared_ptr<PhoneApprovalBackend> approvals, ConsoleTargetValue *target);

// The tab rule: fewer than 6 pages are all tabs; from 6 on, the first 4 and "More".
inline constexpr int moreThreshold = 6;
inline constexpr int moreIndex = 4;
int tabCount(int pageCount);
bool hasMore(int pageCount);
// The selected index limited to the tabs on display.
int clampSelected(int selected, int pageCount);

// What a notification tap does.
struct TapAction {
    enum class Kind { nothing, invite, select, selectAndOpen };
    Kind kind = Kind::nothing;
    int tab = -1;   // the tab to select
    int entry = -1; // the page to open over the workspace (selectAndOpen)
    // A new console target for the back office, when the tap names a console page.
    std::optional<ConsoleTarget> target;
    bool operator==(const TapAction &) const = default;
};
TapAction tapAction(const std::optional<QString> &payload, const QStringList &pageIds, bool hasBackOffice,
                    const std::optional<ConsoleTarget> &previous);

// The update banner over the pages.
struct UpdateBanner {
    enum class Kind { tooOld, newer };
    Kind kind;
    QString version;
    bool closable;
    bool operator==(const UpdateBanner &) const = default;
};
std::optional<UpdateBanner> updateBanner(const std::optional<QString> &oldest, const std::optional<QString> &latest,
                                         const std::optional<QString> &dismissed);
QString bannerText(const UpdateBanner &banner);

// A count over other counts: the sum of their values, an absent value counting as 0, made again
// whenever one of them changes.
class Sum final : public ValueNotifier<std::optional<int>> {
public:
    explicit Sum(QList<KuvraSection::Badge> counts, QObject *parent = nullptr);

private:
    void recount();

    QList<KuvraSection::Badge> counts_;
};

// The badge of the "More" tab: a Sum of the badges behind it (0 when none of them has one).
KuvraSection::Badge moreBadge(const std::vector<ShellPage> &pages);

} // namespace kuvra
