/*
 * Runs a test Head and a device link to it in one process, so that sections can be tried against
 * answers a test chooses. Calls leave through the ShellLink, reach the TestHead and come back to
 * answerFor, which holds them, takes the next scripted answer, asks the demo or echoes the call,
 * in that order. Tests can also make command signatures fail, send change notices, take the Head
 * down and read back which calls arrived.
 */
#include "section_head.h"

#include "head_link/head_link.h"

#include "fixtures/test_company.h"
#include "support/run_task.h"

#include <stdexcept>

namespace kuvra::testing {
namespace {

using Json = nlohmann::json;

const TestCompany &company()
{
    static const TestCompany instance;
    return instance;
}

// Calls that received() leaves out, so that tests count just what the sections asked for.
bool linkOwn(const QString &name)
{
    return name == QLatin1String("head.info") || name == QLatin1String("head.secret")
           || name == QLatin1String("relay.tokens");
}

// The test Head, wherever it listens.
class AtTheHead final : public HeadLocator {
public:
    explicit AtTheHead(quint16 port) : port_(port) {}
    QCoro::Task<QList<HeadCandidate>> find() override
    {
        // One candidate on the loopback address, with the port the test Head took.
        co_return QList<HeadCandidate>{{QStringLiteral("127.0.0.1"), port_}};
    }
    QCoro::Task<void> stop() override { co_return; }

private:
    quint16 port_;
};

// Twenty tokens that differ in id and bytes: number 3 is t-3, with sixteen bytes of 3 and
// thirty-two of 4.
QList<RelayToken> fullWallet()
{
    QList<RelayToken> tokens;
    for (int i = 0; i < 20; ++i)
        tokens.append({QStringLiteral("t-%1").arg(i), QByteArray(16, char(i)), QByteArray(32, char(i + 1))});
    return tokens;
}

// The owner's key, which fails the signatures of commands while a failure is set.
class FailingSigner final : public DeviceSigner {
public:
    // The failure is shared with the SectionHead, which can set or clear it after this signer has
    // moved into the link.
    FailingSigner(P256SoftwareKey key, std::shared_ptr<std::exception_ptr> failure)
        : key_(std::move(key)), failure_(std::move(failure))
    {
    }

