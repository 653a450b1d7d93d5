/*
 * Opens the Head's console in an embedded web view and connects it to the signing bridge. Opening
 * starts or reuses the local proxy, gives the web view the proxy's secret cookie, installs the
 * bridge and navigation rules, and only then loads a page. A stack shows a loading, failure or web
 * widget according to how far this got, and a retry runs the same opening again. Callbacks given
 * to the web view and bridge hold guarded or weak pointers, because they can fire while the page
 * is being closed.
 */
#include "back_office_page.h"

#include "kuvra_strings.h"

#include "approvals/decision_sheet.h"
#include "sync/detach.h"
#include "theme/material/app_theme.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"

#include <QDebug>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kuvra {
namespace {

const QString consoleHome = QStringLiteral("/head/");

// Equal stretches above and below keep the text, and the button if there is one, in the vertical
// middle.
QWidget *centred(QWidget *parent, const QString &text, const char *name, AppButton *button = nullptr)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addStretch(1);
    auto *label = new StyledText(text, [](const AppTheme &theme) { return theme.textTheme.bodyMedium; }, box);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(label);
    if (button) {
        layout->addSpacing(16);
        layout->addWidget(button, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    return box;
}

} // namespace

BackOfficePage::BackOfficePage(std::shared_ptr<ShellLink> link, std::shared_ptr<PhoneApprovalBackend> backend,
                               ConsoleTargetValue *target, QWidget *parent)
    : BackOfficePage(std::move(link), std::move(backend), target, Options{}, parent)
{
}

BackOfficePage::BackOfficePage(std::shared_ptr<ShellLink> link, std::shared_ptr<PhoneApprovalBackend> backend,
                               ConsoleTargetValue *target, Options options, QWidget *parent)
    : QWidget(parent), link_(std::move(link)), backend_(std::move(backend)), target_(target),
      options_(std::move(options)), stack_(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("backOfficePage"));
    const auto &texts = kuvraStrings().current().backOffice;
    // A button without text in its loading state serves as the spinner.
    auto *spinner = new AppButton(QString(), {}, AppButtonVariant::ghost);
    spinner->setLoading(true);
    loading_ = centred(this, texts.opening, "backOfficeOpening", spinner);
    auto *retryButton = new AppButton(texts.retry, [this] { retry(); });
    retryButton->setObjectName(QStringLiteral("backOfficeRetry"));
    failure_ = centred(this, texts.cannotOpen, "backOfficeFailed", retryButton);
    stack_->addWidget(loading_);
    stack_->addWidget(failure_);
    if (target_)
        connect(target_, &ChangeNotifier::changed, this, &BackOfficePage::follow);
    // Comes after the stack is filled, because a failed start switches to the failure widget.
    detach(start(), "back office");
}

BackOfficePage::~BackOfficePage()
{
    if (target_)
        disconnect(target_, nullptr, this, nullptr);
    if (proxy_) {
        std::shared_ptr<ShellProxy> proxy = proxy_;
        // The proxy is passed as a parameter, which is copied into the coroutine's frame. A
        // capture would die with the temporary lambda while close is still running.
        detach([](std::shared_ptr<ShellProxy> p) -> QCoro::Task<void> { co_await p->close(); }(proxy), "back office");
    }
    // The bridge goes first, as its callbacks use the web view. The controller widget leaves the
    // stack before the web view that created it is destroyed.
    bridge_.reset();
    if (controller_)
        stack_->removeWidget(controller_);
    web_.reset();
}

BackOfficePage::State BackOfficePage::state() const
{
    // Failure wins over the rest. controller_ is set only when opening has succeeded, so its
    // presence is what marks the page as showing.
    if (failed_)
        return State::failed;
    return controller_ ? State::showing : State::loading;
}

QString BackOfficePage::wanted() const
{
    if (target_ && target_->value())
        return target_->value()->path;
    return consoleHome;
}

void BackOfficePage::load(const QString &path)
{
    if (!proxy_ || !web_)
        return;
    // The proxy throws for a path that is not a console page; such a target is ignored and the
    // view stays where it is.
    try {
        web_->load(proxy_->page(path));
    } catch (const ArgumentError &) {
    }
}

void BackOfficePage::follow()
{
    // A target that changes during opening needs no action here, because start reads the wanted
    // path itself just before loading.
    if (proxy_ && controller_)
        load(wanted());
}

void BackOfficePage::updateBack()
{
    if (!web_)
        return;
    // The answer is cached on navigation events, and handleBack relies on that cached value.
    const bool can = web_->canGoBack();
    if (can != canGoBack_)
        canGoBack_ = can;
}

// True means the back gesture was used up inside the web view; false leaves it to the caller, for
// instance while the page is still loading.
bool BackOfficePage::handleBack()
{
    if (controller_ && web_ && canGoBack_) {
        web_->goBack();
        return true;
    }
    return false;
}

void BackOfficePage::retry()
{
    // Cleared before start so that state reports loading again. A proxy that was already running
    // is reused with its secret, while the web view is made anew.
    failed_ = false;
    present(State::loading);
    detach(start(), "back office");
}

