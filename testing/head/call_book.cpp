/*
 * Keeps one script per call name and records the calls that reach it. The test Head calls the
 * function from script(), which passes each call to answerTo. Setting a script for a name replaces
 * the earlier one, whichever method set it.
 */
#include "head/call_book.h"

namespace kuvra::testing {

void CallBook::answer(const QString &name, nlohmann::json result, std::chrono::milliseconds delay)
{
    // The result is captured by value, so the script can answer any number of calls.
    scripts_[name] = [result, delay](const ReceivedCall &) {
        CallAnswer answer = CallAnswer::withResult(result);
        answer.delay = delay;
        return answer;
    };
}

void CallBook::fail(const QString &name, const std::string &code, const std::string &message)
{
    scripts_[name] = [code, message](const ReceivedCall &) { return CallAnswer::withError(code, message); };
}

void CallBook::answerWith(const QString &name, CallScript script)
{
    scripts_[name] = std::move(script);
}

void CallBook::hold(const QString &name)
{
    scripts_[name] = [](const ReceivedCall &) { return CallAnswer::none(); };
}

void CallBook::forget(const QString &name)
{
    scripts_.erase(name);
}

// The function holds a pointer to this book, so the book must outlive its use. Scripts changed
// later still take effect, because the lookup happens at each call.
CallScript CallBook::script()
{
    return [this](const ReceivedCall &call) { return answerTo(call); };
}

CallAnswer CallBook::answerTo(const ReceivedCall &call)
{
    // Recorded before the lookup, so held, failed and unknown calls count too.
    calls_.push_back(call);
    if (const auto found = scripts_.find(call.name); found != scripts_.end())
        return found->second(call);
    if (fallback)
        return fallback(call);
    return CallAnswer::withError("unknown", "No such call");
}

std::size_t CallBook::count(const QString &name) const
{
    std::size_t found = 0;
    for (const ReceivedCall &call : calls_)
        found += call.name == name;
    return found;
}

std::vector<ReceivedCall> CallBook::callsOf(const QString &name) const
{
    std::vector<ReceivedCall> found;
    for (const ReceivedCall &call : calls_)
        if (call.name == name)
            found.push_back(call);
    return found;
}

} // namespace kuvra::testing
