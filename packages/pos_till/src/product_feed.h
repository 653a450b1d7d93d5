#pragma once

#include "product_rows.h"

#include "pos/ports/pos_repository.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kuvra {

class SqliteDatabase;
class StatementCache;
class TillRows;

// The till's product watchers, each given the branch's list soon after it is made and again after
// every change. A watcher reads again only the items marked in the tallies (till_tallies.h) since
// its last list, and is given a list only when they changed; its first list, or one after too many
// changes, is read whole: on a connection of its own on a worker thread when the store has one,
// so that a long read never holds the event loop.
class ProductFeed {
public:
    // With openConnection (further connections to the same database, opened on a worker thread),
    // whole lists are read there; without, here.
    ProductFeed(TillRows &rows, StatementCache &statements,
                std::function<std::unique_ptr<SqliteDatabase>()> openConnection);
    ProductFeed(const ProductFeed &) = delete;
    ProductFeed &operator=(const ProductFeed &) = delete;

    // The feed as shared with what owns it: the reads queued on the event loop or landing from a
    // worker hold the feed only while that pointer's owner lives. Set once, before the first watch.
    void setShared(std::weak_ptr<ProductFeed> self);

    // A subscription that is given the branch's list; one that ends nothing reads for.
    std::unique_ptr<ProductSubscription> watch(QString branchId);
    // Every watcher reads its changes again, once however often it is asked before it comes to it.
    void notifyChanged();
    // Ends the watchers; nothing is read for them after this.
    void dispose();

private:
    // A product watcher with the list it was last given, and the newest product mark that list
    // has taken in (none before the first list).
    struct Watcher {
        QPointer<ProductSubscription> subscription;
        QString branch;
        bool queued = false;
        // A whole read is under way on another connection; asked again meanwhile.
        bool reading = false;
        bool askedAgain = false;
        std::optional<std::int64_t> seen;
        QList<PosProduct> list;
        std::vector<ProductOrder> order;
    };
    enum class Refreshed { unchanged, changed, wholeNeeded };

    std::int64_t newestMark();
    Refreshed refresh(Watcher &watcher);
    void readWhole(Watcher &watcher);
    void readWholeApart(const std::shared_ptr<Watcher> &watcher);
    void give(const std::shared_ptr<Watcher> &watcher);

    TillRows &rows_;
    StatementCache &statements_;
    // Further connections, for whole product lists read off the event loop; none reads them here.
    const std::function<std::unique_ptr<SqliteDatabase>()> openConnection_;
    std::weak_ptr<ProductFeed> self_;
    std::vector<std::shared_ptr<Watcher>> watchers_;
    bool disposed_ = false;
};

} // namespace kuvra
