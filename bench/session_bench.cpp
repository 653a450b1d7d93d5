// The secure session and calls on loopback TCP, device and test Head in one process: bulk
// throughput of 16 KiB frames against the bare ChaCha20-Poly1305 seal and open of the same
// bytes measured in the same run, handshakes per second, and small calls per second.
#include "fixtures/test_company.h"
#include "till_setup.h"
#include "head/test_head.h"
#include "support/run_task.h"
#include "sync/calls.h"
#include "sync/crypto_util.h"
#include "sync/session.h"
#include "sync/socket_channel.h"

#include <benchmark/benchmark.h>
#include <botan/aead.h>

#include <QCoreApplication>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using kuvra::testing::runTask;
using kuvra::testing::spinUntil;

// Each benchmark starts its own TestHead, connects through openSession and waits for coroutines
// with runTask. The throughput run counts frames once the Head has opened them, so its figure
// covers sealing, the socket and opening. The handshake run opens and closes a session per
// iteration, and the call run keeps one session and waits for each reply before the next call.
constexpr qsizetype frameSize = 16 * 1024;
constexpr int framesPerBatch = 64;

using kuvra::bench::ensureApplication;
using kuvra::bench::company;

// Connects with a limit of three seconds, then hands the channel over to the handshake, which runs
// with the owner's certificate chain and key, the company's anchor and its secret. The caller owns
// the resulting session.
QCoro::Task<std::unique_ptr<kuvra::SecureSession>> openSession(quint16 port)
{
    auto connecting = kuvra::SocketFrameChannel::connect("127.0.0.1", port, 3s);
    std::unique_ptr<kuvra::FrameChannel> channel = co_await std::move(connecting);
    kuvra::SessionIdentity identity(company().owner.chain,
                                    std::make_shared<kuvra::P256SoftwareKey>(company().owner.key));
    auto handshake = kuvra::initiateSession(std::move(channel), company().anchor, nullptr,
                                            std::move(identity), {}, company().secret);
    std::unique_ptr<kuvra::SecureSession> session = co_await std::move(handshake);
    co_return session;
}

// Bytes per second of Botan's ChaCha20-Poly1305 sealing and opening 16 KiB in place, driven
// directly with one cipher object per direction.
double rawAeadRate()
{
    auto encryptor = Botan::AEAD_Mode::create_or_throw("ChaCha20Poly1305", Botan::ENCRYPTION);
    auto decryptor = Botan::AEAD_Mode::create_or_throw("ChaCha20Poly1305", Botan::DECRYPTION);
    const std::vector<uint8_t> key(32, 0x42);
    encryptor->set_key(key);
    decryptor->set_key(key);
    // Sealing appends the 16-byte tag to this buffer and opening takes it off again, so every
    // round starts with exactly frameSize bytes.
    Botan::secure_vector<uint8_t> buffer(frameSize, 0x17);
    constexpr int rounds = 4000;
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t counter = 0; counter < rounds; ++counter) {
        // Each round has its own nonce, and both directions must start with the same one, or the
        // tag check in the decryptor's finish throws.
        const QByteArray nonce = kuvra::counterNonce(counter);
        encryptor->start(reinterpret_cast<const uint8_t *>(nonce.constData()), 12);
        encryptor->finish(buffer);
        decryptor->start(reinterpret_cast<const uint8_t *>(nonce.constData()), 12);
        decryptor->finish(buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // Each byte counts once although it is both sealed and opened: 4,000 rounds of 16,384 bytes
    // are 65,536,000 bytes.
    return double(rounds) * frameSize / elapsed.count();
}

void sessionThroughput16KiB(benchmark::State &state)
{
    ensureApplication();
    // Measured before the Head and the session exist, so their work does not slow the baseline.
    const double baseline = rawAeadRate();
    kuvra::testing::TestHead head(company());
    auto session = runTask(openSession(head.port()));
    kuvra::testing::HeadConnection &connection = head.nextConnection();
    if (!connection.waitForHandshake()) {
        state.SkipWithError("no handshake");
        return;
    }
    const QByteArray frame(frameSize, '\x17');
    std::size_t expected = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // One iteration sends 64 frames of 16 KiB, 1 MiB in all. The sends are not awaited one by
        // one: a QCoro task starts at once and goes on after its handle is dropped.
        for (int i = 0; i < framesPerBatch; ++i)
            auto sending = session->send(frame);
        expected += framesPerBatch;
        // The count expected is never reset, so it is held against the connection's running total:
        // 64 after the first iteration, 192 after the third.
        if (!spinUntil([&] { return connection.openedTotal() >= expected; })) {
            state.SkipWithError("the Head fell behind");
            return;
        }
        connection.forget();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double bytes = double(expected) * frameSize;
    state.SetBytesProcessed(std::int64_t(bytes));
    state.counters["raw_aead_bytes_per_second"] = baseline;
    // A value of 1 would mean that the session costs nothing beyond the cipher; 400 MB/s against a
    // baseline of 1,000 MB/s gives 0.4.
    state.counters["vs_raw_aead"] = bytes / elapsed.count() / baseline;
    runTask(session->close());
}

void handshakes(benchmark::State &state)
{
    ensureApplication();
    kuvra::testing::TestHead head(company());
    for (auto _ : state) {
        auto session = runTask(openSession(head.port()));
        runTask(session->close());
    }
    state.SetItemsProcessed(state.iterations());
}

void smallCalls(benchmark::State &state)
{
    ensureApplication();
    kuvra::testing::TestHead head(company());
    // The client takes ownership of the session, so closing the client at the end is the only
    // close here.
    kuvra::CallClient client(runTask(openSession(head.port())),
                             std::make_shared<kuvra::P256SoftwareKey>(company().owner.key));
    kuvra::testing::HeadConnection &connection = head.nextConnection();
    std::int64_t count = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(runTask(client.call("head.ping", {{"n", count}})));
        // The counter is also the call's argument, so each request carries a different number.
        if (++count % 1024 == 0)
            connection.forget();
    }
    state.SetItemsProcessed(state.iterations());
    runTask(client.close());
}

} // namespace

BENCHMARK(sessionThroughput16KiB)->Unit(benchmark::kMillisecond);
BENCHMARK(handshakes)->Unit(benchmark::kMicrosecond);
BENCHMARK(smallCalls)->Unit(benchmark::kMicrosecond);
