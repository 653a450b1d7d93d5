/*
 * Shows the approval page in a window over the fake backend, for a device and language chosen on
 * the command line. A timer lets DemoHead take in the writes, so edits made in the window show up
 * there. With a screenshot file the program waits for a tab, saves one picture and quits, with
 * exit code 0 only if the picture was saved.
 */
#include "demo_head.h"

#include "approvals/approval_page.h"

#include "core/i18n/language.h"
#include "core/providers/provider_scope.h"
#include "core/routing/page_stack.h"

#include "sync/bytes.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

using Json = nlohmann::json;

int main(int argc, char **argv)
{
    using namespace kuvra;
    QApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("The approval section over the fake backend of the test company."));
    options.addHelpOption();
    const QCommandLineOption english(QStringLiteral("english"), QStringLiteral("Show the English texts."));
    const QCommandLineOption device(QStringLiteral("device"),
        QStringLiteral("Whose device: owner (default), owner-without-key, admin or staff."), QStringLiteral("device"),
        QStringLiteral("owner"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"), QStringLiteral("Save a picture to <file> and quit."), QStringLiteral("file"));
    options.addOptions({english, device, screenshot});
    options.process(app);
    // Set before any widget is built, so texts made during construction are already in the chosen
    // language.
    setAppLanguage(options.isSet(english) ? Language::english : Language::indonesian);

    const testing::TestCompany company;
    const QString who = options.value(device);
    // A reference into company, which lives until main ends. Any other name means the owner;
    // "owner-without-key" is the same device with its key store turned off below.
    const testing::TestDevice &chosen = who == QLatin1String("admin") ? company.admin
        : who == QLatin1String("staff")                                 ? company.staff
                                                                        : company.owner;
    testing::FakeApprovalBackend::Options backendOptions;
    backendOptions.keyStore = who != QLatin1String("owner-without-key");
    auto backend = std::make_shared<testing::FakeApprovalBackend>(company, chosen, backendOptions);
    testing::DemoHead head(company, backend);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&head] { head.poll(); });
    poll.start(100);

    auto providers = ProviderContainer::create();
    providers->overrideWithValue<approvals::ApprovalBackend>(approvals::approvalBackendProvider, backend);
    // Declared after the head and providers, so the window and its widgets are destroyed before
    // them.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Kuvra Work — approvals"));
    window.resize(960, 720);
    ProviderScope::attach(&window, providers);
    auto *root = new QWidget;
    auto *rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    auto *page = new approvals::ApprovalPage;
    rootLayout->addWidget(page);
    auto *stack = new PageStack(root);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack);
    window.show();

    if (!options.isSet(screenshot))
        return QApplication::exec();
    // Waits for the page's first tab, at most a few seconds.
    int code = 1;
    const QString file = options.value(screenshot);
    QTimer check;
    int turns = 0;
    QObject::connect(&check, &QTimer::timeout, [&] {
        auto *tabs = page->findChild<QWidget *>(QStringLiteral("tabBody"));
        // A tick without a tab counts as one turn. The 50th stops waiting, about 5 seconds at 100
        // ms each, and then fails for want of a tab.
        if (!tabs && ++turns < 50)
            return;
        code = tabs && window.grab().save(file) ? 0 : 1;
        if (code != 0)
            std::fprintf(stderr, "approval demo: no picture in %s\n", qPrintable(file));
        QApplication::quit();
    });
    check.start(100);
    QApplication::exec();
    return code;
}
