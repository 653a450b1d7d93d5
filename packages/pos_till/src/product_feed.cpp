#include "product_feed.h"

#include "statement_cache.h"
#include "till_rows.h"

#include "sync/sqlite_database.h"

#include <QFuture>
#include <QMetaObject>
#include <QPromise>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

namespace kuvra {
namespace {

// Changed items beyond this many are read with the whole list rather than one by one.
constexpr qsizetype itemsReadApart = 256;

// A whole list read on a connection of its own.
struct WholeRead {
    QList<PosProduct> list;
    std::vector<ProductOrder> order;
    QStringList malformed;
};

} // namespace

ProductFeed::ProductFeed(TillRows &rows, StatementCache &statements,
                         std::function<std::unique_ptr<SqliteDatabase>()> openConnection)
    : rows_(rows), statements_(statements), openConnection_(std::move(openConnection))
{
}

void ProductFeed::setShared(std::weak_ptr<ProductFeed> self) { self_ = std::move(self); }

std::unique_ptr<ProductSubscription> ProductFeed::watch(QString branchId)
{
    auto subscription = std::make_unique<ProductSubscription>();
    if (!disposed_) {
        auto watcher = std::make_shared<Watcher>();
        watcher->subscription = subscription.get();
        watcher->branch = std::move(branchId);
        watchers_.push_back(watcher);
        give(watcher);
    }
    return subscription;
}

void ProductFeed::notifyChanged()
{
    if (disposed_)
        return;
    std::erase_if(watchers_, [](const auto &watcher) { return watcher->subscription.isNull(); });
    for (const auto &watcher : watchers_)
        give(watcher);
}

void ProductFeed::dispose()
{
    disposed_ = true;
    watchers_.clear();
}

std::int64_t ProductFeed::newestMark()
{
    const auto newest = statements_("SELECT coalesce(max(mark), 0) FROM pos_product_marks");
    newest->step();
    return newest->intAt(0);
}

// Brings the watcher's list up to the store: only the items marked since its last read are
// read again, their products put back in their places. The whole list is needed when it has
// none yet or too many items changed. The watcher is left as it was when a read fails.
ProductFeed::Refreshed ProductFeed::refresh(Watcher &watcher)
{
    if (watcher.seen) {
        QStringList items;
        std::int64_t newest = *watcher.seen;
        {
            const auto marked = statements_("SELECT item_id, mark FROM pos_product_marks WHERE mark > ? ORDER BY mark");
            marked->bindInt(1, *watcher.seen);
            while (marked->step() && items.size() <= itemsReadApart) {
                if (marked->storedAt(0) == SqliteStatement::Stored::text)
                    items.append(marked->textAt(0));
                newest = marked->intAt(1);
            }
        }
        if (newest == *watcher.seen)
            return Refreshed::unchanged;
        if (items.size() <= itemsReadApart) {
            std::vector<ProductOrder> freshOrder;
            const QList<PosProduct> fresh = items.isEmpty() ? QList<PosProduct>() : rows_.products(watcher.branch, &items, &freshOrder);
            const QSet<QString> changed(items.begin(), items.end());
            QList<PosProduct> list;
            std::vector<ProductOrder> order;
            list.reserve(watcher.list.size() + fresh.size());
            order.reserve(watcher.order.size() + freshOrder.size());
            for (qsizetype i = 0; i < watcher.list.size(); ++i) {
                if (!changed.contains(watcher.list[i].id)) {
                    list.append(watcher.list[i]);
                    order.push_back(std::move(watcher.order[std::size_t(i)]));
                }
            }
            for (qsizetype k = 0; k < fresh.size(); ++k) {
                const auto place = std::upper_bound(order.begin(), order.end(), freshOrder[std::size_t(k)]);
                list.insert(place - order.begin(), fresh[k]);
                order.insert(place, std::move(freshOrder[std::size_t(k)]));
            }
            watcher.list = std::move(list);
            watcher.order = std::move(order);
            watcher.seen = newest;
            return Refreshed::changed;
        }
    }
    return Refreshed::wholeNeeded;
}

// The whole list, read here. The newest mark is read first: whatever changes during the read
// is read again next time.
void ProductFeed::readWhole(Watcher &watcher)
{
    const std::int64_t newest = newestMark();
    std::vector<ProductOrder> order;
    QList<PosProduct> list = rows_.products(watcher.branch, nullptr, &order);
    watcher.list = std::move(list);
    watcher.order = std::move(order);
    watcher.seen = newest;
}

// The whole list, read on a connection of its own on a thread of its own, as snapshot
// installs are: a long read never holds the event loop. The list is given when it lands.
void ProductFeed::readWholeApart(const std::shared_ptr<Watcher> &watcher)
{
    watcher->reading = true;
    const std::int64_t newest = newestMark();
    auto promise = std::make_shared<QPromise<WholeRead>>();
    QFuture<WholeRead> future = promise->future();
    promise->start();
    std::thread([promise, open = openConnection_, branch = watcher->branch] {
        try {
            const std::unique_ptr<SqliteDatabase> connection = open();
            StatementCache cache(*connection);
            WholeRead read;
            read.list = readProducts(cache, branch, nullptr, &read.order, read.malformed);
            cache.clear();
            promise->addResult(std::move(read));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    }).detach();
    std::weak_ptr<ProductFeed> weak = self_;
    std::weak_ptr<Watcher> weakWatcher = watcher;
    future.then(watcher->subscription.data(), [weak, weakWatcher, newest](QFuture<WholeRead> done) {
        const std::shared_ptr<ProductFeed> self = weak.lock();
        const std::shared_ptr<Watcher> alive = weakWatcher.lock();
        if (!self || !alive)
            return;
        alive->reading = false;
        if (self->disposed_ || !alive->subscription)
            return;
        try {
            WholeRead read = done.result();
            for (const QString &line : read.malformed)
                self->rows_.reportProduct(line);
            alive->list = std::move(read.list);
            alive->order = std::move(read.order);
            alive->seen = newest;
        } catch (...) {
            emit alive->subscription->failed(std::current_exception());
            return;
        }
        emit alive->subscription->productsChanged(alive->list);
        if (std::exchange(alive->askedAgain, false))
            self->give(alive);
    });
}

// Reads the changes when the event loop comes to it, once however often it was asked
// meanwhile, and gives the list to the subscription when it changed, unless the subscription
// or the store has gone, or the feed was disposed, meanwhile.
void ProductFeed::give(const std::shared_ptr<Watcher> &watcher)
{
    if (watcher->reading)
        watcher->askedAgain = true;
    if (watcher->queued || watcher->reading || !watcher->subscription)
        return;
    watcher->queued = true;
    std::weak_ptr<ProductFeed> weak = self_;
    std::weak_ptr<Watcher> weakWatcher = watcher;
    QMetaObject::invokeMethod(
        watcher->subscription.data(),
        [weak, weakWatcher] {
            const std::shared_ptr<ProductFeed> self = weak.lock();
            const std::shared_ptr<Watcher> alive = weakWatcher.lock();
            if (!self || !alive)
                return;
            alive->queued = false;
            if (self->disposed_ || !alive->subscription)
                return;
            Refreshed refreshed = Refreshed::unchanged;
            try {
                refreshed = self->refresh(*alive);
                if (refreshed == Refreshed::wholeNeeded && self->openConnection_) {
                    self->readWholeApart(alive);
                    return;
                }
                if (refreshed == Refreshed::wholeNeeded)
                    self->readWhole(*alive);
            } catch (...) {
                emit alive->subscription->failed(std::current_exception());
                return;
            }
            if (refreshed != Refreshed::unchanged)
                emit alive->subscription->productsChanged(alive->list);
        },
        Qt::QueuedConnection);
}

} // namespace kuvra
