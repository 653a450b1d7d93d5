#pragma once

#include "head/test_head.h"

#include <QString>

#include <chrono>
#include <map>
#include <vector>

namespace kuvra::testing {

// The test Head's answers by call name, as a test scripts them for the workspace's screens, with
// every call it received kept in order. A name with no script gets the fallback's answer, else
// "unknown". Install it with head.script = book.script().
class CallBook {
public:
    // Every later call of name gets result, after delay on the Head's clock.
    void answer(const QString &name, nlohmann::json result, std::chrono::milliseconds delay = {});
    // Every later call of name fails with a CallFailed of code and message.
    void fail(const QString &name, const std::string &code, const std::string &message);
    void answerWith(const QString &name, CallScript script);
    // Calls of name are not answered until HeadConnection::answerHeld.
    void hold(const QString &name);
    void forget(const QString &name);
    CallScript fallback;

    CallScript script();

    const std::vector<ReceivedCall> &calls() const { return calls_; }
    std::size_t count(const QString &name) const;
    std::vector<ReceivedCall> callsOf(const QString &name) const;

private:
    CallAnswer answerTo(const ReceivedCall &call);

    std::map<QString, CallScript> scripts_;
    std::vector<ReceivedCall> calls_;
};

} // namespace kuvra::testing
