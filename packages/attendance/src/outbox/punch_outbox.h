#pragma once

#include "attendance/records/punch_draft.h"
#include "attendance/store/key_value_store.h"

#include "sync/clock.h"
#include "sync/errors.h"
#include "sync/random_source.h"

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kuvra {

class SerialChain;

// A draft the Head refused, with its refusal.
struct PunchRefusal {
    PunchDraft draft;
    CallFailed failure;
};

// The punches made on this device that the Head has not answered for yet, kept in the store
// under "attendance.outbox" as a JSON array of drafts, oldest first. A draft leaves only once
// the Head has taken or refused it, so a punch may reach the Head more than once, always under
// its own id. Every operation of every outbox over one store runs after the one before it has
// ended: each stored list is written from the list that same operation read.
//
// A stored value that does not read as an outbox is kept, as it was, under
// "attendance.outbox.unreadable." and the time it was found (never deleted), logged once, and
// the outbox starts empty, so the person can punch again. Failures of the store pass out
// unchanged, and then nothing stored has changed but that copy.
class PunchOutbox {
public:
    static constexpr const char *storeKey = "attendance.outbox";

    // Hands one draft to the Head; fails as the Head's command does.
    using Send = std::function<QCoro::Task<void>(PunchDraft draft)>;

    explicit PunchOutbox(std::shared_ptr<KeyValueStore> store, Clock &clock = Clock::system(),
                         RandomSource &random = RandomSource::secure());
    ~PunchOutbox();

    // The one outbox over store, shared by every page that uses that store; made on first use
    // and kept while someone holds it.
    static std::shared_ptr<PunchOutbox> of(std::shared_ptr<KeyValueStore> store);

    // The stored drafts, oldest first.
    QCoro::Task<std::vector<PunchDraft>> drafts();
    // Stores a new draft with a new version 7 UUID after the others; completes once the store
    // holds it.
    QCoro::Task<PunchDraft> add(QString kind, Moment at, std::optional<nlohmann::json> position);
    // Sends the drafts in order. A draft taken or refused is removed and the rest stored at once;
    // "closed", "failed" or any failure that is not a CallFailed stops the flush and leaves that
    // draft and those after it as they are. Completes with the refusals, in order.
    QCoro::Task<std::vector<PunchRefusal>> flush(Send send);

private:
    std::shared_ptr<KeyValueStore> store_;
    std::shared_ptr<SerialChain> chain_;
    Clock *clock_;
    RandomSource *random_;
};

} // namespace kuvra
