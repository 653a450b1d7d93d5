#pragma once

#include "fixtures/test_company.h"
#include "sync/clock.h"
#include "sync/frame_channel.h"
#include "sync/frame_reader.h"
#include "sync/random_source.h"

#include <nlohmann/json.hpp>
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QTcpServer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kuvra::testing {

class TestRelay;

// Ways the test Head can get its side of the handshake wrong, one switch each.
struct HandshakeFaults {
    bool versionTwo = false;          // its hello says "v": 2
    bool shortEphemeral = false;      // a 31-byte "e"
    bool noBox = false;               // no "box" in its hello
    bool zeroEphemeral = false;       // an all-zero "e", a low-order point
    bool extraKeyHashed = false;      // an extra key in its hello, hashed into its own h2 too
    bool extraKeyNotHashed = false;   // an extra key in its hello that its own h2 leaves out
    bool wrongGeneration = false;     // keys from another secret generation than "p" names
    bool floatValue = false;          // a floating-point value in its hello
    bool anotherCompany = false;      // presents the chain of a Head of another company
    bool badSignature = false;        // its identity signature has one byte changed
    bool silent = false;              // never answers the device's hello
    bool frameAfterAuth = false;      // sends earlyFrame sealed the moment message 3 is in
};

// What the Head computed in one handshake, worked out on its own.
struct HandshakeRecord {
    QByteArray message1, message2, message3; // frames as they crossed the channel
    QByteArray h1, h2, h3, h4;
    QByteArray responderBoxKey, initiatorBoxKey;
    QByteArray initiatorToResponderKey, responderToInitiatorKey;
    std::int64_t generation = -1; // of the secret that "p" named
    CertificateChain deviceChain;
};

// One call or command the Head received.
struct ReceivedCall {
    std::int64_t id = -1;
    QString name;
    nlohmann::json arguments;
    std::optional<nlohmann::json> cmd; // the command block, as sent
    bool signatureValid = false;       // for a command: it verified and its nonce was fresh
    QByteArray frame;                  // the plaintext as received
    DeviceCertificate device;          // the calling device's own certificate, from its handshake
};

// How the Head answers one call.
struct CallAnswer {
    // Drop: no answer; the Head closes the session on receiving the call.
    enum class Kind { Result, Error, None, Drop };
    Kind kind = Kind::Result;
    std::optional<nlohmann::json> result;  // "r"; left out when absent
    std::optional<std::string> code;       // "code" of an error; left out when absent
    std::optional<std::string> message;    // "msg" of an error; left out when absent
    std::chrono::milliseconds delay{0};    // on the Head's clock
    bool holdForNext = false;              // sent only right after the next call's answer
    bool twice = false;                    // the same answer sent twice
    // "r" as this text, in place of result: for values canonical JSON refuses to write (1.0).
    std::optional<std::string> rawResult;

    static CallAnswer withResult(nlohmann::json value);
    static CallAnswer withError(std::optional<std::string> code, std::optional<std::string> message);
    static CallAnswer none();
    static CallAnswer drop();
};

using CallScript = std::function<CallAnswer(const ReceivedCall &)>;

class HeadConnection;

// Takes over a connection whose device opened it for "sync": every later message goes to it.
class SyncService {
public:
    virtual ~SyncService() = default;
    virtual void opened(HeadConnection &connection) = 0;
    virtual void received(HeadConnection &connection, const nlohmann::json &message) = 0;
};

// One device connected to the Head, from its handshake to its end.
class HeadConnection : public std::enable_shared_from_this<HeadConnection> {
public:
    struct Setup;
    HeadConnection(std::unique_ptr<FrameChannel> channel, std::shared_ptr<const Setup> setup);
    ~HeadConnection();

    void start();
    void shutDown();

    // Spins until the handshake is done (true) or the Head refused or the channel ended.
    bool waitForHandshake();
    bool handshakeDone() const { return record_.has_value(); }
    const HandshakeRecord &record() const { return *record_; }
    // Why the Head gave up on the device, if it did.
    const std::optional<std::string> &refusal() const { return refusal_; }

    // Every frame the Head opened, in order, the purpose frame first.
    const std::vector<QByteArray> &opened() const { return opened_; }
    bool waitForOpened(std::size_t count);
    // Frames opened since the start, also those forgotten.
    std::size_t openedTotal() const { return openedTotal_; }
    // Drops what was recorded so far, so long runs stay small.
    void forget();
    const std::vector<ReceivedCall> &calls() const { return calls_; }
    bool waitForCalls(std::size_t count);
    // The device's session frames as the channel carried them, after the handshake.
    const std::vector<QByteArray> &rawFrames() const { return raw_; }

    // Seals plaintext with the next counter of the Head's direction and sends it.
    void sendSealed(const QByteArray &plaintext);
    void sendJson(const nlohmann::json &message);
    void sendChanged(const nlohmann::json &topics);
    // Answers a call whose script answered none, now.
    void answerHeld(std::int64_t id, const CallAnswer &answer);
    // Seals with the next counter without sending, for frames the test reorders itself.
    QByteArray sealNext(const QByteArray &plaintext);
    void sendRaw(const QByteArray &frame);
    void closeChannel();

    bool ended() const { return ended_; }
    bool waitForEnd();
    // The Head's clock, for services that pace what they send.
    Clock &clock() const;

private:
    QCoro::Task<void> run();
    QCoro::Task<void> closeOnce();
    void handle(const QByteArray &plaintext);
    void answer(const ReceivedCall &call, const CallAnswer &answer);
    void sendAnswer(std::int64_t id, const CallAnswer &answer);
    bool verifyCommand(const ReceivedCall &call);

    std::unique_ptr<FrameChannel> channel_;
    std::shared_ptr<const Setup> setup_;
    std::unique_ptr<FrameReader> reader_;
    std::optional<HandshakeRecord> record_;
    std::optional<std::string> refusal_;
    std::vector<QByteArray> opened_;
    std::vector<ReceivedCall> calls_;
    std::vector<QByteArray> raw_;
    std::size_t openedTotal_ = 0;
    std::uint64_t sendCounter_ = 0;
    std::uint64_t receiveCounter_ = 0;
    QSet<QByteArray> nonces_;
    std::vector<std::pair<std::int64_t, CallAnswer>> held_;
    std::vector<std::unique_ptr<ScheduledTimer>> delayed_;
    bool ended_ = false;
    bool closed_ = false;
    bool shutDown_ = false;
    bool syncing_ = false;
};

// The Head's side of sessions, calls and commands, on 127.0.0.1 and, when asked, hosting a
// meeting point at the test relay. Its handshake and checks are its own, written from the
// protocol rather than taken from the device's code, so a fault on one side is not hidden by
// the same fault on the other.
class TestHead {
public:
    // A frame the Head seals right after message 3 when frameAfterAuth is set.
    static const QByteArray earlyFrame;

    explicit TestHead(const TestCompany &company, Clock &clock = Clock::system(),
                      RandomSource &random = RandomSource::secure());
    ~TestHead();

    quint16 port() const { return port_; }
    // Listens on port of 127.0.0.1 from now on instead (0: one the system picks), as a Head
    // set up on a known port is; throws when the port is taken.
    void listenOn(quint16 port);
    // A Head that is down refuses every connection on its port, as a stopped Head's computer
    // does; up again, it listens on the same port. Connections already made carry on.
    void setDown(bool down);

    // Apply to connections that come after they are set.
    HandshakeFaults faults;
    CallScript script;
    // Whose chain and key the Head shows in the handshake; the company Head when unset.
    const TestDevice *presenting = nullptr;
    // Serves sessions opened for "sync"; it must outlive the Head.
    SyncService *sync = nullptr;

    // Waits at the relay's meeting point for one device.
    void hostAt(TestRelay &relay, const QString &point);

    // The next connection, waiting on the event loop until a device comes.
    HeadConnection &nextConnection();
    std::size_t connectionCount() const { return connections_.size(); }
    // Whether every connection so far has ended: no session of the Head is open.
    bool everyConnectionEnded() const;
    // Every connection so far, in the order they came, without waiting.
    HeadConnection &connectionAt(std::size_t index) { return *connections_.at(index); }

private:
    void accept(std::unique_ptr<FrameChannel> channel);

    const TestCompany &company_;
    Clock *clock_;
    RandomSource *random_;
    QTcpServer server_;
    quint16 port_ = 0;
    std::vector<std::shared_ptr<HeadConnection>> connections_;
    std::size_t handedOut_ = 0;
};

} // namespace kuvra::testing
