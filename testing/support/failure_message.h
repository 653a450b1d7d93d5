#pragma once

#include <string>
#include <utility>

namespace kuvra::testing {

// The message of the Error that action raises, or "(accepted)" when it raises nothing. Any other
// exception escapes and fails the test.
template<typename Error, typename Action>
std::string failureMessage(Action &&action)
{
    try {
        std::forward<Action>(action)();
    } catch (const Error &error) {
        return error.message();
    }
    return "(accepted)";
}

} // namespace kuvra::testing
