#include "relay_token.h"

#include "bytes.h"
#include "errors.h"
#include "json_read.h"

#include <algorithm>

namespace kuvra {
namespace {

QByteArray decodedField(const nlohmann::json &json, const char *key)
{
    const std::string text = json::requireString(json, key);
    try {
        return bytes::fromBase64Url(text);
    } catch (const FormatError &error) {
        throw FormatError(std::string("Relay token \"") + key + "\": " + error.message());
    }
}

// Everything but the check of kid.
RelayToken readToken(const nlohmann::json &json)
{
    // A malformed token is bad input like any other, so a wrong kind reads as a format error too.
    try {
        RelayToken token;
        token.kid = QString::fromStdString(json::requireString(json::requireObject(json, "Relay token"), "kid"));
        token.m = decodedField(json, "m");
        token.s = decodedField(json, "s");
        return token;
    } catch (const TypeError &error) {
        throw FormatError(error.message());
    }
}

} // namespace

RelayToken RelayToken::fromJson(const nlohmann::json &json)
{
    RelayToken token = readToken(json);
    if (!token.formsHeader())
        throw FormatError("Relay token \"kid\" holds a control character");
    return token;
}

bool RelayToken::formsHeader() const
{
    // C0 controls, DEL and C1 controls alike: a line break would end the header early, and the
    // upgrade request refuses the others.
    return std::none_of(kid.cbegin(), kid.cend(),
                        [](QChar c) { return c.category() == QChar::Other_Control; });
}

nlohmann::json RelayToken::toJson() const
{
    return {{"kid", kid.toStdString()},
            {"m", bytes::toStdString(bytes::toBase64Url(m))},
            {"s", bytes::toStdString(bytes::toBase64Url(s))}};
}

QByteArray RelayToken::header() const
{
    if (!formsHeader())
        throw FormatError("Relay token \"kid\" holds a control character");
    return "KuvraRelayToken " + kid.toUtf8() + '.' + bytes::toBase64Url(m) + '.' + bytes::toBase64Url(s);
}

TokenWallet::TokenWallet(QList<RelayToken> tokens, ChangeCallback onChange)
    : tokens_(std::move(tokens)), onChange_(std::move(onChange))
{
}

void TokenWallet::add(const QList<RelayToken> &tokens)
{
    tokens_.append(tokens);
    changed();
}

QList<RelayToken> TokenWallet::take()
{
    if (const auto token = takeFirst())
        return {*token};
    return {};
}

std::optional<RelayToken> TokenWallet::takeFirst()
{
    // A token that cannot form a header would fail before reaching any relay, read as "relay
    // not reached" and come back to the front every time: it goes for good instead.
    bool dropped = false;
    while (!tokens_.isEmpty() && !tokens_.first().formsHeader()) {
        tokens_.removeFirst();
        dropped = true;
    }
    if (tokens_.isEmpty()) {
        if (dropped)
            changed();
        return std::nullopt;
    }
    RelayToken token = tokens_.takeFirst();
    changed();
    return token;
}

void TokenWallet::putBack(const RelayToken &token)
{
    tokens_.prepend(token);
    changed();
}

void TokenWallet::changed()
{
    if (onChange_)
        onChange_(tokens_);
}

nlohmann::json TokenWallet::encode(const QList<RelayToken> &tokens)
{
    nlohmann::json list = nlohmann::json::array();
    for (const RelayToken &token : tokens)
        list.push_back(token.toJson());
    return list;
}

QList<RelayToken> TokenWallet::decode(const nlohmann::json &json)
{
    if (json.is_null())
        return {};
    if (!json.is_array())
        throw FormatError("Relay tokens are not a list (" + json::kindName(json) + ")");
    QList<RelayToken> tokens;
    for (const nlohmann::json &element : json) {
        RelayToken token = readToken(element);
        if (token.formsHeader())
            tokens.append(std::move(token));
    }
    return tokens;
}

} // namespace kuvra