// Only switches the visible widget and leaves failed_ and controller_ to the callers. Showing
// without a controller falls back to the loading widget.
void BackOfficePage::present(State state)
{
    if (state == State::failed)
        stack_->setCurrentWidget(failure_);
    else if (state == State::showing && controller_)
        stack_->setCurrentWidget(controller_);
    else
        stack_->setCurrentWidget(loading_);
}

QCoro::Task<std::optional<approvals::DecisionResult>> BackOfficePage::confirm(
    const approvals::PendingDecision &pending, const BridgeAsk &ask)
{
    // Both arguments are references used by a coroutine, so the caller must keep them alive until
    // it ends. A hidden page opens no sheet and yields no result, which the bridge reports as
    // cancelled.
    QPointer<BackOfficePage> self(this);
    if (!isVisible())
        co_return std::nullopt;
    auto sheet = approvals::showDecisionSheet(this, pending, ask.action, ask.comments);
    std::optional<approvals::DecisionResult> result = co_await sheet;
    // If the page went away while the sheet was open, the choice is dropped and nothing gets
    // signed.
    if (!self)
        co_return std::nullopt;
    co_return result;
}

QCoro::Task<void> BackOfficePage::start()
{
    // Prevents two openings from running at once, which could each start a proxy and replace the
    // other's web view.
    if (starting_)
        co_return;
    starting_ = true;
    QPointer<BackOfficePage> self(this);
    std::shared_ptr<ShellProxy> proxy;
    try {
        proxy = proxy_;
        if (!proxy) {
            // The change source captures the link and not the page, so it stays valid for as long
            // as the proxy uses it.
            auto starting = ShellProxy::start(ShellProxy::carrierOver(link_),
                                              [link = link_] { return link->changes().listen(); },
                                              kuvraStrings().current().backOffice.retry, options_.proxy);
            proxy = co_await starting;
        }
        // The page vanished before it could store the proxy, so its destructor could not close it
        // and that has to happen here.
        if (!self) {
            auto closing = proxy->close();
            co_await closing;
            co_return;
        }
        proxy_ = proxy;
        web_ = options_.web();
        // The cookie must be in place before the first load, since the proxy refuses requests
        // without it.
        auto cookie = web_->setCookie(QStringLiteral("kuvra_shell"), proxy->secret(), QStringLiteral("127.0.0.1"),
                                      QStringLiteral("/"));
        co_await cookie;
        // Needs no closing of its own: proxy_ was stored before this wait, so the destructor has
        // taken care of it.
        if (!self)
            co_return;
        QWidget *controller = web_->createController();
        std::weak_ptr<ShellProxy> weakProxy = proxy;
        BackOfficeWeb *web = web_.get();
        bridge_ = std::make_shared<SigningBridge>(
            backend_,
            [self](const approvals::PendingDecision &pending,
                   const BridgeAsk &ask) -> QCoro::Task<std::optional<approvals::DecisionResult>> {
                if (!self)
                    co_return std::nullopt;
                auto asking = self->confirm(pending, ask);
                co_return co_await asking;
            },
            [self, weakProxy]() -> QCoro::Task<bool> {
                // The console counts as showing only while the view's current address belongs to
                // this proxy. The weak pointer keeps the callback from prolonging the proxy's
                // life.
                const auto p = weakProxy.lock();
                co_return self && self->web_ && p && p->isOwn(self->web_->currentUrl());
            },
            [self](const QString &script) {
                if (self && self->web_)
                    self->web_->runScript(script);
            },
            options_.clock);
        web->allowJavaScript();
        // The navigation rule and the message channel are set up before the first load, so the
        // console finds them ready. Once the proxy is gone the rule refuses every address.
        web->setNavigation(
            [weakProxy](const QUrl &url, bool mainFrame) {
                const auto p = weakProxy.lock();
                return p && p->mayLoad(url, mainFrame);
            },
            [self] {
                if (self)
                    self->updateBack();
            });
        // The channel must not own the bridge, so a message that arrives after the page has
        // dropped it is ignored. A decision already running keeps the bridge alive by itself.
        std::weak_ptr<SigningBridge> weakBridge = bridge_;
        web->addChannel(QStringLiteral("KuvraShell"), [weakBridge](const QString &message) {
            if (const auto bridge = weakBridge.lock())
                detach(bridge->receive(message), "back office ask");
        });
        load(wanted());
        if (proxy_ == proxy) {
            // From here on target changes are followed and the back gesture can reach the web
            // view.
            controller_ = controller;
            stack_->addWidget(controller_);
            present(State::showing);
        }
    } catch (const std::exception &error) {
        qDebug().noquote() << "The back office did not open:" << error.what();
        // An error after the console is already on display is only logged, so a working view is
        // not replaced by the failure widget.
        if (self && !self->controller_) {
            self->failed_ = true;
            self->present(State::failed);
        }
    }
    // Reached after success and after a caught failure alike; without it a retry would return at
    // once.
    if (self)
        self->starting_ = false;
}

} // namespace kuvra
