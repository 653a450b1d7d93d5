#pragma once

#include "broadcast.h"
#include "clock.h"
#include "random_source.h"
#include "shared_result.h"

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>

namespace kuvra {

class DeviceSigner;
class SecureSession;

struct CallOptions {
    Clock *clock = &Clock::system();
    RandomSource *random = &RandomSource::secure();
};

// Remote calls and signed commands to the Head over a session opened for calls. Answers are
// matched to calls by number and may come in any order; the Head's change notices go to every
// listener of changes(). Whatever the Head or the session does wrong reaches the caller as
// CallFailed; arguments with no canonical form fail with ArgumentError before anything is sent.
class CallClient {
public:
    static constexpr std::chrono::seconds callLimit{30};

    // Sends the purpose frame at once and starts reading. The client owns the session and closes
    // it when it ends.
    CallClient(std::unique_ptr<SecureSession> session, std::shared_ptr<DeviceSigner> signer,
               CallOptions options = {});
    ~CallClient();
    CallClient(const CallClient &) = delete;
    CallClient &operator=(const CallClient &) = delete;

    // The answer's "r" (null when it has none).
    QCoro::Task<nlohmann::json> call(QString name,
                                     nlohmann::json arguments = nlohmann::json::object());

    // Like call, signed by the device key over the call, the time and a fresh nonce. The
    // signer's failure reaches the caller unchanged, and then nothing is sent.
    QCoro::Task<nlohmann::json> command(QString name, nlohmann::json arguments);

    // The topic names of each change notice.
    Broadcast<QSet<QString>> &changes();

    const SecureSession &session() const;
    bool closed() const;

    // Closes the session and waits until every waiting call has failed and changes() has ended.
    QCoro::Task<void> close();

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace kuvra
