/*
 * Turns change notices into repeated loads and passes on only the newest outcome. listen() opens
 * the notices and starts the first load, follow() starts one more per notice, and run() checks its
 * generation against started_ before it signals. The coroutines hold the watch through a QPointer,
 * as they can outlive it.
 */
#include "catalog_watch.h"

#include "sync/detach.h"
#include "sync/errors.h"

namespace kuvra {

CatalogWatch::CatalogWatch(Load load, Subscribe changes) : load_(std::move(load)), subscribe_(std::move(changes)) {}

CatalogWatch::~CatalogWatch()
{
    if (changes_)
        changes_->stop();
}

void CatalogWatch::listen()
{
    if (listening_)
        throw StateError("The stream already has a listener");
    listening_ = true;
    // Notices are followed before the first load starts, so a change made during that load brings
    // another one.
    changes_ = std::make_shared<TopicChanges>(subscribe_());
    detach(follow(this, changes_), "Catalog watch notices");
    startLoad();
}

QCoro::Task<void> CatalogWatch::follow(QPointer<CatalogWatch> watch, std::shared_ptr<TopicChanges> changes)
{
    while (true) {
        auto next = changes->next();
        const auto notice = co_await next;
        if (!notice || !watch)
            co_return;
        watch->startLoad();
    }
}

void CatalogWatch::startLoad() { detach(run(++started_), "Catalog watch load"); }

QCoro::Task<void> CatalogWatch::run(quint64 generation)
{
    QPointer<CatalogWatch> self(this);
    // The copy keeps the load's captures alive for the whole load, even if the watch goes.
    const Load load = load_;
    Value value;
    std::exception_ptr failure;
    try {
        auto loading = load();
        value = co_await loading;
    } catch (...) {
        failure = std::current_exception();
    }
    // With loads 1 and 2 under way started_ is 2, so load 1 is dropped even when it ends last or
    // fails.
    if (!self || generation != started_)
        co_return;
    // A listener may delete the watch from its slot: nothing touches it after the signal.
    if (failure)
        emit failed(failure);
    else
        deliver(value);
}

ProductWatch::ProductWatch(std::function<QCoro::Task<QList<AdminProduct>>()> load, Subscribe changes)
    : CatalogWatch(erased(std::move(load)), std::move(changes))
{
}

void ProductWatch::deliver(const Value &value)
{
    // The cast holds because the constructor wrapped the load with the same list type.
    emit products(*static_cast<const QList<AdminProduct> *>(value.get()));
}

CashierWatch::CashierWatch(std::function<QCoro::Task<QList<AdminCashier>>()> load, Subscribe changes)
    : CatalogWatch(erased(std::move(load)), std::move(changes))
{
}

void CashierWatch::deliver(const Value &value)
{
    emit cashiers(*static_cast<const QList<AdminCashier> *>(value.get()));
}

} // namespace kuvra
