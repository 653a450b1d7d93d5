#pragma once

#include "method_channel/method_result.h"

#include <QString>

#include <optional>

namespace kuvra::renewer {

// Stands where a person would answer the updater: it never asks anyone, and turns what the
// updater reports into the one answer of the pending "install" call.
class SilentUserDriver {
public:
    SilentUserDriver() = default;
    SilentUserDriver(const SilentUserDriver &) = delete;
    SilentUserDriver &operator=(const SilentUserDriver &) = delete;
    // A call still pending when the plug-in goes is answered "failed".
    ~SilentUserDriver();

    // Makes answer the pending call. One still pending is answered "failed" first, so every call
    // gets exactly one answer.
    void hold(MethodResult answer);
    // Answers the pending call with text, if there is one, and forgets it.
    void say(const QString &text);

    // What the updater reports.
    void updateNotFound();
    void updaterError(const QString &reason);
    void readyToInstallAndRelaunch();
    void dismissUpdateInstallation();

private:
    std::optional<MethodResult> answer_;
};

} // namespace kuvra::renewer
