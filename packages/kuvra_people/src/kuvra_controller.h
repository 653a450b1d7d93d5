#pragma once

#include "kuvra_config.h"
#include "link_for.h"
#include "notices.h"

#include "core/providers/async_value.h"
#include "core/providers/change_notifier.h"
#include "core/providers/provider.h"
#include "head_link/device_state.h"
#include "head_link/head_vault.h"
#include "head_link/prepared_owner.h"
#include "head_link/shell_link.h"
#include "sync/approval_certificate.h"
#include "sync/shared_result.h"
#include "terms/terms_document.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

namespace kuvra {

// The terms have not been checked since the last connection or enrolment.
struct TermsUnknown {
    bool operator==(const TermsUnknown &) const = default;
};
// Nothing is left to accept.
struct TermsCleared {
    bool operator==(const TermsCleared &) const = default;
};
// Documents the person has to accept, in the Head's order, and the company's terms of service
// offered for reading when the person is not asked to accept them.
struct TermsToAccept {
    QList<TermsDocument> documents;
    std::optional<TermsDocument> companyDocument;
    bool operator==(const TermsToAccept &) const = default;
};
using TermsDue = std::variant<TermsUnknown, TermsCleared, TermsToAccept>;

// No enrolment is stored on this computer.
struct NotEnrolled {
    bool operator==(const NotEnrolled &) const = default;
};
// This computer is enrolled; what is known of its Head.
struct Enrolled {
    ShellState phone;
    std::shared_ptr<ShellLink> link;
    // Present only when newer than this app.
    std::optional<QString> oldest;
    std::optional<QString> latest;
    bool backOffice = false;
    // None while not known.
    std::optional<QSet<QString>> serves;
    TermsDue terms;
};
using KuvraPhase = std::variant<NotEnrolled, Enrolled>;

// Vault keys of the workspace's remembered Head information.
inline const QString backOfficeKey = QStringLiteral("kuvra.backOffice");
inline const QString servesKey = QStringLiteral("kuvra.serves");
inline const QString termsKey = QStringLiteral("kuvra.terms");

// What the controller is built with besides the configuration and the vault. Production keeps
// the defaults; tests give their clock and trust their relay's certificate.
struct KuvraControllerOptions {
    LinkForOptions link;
};

// The state machine of person mode: whether this computer is enrolled, its stored state in the
// vault, the one link to the Head every screen shares, and what the Head says about itself and
// about the terms still to accept. Its phase is loading until the stored state is read.
class KuvraController : public ChangeNotifier {
public:
    KuvraController(std::shared_ptr<KuvraConfig> config, std::shared_ptr<HeadVault> vault,
                    KuvraControllerOptions options = {});
    // Disposes the notice watcher and closes the link, neither awaited.
    ~KuvraController() override;

    const AsyncValue<KuvraPhase> &state() const { return state_; }

    // Enrols from an enrolment code; an owner code uses the prepared owner keys when there are
    // some. Completes once the new phase is out; nothing is stored when it fails.
    QCoro::Task<void> enrol(QString code);
    // Joins with a short code through the relay. StateError without a relay; a staff code turns
    // this computer into a till when that is offered; FormatError "A code for a <role>" else.
    QCoro::Task<void> joinWithShortCode(QString code);
    // Leaves the company. The push unregistration, clearing the backup copy and deleting the
    // approval key never fail it; the vault and the link do.
    QCoro::Task<void> leave();
    QCoro::Task<void> keepApproval(ApprovalCertificate certificate);
    // The owner keys made before enrolment; the same ones until an owner enrolment uses them.
    QCoro::Task<PreparedOwner> prepareOwner();
    // Accepts every document due, in the language the person read them in, then checks again.
    QCoro::Task<void> acceptTerms(TermsLanguage language);

    // What the Head says is due, read over link.
    static QCoro::Task<TermsDue> termsDue(std::shared_ptr<ShellLink> link);
    // True for two clearances, or two lists of the same documents and versions.
    static bool same(const TermsDue &a, const TermsDue &b);
    // "kind:version ... +companyVersion", or "+null" without a company document.
    static QString versions(const TermsToAccept &terms);

private:
    QCoro::Task<KuvraPhase> build();
    Enrolled connect(ShellState state);
    Enrolled enrolled(const std::shared_ptr<ShellLink> &link) const;
    void emitPhase(KuvraPhase phase);

    QCoro::Task<void> followConnection(std::shared_ptr<ShellLink> link);
    QCoro::Task<void> followChanges(std::shared_ptr<ShellLink> link);
    QCoro::Task<void> readInfoOnce(std::shared_ptr<ShellLink> link);
    QCoro::Task<void> readInfoThenBackup(std::shared_ptr<ShellLink> link);
    QCoro::Task<void> keepBackup(std::shared_ptr<ShellLink> link);
    void watchNotices(const std::shared_ptr<ShellLink> &link);
    QCoro::Task<void> checkTerms(std::shared_ptr<ShellLink> link);
    QCoro::Task<void> settle(std::shared_ptr<ShellLink> link, TermsDue due);

    QCoro::Task<std::optional<PreparedOwner>> prepared();
    QCoro::Task<PreparedOwner> makePrepared();
    QCoro::Task<void> keep(ShellState state);
    QCoro::Task<void> save(ShellState state);
    void disposeWatcher();

    std::shared_ptr<KuvraConfig> config_;
    std::shared_ptr<HeadVault> vault_;
    KuvraControllerOptions options_;
    AsyncValue<KuvraPhase> state_ = AsyncValue<KuvraPhase>::loading();

    std::optional<ShellState> phone_;
    std::shared_ptr<ShellLink> link_;
    // Counts the links made, so that a late callback of a replaced link changes nothing.
    std::uint64_t linkGeneration_ = 0;
    std::unique_ptr<NoticeWatcher> watcher_;
    bool backOffice_ = false;
    TermsDue terms_ = TermsUnknown{};
    std::optional<QSet<QString>> serves_;
    std::optional<QString> oldest_;
    std::optional<QString> latest_;
    std::optional<SharedResult<PreparedOwner>> preparing_;
};

// Overridden by tests; production keeps the defaults.
extern const Provider<KuvraControllerOptions> kuvraControllerOptionsProvider;
// The controller of person mode, built on first read from the configuration and the vault.
// Invalidating it disposes the controller and builds a new one.
extern const Provider<KuvraController> kuvraControllerProvider;

} // namespace kuvra
