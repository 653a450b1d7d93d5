#pragma once

#include "relay_unavailable.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kuvra {

// A single-use ticket from the Head that admits one relay dial. m and s are opaque here: they
// come from the Head and go to the relay unchanged.
struct RelayToken {
    QString kid;
    QByteArray m;
    QByteArray s;

    // FormatError for a missing key, a value that is not a string, bad base64, or a kid that
    // cannot travel in a request header.
    static RelayToken fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    // False when kid holds a control character: such a token can never be offered to a relay.
    bool formsHeader() const;
    // The value of the WebSocket request header "authorization"; FormatError unless formsHeader().
    QByteArray header() const;

    bool operator==(const RelayToken &) const = default;
};

// The device's relay tokens, oldest first. The change callback receives a copy of the whole
// list after every change, so its owner can store it.
class TokenWallet {
public:
    using ChangeCallback = std::function<void(QList<RelayToken>)>;

    explicit TokenWallet(QList<RelayToken> tokens = {}, ChangeCallback onChange = {});

    QList<RelayToken> tokens() const { return tokens_; }
    void add(const QList<RelayToken> &tokens);
    // The first token as a list of at most one.
    QList<RelayToken> take();

    // Runs action with the first token, or with none when the wallet is empty. A token offered
    // to a relay that never answered goes back to the front; once the relay answered, or on any
    // other failure, it stays spent. The failure itself always passes on. Tokens that cannot form
    // a header are dropped on the way, never offered and never put back.
    template<typename Action>
    auto spend(Action action) -> decltype(action(std::optional<RelayToken>()))
    {
        const std::optional<RelayToken> token = takeFirst();
        try {
            co_return co_await action(token);
        } catch (const RelayUnavailable &failure) {
            if (token && !failure.reachedRelay())
                putBack(*token);
            throw;
        }
    }

    static nlohmann::json encode(const QList<RelayToken> &tokens);
    // Absent (null) gives no tokens; FormatError for anything but a list of token objects. A
    // token that cannot form a header is left out rather than failing the list, so tokens stored
    // before ids were checked do not make the rest of a stored state unreadable.
    static QList<RelayToken> decode(const nlohmann::json &json);

private:
    std::optional<RelayToken> takeFirst();
    void putBack(const RelayToken &token);
    void changed();

    QList<RelayToken> tokens_;
    ChangeCallback onChange_;
};

} // namespace kuvra
