#pragma once

#include "kuvra_people/kuvra_config.h"
#include "kuvra_people/link_for.h"

#include "fixtures/test_company.h"
#include "head/test_head.h"
#include "head_link/memory_vault.h"
#include "head_link/software_sigilbox.h"
#include "support/manual_clock.h"
#include "support/run_task.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <vector>

namespace kuvra::people_test {

using Json = nlohmann::json;
using testing::CallAnswer;
using testing::ReceivedCall;

inline const testing::TestCompany &company()
{
    static const testing::TestCompany instance;
    return instance;
}

// A browse that never finds a Head, so tests reach the test Head by its enrolled address only.
class SilentBrowser final : public DnsSdBrowser {
public:
    void subscribe(DnsSdEvents) override {}
    void start() override {}
    void resolve(const QString &) override {}
    void stop() override {}
};

// Records what person mode shows and hands out the wake-ups and push token the test sets.
class RecordingNotifier final : public KuvraNotifier {
public:
    QList<NoticeEntry> shown;
    int shows = 0;
    std::optional<QString> token;
    bool failShow = false;
    Broadcast<std::optional<QString>> tapEvents;
    Broadcast<PushWake> wakeEvents;

    Taps taps() override { return tapEvents.listen(); }
    Wakes wakes() override { return wakeEvents.listen(); }
    QCoro::Task<std::optional<QString>> pushToken() override { co_return std::optional<QString>(token); }
    QCoro::Task<void> show(QList<NoticeEntry> notices) override
    {
        if (failShow)
            throw StateError("No notification service");
        ++shows;
        shown.append(notices);
        co_return;
    }
    QList<std::int64_t> shownIds() const
    {
        QList<std::int64_t> ids;
        for (const NoticeEntry &entry : shown)
            ids.append(entry.id);
        return ids;
    }
};

// The owner's computer enrolled with the test Head, whose answers the test scripts by call name.
// Calls it has no answer for fail with "unknown"; the link's own calls get empty answers.
struct PeopleRig {
    testing::ManualClock clock;
    testing::TestHead head{company()};
    std::map<QString, std::function<CallAnswer(const ReceivedCall &)>> answers;
    std::vector<ReceivedCall> calls;
    std::shared_ptr<MemoryVault> vault = std::make_shared<MemoryVault>();
    QList<QList<RelayToken>> tokenChanges;
    QList<DeviceEnrolment> enrolments;
    std::shared_ptr<ShellLink> link;

    explicit PeopleRig(QList<RelayToken> tokens = company().tokens)
    {
        head.script = [this](const ReceivedCall &call) {
            calls.push_back(call);
            if (const auto found = answers.find(call.name); found != answers.end())
                return found->second(call);
            if (call.name == "head.info" || call.name == "relay.tokens")
                return CallAnswer::withResult(Json::object());
            return CallAnswer::withError("unknown", "No such call");
        };
        link = linkFor(state(std::move(tokens)), [this](DeviceEnrolment e) { enrolments.append(e); },
                       [this](QList<RelayToken> held) { tokenChanges.append(held); }, options());
    }

    // Other holders (a watcher's catch-up still waiting for its answer) may keep the link after
    // the rig; it is closed first, so it never reaches for the rig's clock once that is gone, as
    // the workspace closes every link it lets go.
    ~PeopleRig()
    {
        if (link)
            testing::runTask(link->close());
    }
    PeopleRig(const PeopleRig &) = delete;
    PeopleRig &operator=(const PeopleRig &) = delete;

    LinkForOptions options()
    {
        return {.clock = &clock, .mdns = [](const QString &) { return std::make_unique<SilentBrowser>(); }};
    }

    ShellState state(QList<RelayToken> tokens = company().tokens) const
    {
        const auto &owner = company().owner;
        DeviceEnrolment enrolment(owner.chain, company().anchor, company().secret,
                                  {QStringLiteral("127.0.0.1:%1").arg(head.port())});
        return ShellState(SoftwareKeyRef{owner.key.privateScalar()}, std::make_shared<SoftwareSigilbox>(),
                          enrolment, std::move(tokens));
    }

    void answer(const QString &name, Json result)
    {
        answers[name] = [result](const ReceivedCall &) { return CallAnswer::withResult(result); };
    }

    std::vector<Json> argumentsOf(const QString &name) const
    {
        std::vector<Json> found;
        for (const ReceivedCall &call : calls)
            if (call.name == name)
                found.push_back(call.arguments);
        return found;
    }
};

} // namespace kuvra::people_test
