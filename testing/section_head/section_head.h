#pragma once

#include "core/section/section_backend.h"
#include "section_head/demo_company.h"
#include "head/test_head.h"
#include "head_link/head_locator.h"
#include "head_link/shell_link.h"
#include "support/manual_clock.h"

#include <nlohmann/json.hpp>
#include <QSet>
#include <QString>

#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <vector>

namespace kuvra::testing {

// A section backend over a ShellLink, as the workspace makes one per section page: calls and
// commands go to the link unchanged, the notices are the link's for Port::topic.
template<typename Port>
class LinkBackend final : public Port {
public:
    LinkBackend(ShellLink &link, bool canManage) : link_(&link), canManage_(canManage) {}

    QCoro::Task<nlohmann::json> call(QString name, nlohmann::json arguments) override
    {
        return link_->call(std::move(name), std::move(arguments));
    }
    QCoro::Task<nlohmann::json> command(QString name, nlohmann::json arguments) override
    {
        return link_->command(std::move(name), std::move(arguments));
    }
    TopicChanges changes() override { return link_->changesOf(QString::fromLatin1(Port::topic)); }
    bool canManage() const override { return canManage_; }

private:
    ShellLink *link_;
    bool canManage_;
};

// The far side of every person-mode section in tests: the test Head with the owner's ShellLink
// over it on loopback. Answers are scripted by call name, can be held until the test releases
// them, and everything the Head received stays readable. The link's own calls ("head.info",
// "relay.tokens", "head.secret") are answered here and left out of what the sections sent.
class SectionHead {
public:
    SectionHead();
    ~SectionHead();
    SectionHead(const SectionHead &) = delete;
    SectionHead &operator=(const SectionHead &) = delete;

    // The clock of the link and the Head; a held call never times out unless it is advanced.
    ManualClock clock;

    ShellLink &link() { return *link_; }

    // When set, calls with nothing scripted are answered by the demo company instead of echoed.
    DemoCompany *demo = nullptr;
    TestHead &head() { return *head_; }

    // A backend of Port over the link.
    template<typename Port>
    std::shared_ptr<Port> backend(bool canManage)
    {
        return std::make_shared<LinkBackend<Port>>(*link_, canManage);
    }

    // How the next calls of name are answered: each call takes the first answer queued and the
    // last one stays for every later call. Replaces what was queued.
    void answer(const QString &name, nlohmann::json result);
    void refuse(const QString &name, const std::string &code, const std::string &message);
    void script(const QString &name, CallAnswer answer);
    // Adds to the queue of name instead of replacing it.
    void thenAnswer(const QString &name, nlohmann::json result);
    void thenRefuse(const QString &name, const std::string &code, const std::string &message);
    // Calls of name that come from now on get no answer until released.
    void hold(const QString &name);
    // Their answers come as scripted again (held ones stay held).
    void stopHolding(const QString &name);
    // Held calls of name, oldest first.
    std::size_t heldCount(const QString &name) const;
    const ReceivedCall &heldCall(const QString &name, std::size_t index) const;
    // Answers the index-th held call of name and forgets it.
    void release(const QString &name, std::size_t index, CallAnswer answer);
    void releaseWith(const QString &name, std::size_t index, nlohmann::json result);

    // A change notice naming topics (empty: anything may have changed), on the live connection.
    void notify(const QSet<QString> &topics);
    // Stops the Head and drops the connection: the link's next call fails with its connection
    // error. up() lets the next call connect again.
    void down();
    void up();
    // The owner's key fails every command's signature with failure from now on (a dismissed
    // presence prompt, a key the keyring no longer holds): nothing is sent. The session's own
    // signatures still succeed. signAgain() ends it.
    void failSigning(std::exception_ptr failure);
    void signAgain();

    // What the sections sent, over every connection, in order.
    std::vector<ReceivedCall> received() const;
    std::vector<ReceivedCall> received(const QString &name) const;
    // Spins the event loop until count calls of name arrived.
    bool waitFor(const QString &name, std::size_t count);

private:
    CallAnswer answerFor(const ReceivedCall &call);

    struct Held {
        std::size_t connection;
        ReceivedCall call;
    };

    std::unique_ptr<TestHead> head_;
    std::unique_ptr<ShellLink> link_;
    std::shared_ptr<HeadLocator> locator_;
    std::shared_ptr<std::exception_ptr> signingFailure_ = std::make_shared<std::exception_ptr>();
    std::map<QString, std::deque<CallAnswer>> answers_;
    QSet<QString> holding_;
    std::map<QString, std::vector<Held>> held_;
};

} // namespace kuvra::testing
