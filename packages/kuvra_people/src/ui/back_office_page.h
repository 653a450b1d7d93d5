#pragma once

#include "kuvra_people/phone_approvals/phone_approval_backend.h"
#include "kuvra_people/shell/shell_proxy.h"
#include "kuvra_people/shell/signing_bridge.h"
#include "kuvra_people/ui/back_office_web.h"

#include "core/providers/change_notifier.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;

namespace kuvra {

// A console page a notification asks for; n grows on every tap, so the same path twice is a change.
struct ConsoleTarget {
    std::int64_t n = 0;
    QString path;
    bool operator==(const ConsoleTarget &) const = default;
};
using ConsoleTargetValue = ValueNotifier<std::optional<ConsoleTarget>>;

// The Head's web console in a web view, through a loopback proxy of its own and with a signing
// bridge for the approval decisions the console asks for.
class BackOfficePage final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::function<std::unique_ptr<BackOfficeWeb>()> web = webEngineBackOffice;
        ShellProxy::Options proxy = {};
        Clock *clock = &Clock::system();
    };

    BackOfficePage(std::shared_ptr<ShellLink> link, std::shared_ptr<PhoneApprovalBackend> backend,
                   ConsoleTargetValue *target, Options options, QWidget *parent = nullptr);
    BackOfficePage(std::shared_ptr<ShellLink> link, std::shared_ptr<PhoneApprovalBackend> backend,
                   ConsoleTargetValue *target, QWidget *parent = nullptr);
    ~BackOfficePage() override;

    // The back action: goes back in the web view while it can; false when the page may be left.
    bool handleBack();

    enum class State { loading, showing, failed };
    State state() const;
    ShellProxy *proxy() const { return proxy_.get(); }
    BackOfficeWeb *web() const { return web_.get(); }

private:
    QCoro::Task<void> start();
    void retry();
    void follow();
    void updateBack();
    void load(const QString &path);
    QString wanted() const;
    QCoro::Task<std::optional<approvals::DecisionResult>> confirm(const approvals::PendingDecision &pending,
                                                                   const BridgeAsk &ask);
    void present(State state);

    std::shared_ptr<ShellLink> link_;
    std::shared_ptr<PhoneApprovalBackend> backend_;
    QPointer<ConsoleTargetValue> target_;
    Options options_;
    std::shared_ptr<ShellProxy> proxy_;
    std::unique_ptr<BackOfficeWeb> web_;
    QWidget *controller_ = nullptr;
    std::shared_ptr<SigningBridge> bridge_;
    bool failed_ = false;
    bool canGoBack_ = false;
    bool starting_ = false;
    QStackedLayout *stack_;
    QWidget *loading_;
    QWidget *failure_;
};

} // namespace kuvra
