#include "punch_outbox.h"

#include "sync/json_read.h"
#include "sync/serial_chain.h"
#include "sync/uuid.h"

#include <QDebug>

#include <map>

namespace kuvra {
namespace {

const QString outboxKey = QString::fromLatin1(PunchOutbox::storeKey);

// One chain per store, shared by every outbox over it. Whatever holds a chain also holds its
// store, so a store's address is not reused while its entry can still be found.
std::shared_ptr<SerialChain> chainFor(const KeyValueStore *store)
{
    static std::map<const KeyValueStore *, std::weak_ptr<SerialChain>> chains;
    std::erase_if(chains, [](const auto &entry) { return entry.second.expired(); });
    std::weak_ptr<SerialChain> &slot = chains[store];
    auto chain = slot.lock();
    if (!chain) {
        chain = std::make_shared<SerialChain>();
        slot = chain;
    }
    return chain;
}

std::vector<PunchDraft> parseOutbox(const QString &text)
{
    const auto json = json::parse(text.toUtf8());
    if (!json.is_array())
        throw FormatError("not a JSON array");
    std::vector<PunchDraft> drafts;
    drafts.reserve(json.size());
    for (const auto &element : json)
        drafts.push_back(PunchDraft::fromJson(element));
    return drafts;
}

// Keeps text under the first free key made of outboxKey, ".unreadable." and the time now.
QCoro::Task<QString> keepAside(KeyValueStore &store, Clock &clock, QString text)
{
    const QString dated = outboxKey + QStringLiteral(".unreadable.") + writeMoment(momentFromMs(clock.nowMs()));
    QString key = dated;
    for (int taken = 1;; ++taken) {
        auto reading = store.read(key);
        const std::optional<QString> there = co_await reading;
        if (!there)
            break;
        key = dated + u'.' + QString::number(taken + 1);
    }
    auto writing = store.write(key, std::move(text));
    co_await writing;
    co_return key;
}

// The stored drafts. A stored value that does not read as an outbox would stop every punch on
// this device: it is kept aside, as it was, under a dated key for someone to read back by hand,
// and the outbox starts again empty. Nothing is replaced before the copy is stored.
QCoro::Task<std::vector<PunchDraft>> load(KeyValueStore &store, Clock &clock)
{
    auto reading = store.read(outboxKey);
    const std::optional<QString> text = co_await reading;
    if (!text)
        co_return std::vector<PunchDraft>{};
    std::string problem;
    try {
        co_return parseOutbox(*text);
    } catch (const std::exception &error) {
        problem = error.what();
    }
    auto keeping = keepAside(store, clock, *text);
    const QString kept = co_await keeping;
    auto emptying = store.write(outboxKey, QStringLiteral("[]"));
    co_await emptying;
    qWarning().noquote() << "The stored attendance outbox did not read (" + QString::fromStdString(problem)
                                + "); it is kept under" << kept << "and the outbox starts empty";
    co_return std::vector<PunchDraft>{};
}

QCoro::Task<void> save(KeyValueStore &store, const std::vector<PunchDraft> &drafts)
{
    auto array = nlohmann::ordered_json::array();
    for (const PunchDraft &draft : drafts)
        array.push_back(draft.toJson());
    auto writing = store.write(outboxKey, QString::fromStdString(array.dump()));
    co_await writing;
}

bool stopsTheFlush(const CallFailed &failure)
{
    return failure.code() == "closed" || failure.code() == "failed";
}

QCoro::Task<PunchDraft> addStep(std::shared_ptr<KeyValueStore> store, Clock *clock, PunchDraft draft)
{
    auto loading = load(*store, *clock);
    std::vector<PunchDraft> drafts = co_await loading;
    drafts.push_back(draft);
    auto saving = save(*store, drafts);
    co_await saving;
    co_return draft;
}

QCoro::Task<std::vector<PunchRefusal>> flushStep(std::shared_ptr<KeyValueStore> store, Clock *clock,
                                                 PunchOutbox::Send send)
{
    auto loading = load(*store, *clock);
    std::vector<PunchDraft> working = co_await loading;
    std::vector<PunchRefusal> refusals;
    while (!working.empty()) {
        const PunchDraft draft = working.front();
        std::optional<CallFailed> refusal;
        bool stop = false;
        try {
            auto sending = send(draft);
            co_await sending;
        } catch (const CallFailed &failure) {
            if (stopsTheFlush(failure))
                stop = true;
            else
                refusal = failure;
        } catch (...) {
            // As a rule the link's own error while no Head can be reached.
            stop = true;
        }
        if (stop)
            break;
        if (refusal)
            refusals.push_back({draft, *refusal});
        working.erase(working.begin());
        auto saving = save(*store, working);
        co_await saving;
    }
    co_return refusals;
}

} // namespace

PunchOutbox::PunchOutbox(std::shared_ptr<KeyValueStore> store, Clock &clock, RandomSource &random)
    : store_(std::move(store)), chain_(chainFor(store_.get())), clock_(&clock), random_(&random)
{}

PunchOutbox::~PunchOutbox() = default;

std::shared_ptr<PunchOutbox> PunchOutbox::of(std::shared_ptr<KeyValueStore> store)
{
    // As for the chains: an outbox holds its store, so a store's address is not reused while
    // its entry can still be found.
    static std::map<const KeyValueStore *, std::weak_ptr<PunchOutbox>> outboxes;
    std::erase_if(outboxes, [](const auto &entry) { return entry.second.expired(); });
    std::weak_ptr<PunchOutbox> &slot = outboxes[store.get()];
    auto outbox = slot.lock();
    if (!outbox) {
        outbox = std::make_shared<PunchOutbox>(std::move(store));
        slot = outbox;
    }
    return outbox;
}

// Each step holds the store and the chain itself, so it runs to its end even when the outbox
// that started it is gone.

QCoro::Task<std::vector<PunchDraft>> PunchOutbox::drafts()
{
    auto step = [store = store_, chain = chain_, clock = clock_]() -> QCoro::Task<std::vector<PunchDraft>> {
        return load(*store, *clock);
    };
    auto running = chain_->run<std::vector<PunchDraft>>(step);
    co_return co_await running;
}

QCoro::Task<PunchDraft> PunchOutbox::add(QString kind, Moment at, std::optional<nlohmann::json> position)
{
    PunchDraft draft;
    draft.id = uuidV7(*clock_, *random_);
    draft.kind = std::move(kind);
    draft.at = at;
    draft.position = std::move(position);
    auto step = [store = store_, chain = chain_, clock = clock_, draft] { return addStep(store, clock, draft); };
    auto running = chain_->run<PunchDraft>(step);
    co_return co_await running;
}

QCoro::Task<std::vector<PunchRefusal>> PunchOutbox::flush(Send send)
{
    auto step = [store = store_, chain = chain_, clock = clock_, send] { return flushStep(store, clock, send); };
    auto running = chain_->run<std::vector<PunchRefusal>>(step);
    co_return co_await running;
}

} // namespace kuvra
