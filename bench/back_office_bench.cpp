// Console page loads per second through the back office's loopback proxy, against the same
// "console.fetch" calls made straight over the link, in the same run: the ratio is what the
// proxy's HTTP handling costs on top of the link.
#include "kuvra_people/link_for.h"
#include "till_setup.h"
#include "kuvra_people/shell/shell_proxy.h"

#include "fixtures/test_company.h"
#include "head/test_head.h"
#include "head_link/software_sigilbox.h"
#include "support/run_task.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTcpSocket>

namespace {

using Json = nlohmann::json;
using kuvra::testing::CallAnswer;
using kuvra::testing::ReceivedCall;
using kuvra::testing::runTask;
using kuvra::testing::spinUntil;

// Times the same page fetched two ways from one test Head in this process: as HTTP requests
// through the shell proxy, and as direct calls on the link that the proxy is built over. Both
// paths share one lazily built set of Head, link and proxy, so they meet the same scripted answer.
// Rounds alternate between the two, and their summed seconds become the rates and the ratio.
constexpr int requests = 200;

using kuvra::bench::ensureApplication;

// Drops the events it is given and finds nothing, so the link gets no address from discovery and
// has just the loopback one in the enrolment.
class NoBrowse final : public kuvra::DnsSdBrowser {
public:
    void subscribe(kuvra::DnsSdEvents) override {}
    void start() override {}
    void resolve(const QString &) override {}
    void stop() override {}
};

// Member order matters: the Head is built from the company and the proxy over the link, and
// destruction runs the other way, so the proxy goes first and the company last.
struct ConsoleHead {
    kuvra::testing::TestCompany company;
    kuvra::testing::TestHead head{company};
    std::shared_ptr<kuvra::ShellLink> link;
    std::shared_ptr<kuvra::ShellProxy> proxy;

    ConsoleHead()
    {
        // The page is 18 + 4000 + 4 = 4022 bytes and has its one closing tag at the very end,
        // which viaProxy relies on to see where an answer stops. In the call's answer it travels
        // as 5364 characters of base64.
        const QByteArray page = QByteArray("<!DOCTYPE html><p>") + QByteArray(4000, 'x') + "</p>";
        // The page is captured by value because the script is called long after the constructor
        // has returned.
        head.script = [page](const ReceivedCall &call) {
            if (call.name != "console.fetch")
                return CallAnswer::withResult(Json::object());
            return CallAnswer::withResult({{"status", 200},
                                           {"headers", {{"content-type", "text/html"}}},
                                           {"body", page.toBase64().toStdString()}});
        };
        const auto &owner = company.owner;
        kuvra::DeviceEnrolment enrolment(owner.chain, company.anchor, company.secret,
                                         {QStringLiteral("127.0.0.1:%1").arg(head.port())});
        kuvra::ShellState state(kuvra::SoftwareKeyRef{owner.key.privateScalar()},
                                std::make_shared<kuvra::SoftwareSigilbox>(), enrolment, company.tokens);
        link = kuvra::linkFor(state, {}, {}, {.mdns = [](const QString &) { return std::make_unique<NoBrowse>(); }});
        proxy = runTask(kuvra::ShellProxy::start(kuvra::ShellProxy::carrierOver(link),
                                                 [l = link] { return l->changes().listen(); }, "Try again"));
    }
};

ConsoleHead &consoleHead()
{
    ensureApplication();
    // Built on the first call, after the application exists, and then reused, so enrolling and
    // starting the proxy cost nothing in later rounds.
    static ConsoleHead instance;
    return instance;
}

double viaLink(int count)
{
    ConsoleHead &c = consoleHead();
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        runTask(c.link->call("console.fetch", Json{{"method", "GET"}, {"path", "/head/"}, {"headers", Json::object()}}));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

// Sends its requests one at a time over a single kept-open connection, waiting for a whole answer
// before the next. Connecting happens before the clock starts.
double viaProxy(int count)
{
    ConsoleHead &c = consoleHead();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, c.proxy->port());
    spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    // Host names the proxy's own port and the cookie carries its secret, both read from the
    // running proxy rather than fixed here.
    const QByteArray request = "GET /head/ HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(c.proxy->port())
                               + "\r\nCookie: kuvra_shell=" + c.proxy->secret().toLatin1() + "\r\n\r\n";
    const auto began = std::chrono::steady_clock::now();
    QByteArray received;
    for (int i = 0; i < count; ++i) {
        socket.write(request);
        // Each answer ends with the page's closing tag.
        spinUntil([&] {
            // An answer can arrive in several pieces, so they are gathered until the ending shows.
            received += socket.readAll();
            return received.endsWith("</p>");
        });
        // Without this the old closing tag would satisfy the next wait at once, before its answer
        // had come.
        received.clear();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

void consoleGetsThroughProxy(benchmark::State &state)
{
    // Ten unmeasured fetches on each path, so first-use work such as building the Head stays out
    // of the sums.
    viaLink(10);
    viaProxy(10);
    double proxied = 0;
    double direct = 0;
    for (auto _ : state) {
        proxied += viaProxy(requests);
        direct += viaLink(requests);
    }
    const double n = double(state.iterations()) * requests;
    state.counters["proxyGetsPerSecond"] = n / proxied;
    state.counters["linkCallsPerSecond"] = n / direct;
    // The count cancels out, leaving direct time over proxied time: 0.1 s direct against 0.2 s
    // proxied gives 0.5, half the link's rate.
    state.counters["ratio"] = (n / proxied) / (n / direct);
}
BENCHMARK(consoleGetsThroughProxy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
