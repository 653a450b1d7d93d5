// One SPAKE2 exchange with both sides computed in process, and one whole enrolment over
// loopback TCP against the test Head's enrolment responder, each reported in milliseconds.
#include "fixtures/test_company.h"
#include "till_setup.h"
#include "head/enrolment_responder.h"
#include "head/spake2_side_b.h"
#include "support/run_task.h"
#include "sync/enrolment.h"
#include "sync/join_code.h"
#include "sync/socket_channel.h"
#include "sync/spake2.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

using namespace std::chrono_literals;

using kuvra::bench::ensureApplication;

// Times the password-based key exchange by itself, then a full enrolment that runs over a loopback
// connection. The first computes both sides in one thread with no I/O. The second runs the enrol
// coroutine to its end for each round against one responder that stays up for the whole benchmark.
void BM_Spake2Exchange(benchmark::State &state)
{
    const QByteArray w = kuvra::JoinCode::parse("7K3MP9QX").w();
    const QByteArray y(32, '\x42');
    for (auto _ : state) {
        kuvra::Spake2 a = kuvra::Spake2::start("kuvra-sync-v1 join device", "kuvra-sync-v1 join head", w);
        // Side B gets a fixed secret and has to start before side A finishes, because A needs B's
        // share and B in turn needs A's message.
        const auto b = kuvra::testing::Spake2SideB::start("kuvra-sync-v1 join device", "kuvra-sync-v1 join head", w, y);
        const kuvra::Spake2Keys keys = a.finish(b.share);
        benchmark::DoNotOptimize(b.finish(a.message()).macB == keys.confirmationB());
    }
}
BENCHMARK(BM_Spake2Exchange)->Unit(benchmark::kMillisecond);

// The channel is moved into the enrolment and used up, so each round opens a connection of its own
// and the connecting counts in the time.
QCoro::Task<kuvra::Enrolment> enrol(quint16 port, kuvra::EnrolmentQr code)
{
    auto connecting = kuvra::SocketFrameChannel::connect("127.0.0.1", port, 5s);
    std::unique_ptr<kuvra::FrameChannel> channel = co_await connecting;
    auto signer = std::make_shared<kuvra::P256SoftwareKey>(kuvra::testing::TestCompany::keyFor("phone-new", 900));
    auto enrolling = kuvra::enrolDevice(std::move(channel), std::nullopt, signer, "Bench", code);
    kuvra::Enrolment enrolment = co_await enrolling;
    co_return enrolment;
}

void BM_EnrolmentOnLoopback(benchmark::State &state)
{
    ensureApplication();
    // Static, so the company is made once even if the library calls this function several times
    // while it settles on an iteration count.
    static const kuvra::testing::TestCompany company;
    kuvra::testing::EnrolmentResponder head(company);
    const quint16 port = head.listen();
    const kuvra::EnrolmentQr code = kuvra::EnrolmentQr::parse(head.codeText());
    for (auto _ : state)
        benchmark::DoNotOptimize(kuvra::testing::runTask(enrol(port, code)).chain.size());
}
BENCHMARK(BM_EnrolmentOnLoopback)->Unit(benchmark::kMillisecond);

} // namespace
