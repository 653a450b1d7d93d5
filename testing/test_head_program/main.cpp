// kuvra-test-head: the test company's branch Head with a demo shop on 127.0.0.1, for enrolling a
// till on this computer and ringing up sales by hand, and the Head of a whole demo company for
// trying person mode as its owner, a manager or a staff member. Runs until SIGINT or SIGTERM.
#include "demo_head.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <exception>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connected pair of sockets: onSignal() writes to the second and the event loop watches the
// first. It is global because a signal handler is passed nothing but the signal's number.
int signalPipe[2] = {-1, -1};

// Only what is safe in a signal handler: one byte down the pipe the event loop watches.
void onSignal(int)
{
    const char byte = 1;
    // write() may be called from a signal handler, while Qt and stdio calls may not. The result is
    // stored only to keep the compiler quiet, as nothing could be done about it here.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// Turns SIGINT and SIGTERM into an ordinary end of the event loop, so that main() carries on after
// exec() and returns 0. Returns false when a system call fails, with errno still set for the
// caller's message.
bool quitOnSignals(QCoreApplication &app)
{
    // Has to come before the handlers are installed, or a signal could reach onSignal() while the
    // descriptors are still -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        // The byte is never read, so the socket stays readable and an enabled notifier would keep
        // firing.
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are resumed where possible, instead of failing with
    // EINTR in code that does not expect it.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

// Flushes after each line because stdout is buffered in blocks when it goes to a pipe, and whoever
// reads it there would otherwise see nothing for a long time.
void printLine(const QString &line)
{
    std::fputs(line.toUtf8().append('\n').constData(), stdout);
    std::fflush(stdout);
}

} // namespace

// Exit status: 0 after a signal, 2 for an option value that is refused below, 1 when the Head
// cannot be started.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kuvra-test-head"));
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("The test company's branch Head with a demo shop on 127.0.0.1, for trying a till, and the "
                       "Head of a demo company for trying person mode."));
    options.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("The Head's session port (default 7474)."),
                                  QStringLiteral("port"), QStringLiteral("7474"));
    const QCommandLineOption folder(QStringLiteral("folder"),
                                    QStringLiteral("Where to write the enrolment code's QR image "
                                                   "(default ./kuvra-test-head)."),
                                    QStringLiteral("folder"), QStringLiteral("kuvra-test-head"));
    const QCommandLineOption only(QStringLiteral("only"),
                                  QStringLiteral("Print only this code, alone on its line: till, owner, manager or staff."),
                                  QStringLiteral("code"));
    const QCommandLineOption refuse(QStringLiteral("refuse"),
                                    QStringLiteral("Refuse this call as the Head does (\"forbidden\"); repeat or "
                                                   "separate names with commas."),
                                    QStringLiteral("call"));
    const QCommandLineOption drop(QStringLiteral("drop"),
                                  QStringLiteral("End the device's session when it makes this call."), QStringLiteral("call"));
    const QCommandLineOption slow(QStringLiteral("slow"),
                                  QStringLiteral("Answer this call late (\"all\": every call)."), QStringLiteral("call"));
    const QCommandLineOption slowMs(QStringLiteral("slow-ms"),
                                    QStringLiteral("How late a slow answer comes, in milliseconds (default 5000)."),
                                    QStringLiteral("ms"), QStringLiteral("5000"));
    for (const QCommandLineOption *option : {&port, &folder, &only, &refuse, &drop, &slow, &slowMs})
        options.addOption(*option);
    // Handles --help and unknown options itself and ends the program there, so the code below sees
    // only options that were parsed.
    options.process(app);

    bool isNumber = false;
    const uint portNumber = options.value(port).toUInt(&isNumber);
    // Text such as "abc" or "-1" fails in toUInt(), and 0 or 65536 fails on the range, so the
    // later cast to quint16 loses nothing.
    if (!isNumber || portNumber < 1 || portNumber > 65535) {
        std::fprintf(stderr, "kuvra-test-head: --port wants a number from 1 to 65535, not \"%s\"\n",
                     qPrintable(options.value(port)));
        return 2;
    }
    const QString code = options.value(only);
    // Empty means the option was not given, which prints the whole introduction.
    if (!code.isEmpty() && !QStringList{"till", "owner", "manager", "staff"}.contains(code)) {
        std::fprintf(stderr, "kuvra-test-head: --only wants till, owner, manager or staff, not \"%s\"\n", qPrintable(code));
        return 2;
    }
    const int lateBy = options.value(slowMs).toInt(&isNumber);
    // toInt() sets isNumber afresh, so the port's result does not carry over. A delay of 0 is
    // allowed.
    if (!isNumber || lateBy < 0) {
        std::fprintf(stderr, "kuvra-test-head: --slow-ms wants a number of milliseconds, not \"%s\"\n",
                     qPrintable(options.value(slowMs)));
        return 2;
    }
    // Joins repeated options and comma lists into one: "--drop a,b --drop c" gives a, b and c, and
    // "a,,b" gives no empty name.
    const auto names = [&](const QCommandLineOption &option) {
        QStringList calls;
        for (const QString &value : options.values(option))
            calls += value.split(u',', Qt::SkipEmptyParts);
        return calls;
    };
    // Done before the Head starts, so that an early Ctrl-C waits as a byte in the socket instead
    // of killing the process.
    if (!quitOnSignals(app)) {
        std::perror("kuvra-test-head: cannot watch for Ctrl-C");
        return 1;
    }

    try {
        kuvra::testing::DemoHead head({.port = quint16(portNumber),
                                       .folder = QDir(options.value(folder)).absolutePath(),
                                       .only = code,
                                       .refuse = names(refuse),
                                       .drop = names(drop),
                                       .slow = names(slow),
                                       .slowMs = lateBy},
                                      printLine);
        // Throws when a port is taken or the image cannot be written. The handler below then
        // prints the reason to stderr, and the event loop is never entered.
        head.start();
        QCoreApplication::exec();
        printLine(QStringLiteral("Stopped."));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "kuvra-test-head: %s\n", error.what());
        return 1;
    }
    return 0;
}