    QString deviceId() const override { return key_.deviceId(); }
    QByteArray publicKey() const override { return key_.publicKey(); }
    QCoro::Task<QByteArray> sign(QByteArray message) override
    {
        // Other messages are signed as usual even while a failure is set. The exception reaches
        // whoever awaits the signature.
        if (*failure_ && message.startsWith("kuvra-sync-v1 command"))
            std::rethrow_exception(*failure_);
        auto signing = key_.sign(std::move(message));
        co_return co_await std::move(signing);
    }

private:
    P256SoftwareKey key_;
    std::shared_ptr<std::exception_ptr> failure_;
};

} // namespace

SectionHead::SectionHead() : head_(std::make_unique<TestHead>(company(), clock))
{
    // Set before the link exists, so the first call already finds it. It captures this, so the
    // object must stay where it was built.
    head_->script = [this](const ReceivedCall &call) { return answerFor(call); };
    locator_ = std::make_shared<AtTheHead>(head_->port());
    HeadLinkOptions options;
    options.clock = &clock;
    options.locators = QList<std::shared_ptr<HeadLocator>>{locator_};
    options.tokens = TokenWallet(fullWallet());
    const TestCompany &c = company();
    auto headLink = std::make_unique<HeadLink>(std::make_shared<FailingSigner>(c.owner.key, signingFailure_),
                                               DeviceEnrolment(c.owner.chain, c.anchor, c.secret, {}),
                                               std::move(options));
    link_ = std::make_unique<ShellLink>(std::move(headLink), [](DeviceEnrolment) {}, ShellLinkOptions{&clock});
}

// Closes the link while the Head is still there to talk to; head_ goes afterwards with the other
// members.
SectionHead::~SectionHead()
{
    runTask(link_->close());
    link_.reset();
}

// Lasts for each command until signAgain() clears it.
void SectionHead::failSigning(std::exception_ptr failure)
{
    *signingFailure_ = std::move(failure);
}

void SectionHead::signAgain()
{
    *signingFailure_ = nullptr;
}

void SectionHead::answer(const QString &name, Json result)
{
    script(name, CallAnswer::withResult(std::move(result)));
}

void SectionHead::refuse(const QString &name, const std::string &code, const std::string &message)
{
    script(name, CallAnswer::withError(code, message));
}

// Replaces whatever was queued for the name. A queue of one is not used up, so this answer repeats
// until it is scripted anew.
void SectionHead::script(const QString &name, CallAnswer answer)
{
    answers_[name] = {std::move(answer)};
}

// Adds to the queue: after answer(A) and thenAnswer(B), the calls get A, B, B and so on.
void SectionHead::thenAnswer(const QString &name, Json result)
{
    answers_[name].push_back(CallAnswer::withResult(std::move(result)));
}

void SectionHead::thenRefuse(const QString &name, const std::string &code, const std::string &message)
{
    answers_[name].push_back(CallAnswer::withError(code, message));
}

void SectionHead::hold(const QString &name) { holding_.insert(name); }

// Calls already held stay held until they are released; just later ones are answered at once.
void SectionHead::stopHolding(const QString &name) { holding_.remove(name); }

std::size_t SectionHead::heldCount(const QString &name) const
{
    const auto found = held_.find(name);
    return found == held_.end() ? 0 : found->second.size();
}

// Throws std::out_of_range when no such call is held.
const ReceivedCall &SectionHead::heldCall(const QString &name, std::size_t index) const
{
    return held_.at(name).at(index).call;
}

void SectionHead::release(const QString &name, std::size_t index, CallAnswer answer)
{
    auto &calls = held_.at(name);
    // Copied, because the erase below would leave a reference dangling. Later calls move down by
    // one: after releasing index 0, the former index 1 is 0.
    const Held held = calls.at(index);
    calls.erase(calls.begin() + std::ptrdiff_t(index));
    head_->connectionAt(held.connection).answerHeld(held.call.id, answer);
}

void SectionHead::releaseWith(const QString &name, std::size_t index, Json result)
{
    release(name, index, CallAnswer::withResult(std::move(result)));
}

void SectionHead::notify(const QSet<QString> &topics)
{
    // Without this check, the count minus one below would wrap around to a huge index.
    if (head_->connectionCount() == 0)
        throw std::logic_error("No device is connected to hear the notice");
    Json names = Json::array();
    for (const QString &topic : topics)
        names.push_back(topic.toStdString());
    // The newest connection is the one the link uses after a reconnect.
    head_->connectionAt(head_->connectionCount() - 1).sendChanged(names);
}

void SectionHead::down()
{
    // Marked down before the channels close, so that a link which reconnects at once does not find
    // the Head up.
    head_->setDown(true);
    for (std::size_t i = 0; i < head_->connectionCount(); ++i)
        head_->connectionAt(i).closeChannel();
    spinUntil([&] { return !link_->connected(); });
}

// Does not wait for the link to connect again.
void SectionHead::up() { head_->setDown(false); }

std::vector<ReceivedCall> SectionHead::received() const
{
    // Goes through the connections in order, so calls from before a reconnect come first.
    std::vector<ReceivedCall> calls;
    for (std::size_t i = 0; i < head_->connectionCount(); ++i) {
        for (const ReceivedCall &call : head_->connectionAt(i).calls()) {
            if (!linkOwn(call.name))
                calls.push_back(call);
        }
    }
    return calls;
}

std::vector<ReceivedCall> SectionHead::received(const QString &name) const
{
    std::vector<ReceivedCall> calls;
    for (const ReceivedCall &call : received()) {
        if (call.name == name)
            calls.push_back(call);
    }
    return calls;
}

// Counts from the beginning, not from this call: to wait for a second save after a first, ask for
// 2.
bool SectionHead::waitFor(const QString &name, std::size_t count)
{
    return spinUntil([&] { return received(name).size() >= count; });
}

CallAnswer SectionHead::answerFor(const ReceivedCall &call)
{
    // Answered before holds and scripts are looked at, so neither has an effect on this name.
    if (call.name == QLatin1String("head.info"))
        return CallAnswer::withResult(Json::object());
    if (holding_.contains(call.name)) {
        // Remembers the newest connection, so that release() can answer on it later.
        held_[call.name].push_back({head_->connectionCount() - 1, call});
        return CallAnswer::none();
    }
    auto found = answers_.find(call.name);
    if ((found == answers_.end() || found->second.empty()) && demo)
        return demo->answer(call);
    // Neither script nor demo: echoes the name and arguments, so a test can check what was sent.
    if (found == answers_.end() || found->second.empty())
        return CallAnswer::withResult({{"m", call.name.toStdString()}, {"a", call.arguments}});
    std::deque<CallAnswer> &queue = found->second;
    CallAnswer next = queue.front();
    // The last answer stays in the queue and serves each further call.
    if (queue.size() > 1)
        queue.pop_front();
    return next;
}

} // namespace kuvra::testing
