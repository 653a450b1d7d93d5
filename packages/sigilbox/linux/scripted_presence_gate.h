#pragma once

#include "presence_gate.h"

#include <QStringList>

#include <deque>

namespace kuvra::sigilbox {

// A presence gate that answers from a script instead of asking anyone: for tests of the plug-in
// and of the app side of its channel. Unscripted checks are approved.
class ScriptedPresenceGate final : public PresenceGate {
public:
    bool available() const override { return available_; }
    QCoro::Task<PresenceOutcome> confirm(QString reason) override;

    void setAvailable(bool available) { available_ = available; }
    void script(PresenceOutcome outcome) { script_.push_back(std::move(outcome)); }
    // The reason of every check asked for, in order.
    const QStringList &asked() const { return asked_; }

private:
    bool available_ = true;
    std::deque<PresenceOutcome> script_;
    QStringList asked_;
};

} // namespace kuvra::sigilbox
