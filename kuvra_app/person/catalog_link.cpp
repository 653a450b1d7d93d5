/*
 * Opens the catalog repository over a link and shows pages on top of it. A table keeps one pending
 * opening per link, so several pages wait on the same result and a watcher drops the entry if it
 * fails. The scope widget asks for that result, shows progress meanwhile, and then either builds
 * its page in a child provider scope or offers a retry. Two counters guard against late answers: a
 * serial for entries in the table and a generation for each widget. Choosing a catalog file to
 * import is separate from all this.
 */
#include "catalog_link.h"

#include "person/per_link.h"

#include "kuvra_people/ui/centred_page.h"

#include "catalog/ports/catalog_repository.h"
#include "catalog/remote/remote_catalog_repository.h"
#include "catalog_strings.h"
#include "core/dialogs/choose_file.h"
#include "core/providers/provider_container.h"
#include "core/providers/provider_scope.h"
#include "head_link/shell_link.h"
#include "sync/detach.h"
#include "ui/atoms/app_button.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace kuvra {
namespace {

struct Opening {
    PendingCatalog pending;
    std::uint64_t serial = 0;
};

// Shared by the whole process. The static is built at first use, so it does not depend on the
// order in which globals are initialised.
PerLink<Opening> &opened()
{
    static PerLink<Opening> table;
    return table;
}

// Numbers each opening, so that a watcher can tell its own entry from a later one for the same
// link.
std::uint64_t openings = 0;

// The returned pointer keeps the link alive for as long as the caller holds it. A link that is
// gone becomes a CallFailed, which a waiting call passes on as its own failure.
std::shared_ptr<ShellLink> held(const std::weak_ptr<ShellLink> &link)
{
    if (auto alive = link.lock())
        return alive;
    throw CallFailed("closed", "The session has ended");
}

QCoro::Task<std::shared_ptr<CatalogRepository>> openOver(std::weak_ptr<ShellLink> link)
{
    RemoteCatalogRepository::Call call = [link](QString name, nlohmann::json arguments) -> QCoro::Task<nlohmann::json> {
        // Held in the coroutine's frame, so the link lives until this call is answered, while the
        // closure itself keeps just a weak pointer.
        const auto shell = held(link);
        auto answer = shell->call(std::move(name), std::move(arguments));
        co_return co_await answer;
    };
    RemoteCatalogRepository::Call command = [link](QString name,
                                                   nlohmann::json arguments) -> QCoro::Task<nlohmann::json> {
        const auto shell = held(link);
        auto answer = shell->command(std::move(name), std::move(arguments));
        co_return co_await answer;
    };
    CatalogWatch::Subscribe changes = [link] { return held(link)->changesOf(QStringLiteral("pos")); };
    auto opening = RemoteCatalogRepository::open(std::move(call), std::move(changes), std::move(command));
    co_return co_await opening;
}

// Forgets a failed opening, unless another has replaced it meanwhile.
QCoro::Task<void> forgetOnFailure(std::weak_ptr<ShellLink> link, PendingCatalog pending, std::uint64_t serial)
{
    try {
        auto waiting = pending.wait();
        co_await waiting;
    } catch (...) {
        const auto alive = link.lock();
        if (!alive)
            co_return;
        // Suppose opening 1 fails after a retry has stored opening 2: the serials differ, so the
        // newer entry stays.
        if (Opening *kept = opened().find(alive); kept && kept->serial == serial)
            opened().erase(alive);
    }
}

} // namespace

PendingCatalog catalogOf(const std::shared_ptr<ShellLink> &link, bool again)
{
    if (!again) {
        if (Opening *kept = opened().find(link))
            return kept->pending;
    }
    const std::uint64_t serial = ++openings;
    PendingCatalog pending = PendingCatalog::fromTask(openOver(link));
    // Stored before the watcher starts, so that the watcher finds the entry even if the opening
    // fails at once.
    opened().put(link, Opening{pending, serial});
    detach(forgetOnFailure(link, pending, serial), "catalog opening");
    return pending;
}

CatalogScope::CatalogScope(std::shared_ptr<ShellLink> link, Build child, QWidget *parent)
    : QWidget(parent), link_(std::move(link)), build_(std::move(child)), stack_(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("catalogScope"));
    const auto &texts = catalogStrings().current();
    opening_ = progressPage("catalogOpening");
    auto *retry = new AppButton(texts.tryAgain, [this] { open(true); });
    retry->setObjectName(QStringLiteral("catalogTryAgain"));
    failure_ = centredPage("catalogUnreachable", QString(), texts.unreachable, retry);
    stack_->addWidget(opening_);
    stack_->addWidget(failure_);
    // On the next turn of the event loop: a catalog already open is at hand at once, and its page
    // is built in the provider scope above this widget, which it has only once it is placed.
    present(State::opening);
    QTimer::singleShot(0, this, [this] { open(false); });
}

// Each call raises the generation, which makes any wait still running stale; its result is then
// ignored.
void CatalogScope::open(bool again)
{
    present(State::opening);
    detach(await(catalogOf(link_, again), ++generation_), "catalog scope");
}

QCoro::Task<void> CatalogScope::await(PendingCatalog pending, quint64 generation)
{
    // The widget can be deleted during the wait, so no member may be touched after it until self
    // has been checked. The log line below uses none.
    QPointer<CatalogScope> self(this);
    std::shared_ptr<CatalogRepository> repository;
    try {
        auto waiting = pending.wait();
        repository = co_await waiting;
    } catch (const std::exception &failure) {
        qDebug().noquote() << "The catalog did not open:" << failure.what();
    }
    // With two openings under way, generations 1 and 2, the answer to 1 stops here, whichever
    // arrives first.
    if (!self || generation != generation_)
        co_return;
    if (!repository) {
        present(State::failed);
        co_return;
    }
    // The page is built at most once; a later success just shows it again.
    if (!child_) {
        auto scope = ProviderScope::sharedOf(this)->child();
        scope->overrideWithValue(catalogRepositoryProvider, repository);
        auto *holder = new QWidget;
        // The scope is attached before the page is built, and the page goes inside the holder, so
        // a lookup that starts in the page meets this scope before the one above.
        ProviderScope::attach(holder, scope);
        holder->setParent(this);
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        child_ = holder;
        layout->addWidget(build_(*scope));
        stack_->addWidget(child_);
    }
    present(State::open);
}

void CatalogScope::present(State state)
{
    state_ = state;
    // State::open needs child_ to be set already, which is why await builds the page before
    // presenting it.
    stack_->setCurrentWidget(state == State::open ? child_ : state == State::failed ? failure_ : opening_);
}

QCoro::Task<std::optional<QByteArray>> pickCatalogFile()
{
    // Any file: a catalog saved under another name or without an extension is still read, and
    // what is not a catalog is refused when it is read.
    auto choosing = chooseFile(QApplication::activeWindow(), FileChoice{});
    const std::optional<QString> chosen = co_await choosing;
    // Cancelling gives no value, whereas an empty file gives an empty array, so the caller can
    // tell the two apart.
    if (!chosen)
        co_return std::nullopt;
    QFile file(*chosen);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "The catalog file cannot be read:" << file.errorString();
        co_return std::nullopt;
    }
    co_return file.readAll();
}

} // namespace kuvra
