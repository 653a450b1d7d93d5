// Person mode tried as a new user would, in the real app with its window, plug-ins and keyring:
// the welcome page, a member code pasted from the clipboard, Connect, the terms, the workspace
// with its back office console, its approval and phone pages, leaving the company and the welcome page again. It clicks
// and types into the app's own widgets found by name, and saves a picture of every stage.
//   kuvra_person_tryout <member code> <folder for the pictures>
// Exits 0 when every stage was reached, 1 with the stage that was not.
#include "kuvra_app/main.h"

#include "method_channel/messenger.h"
#include "runner/app_host.h"
#include "runner/runner.h"
#include "sync/detach.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

QString shots;
int shotNumber = 0;

QWidget *shown(const QString &name)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (top->objectName() == name)
            return top;
        for (QWidget *widget : top->findChildren<QWidget *>(name)) {
            if (widget->isVisible())
                return widget;
        }
    }
    return nullptr;
}

bool waitFor(const QString &name, int seconds = 30)
{
    return QTest::qWaitFor([&] { return shown(name) != nullptr; }, seconds * 1000);
}

void picture(const QString &stage)
{
    QTest::qWait(400); // the frame after the change
    QWidget *window = QApplication::activeWindow();
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!window && top->isVisible() && top->inherits("QMainWindow"))
            window = top;
    }
    if (!window)
        return;
    const QString file = QDir(shots).filePath(QStringLiteral("%1-%2.png").arg(++shotNumber, 2, 10, QChar('0')).arg(stage));
    window->grab().save(file);
    std::printf("stage %s: %s\n", qPrintable(stage), qPrintable(file));
    std::fflush(stdout);
}

void click(const QString &name)
{
    QWidget *widget = shown(name);
    if (widget)
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Every stage in order; the name of the one that was not reached, or none.
std::optional<QString> tryOut(const QString &code)
{
    if (!waitFor(QStringLiteral("welcome-page"), 60))
        return QStringLiteral("the welcome page");
    picture(QStringLiteral("welcome"));

    QWidget *field = shown(QStringLiteral("welcome-code"));
    auto *edit = field ? field->findChild<QPlainTextEdit *>() : nullptr;
    if (!edit)
        return QStringLiteral("the code field");
    QGuiApplication::clipboard()->setText(code);
    QTest::mouseClick(edit->viewport(), Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    if (edit->toPlainText().trimmed() != code.trimmed())
        return QStringLiteral("the pasted code");
    picture(QStringLiteral("code-pasted"));

    click(QStringLiteral("welcome-connect"));
    if (QTest::qWaitFor([] { return shown(QStringLiteral("kuvraConnecting")) || shown(QStringLiteral("terms-page")); },
                        30000)
        && shown(QStringLiteral("kuvraConnecting")))
        picture(QStringLiteral("connecting"));
    if (!waitFor(QStringLiteral("terms-page")))
        return QStringLiteral("the terms gate");
    picture(QStringLiteral("terms"));

    click(QStringLiteral("terms-accept"));
    if (!waitFor(QStringLiteral("sections")))
        return QStringLiteral("the workspace");
    picture(QStringLiteral("workspace"));

    // The Head gives this member its back office: the console's start page asks this device to
    // decide on a request, and shows the reply.
    click(QStringLiteral("tab-backOffice"));
    if (!waitFor(QStringLiteral("backOfficePage")))
        return QStringLiteral("the back office page");
    QWidget *view = nullptr;
    if (!QTest::qWaitFor(
            [&] {
                QWidget *page = shown(QStringLiteral("backOfficePage"));
                const auto views = page ? page->findChildren<QWidget *>() : QList<QWidget *>();
                const auto found = std::find_if(views.begin(), views.end(), [](QWidget *child) {
                    return child->isVisible() && child->inherits("QWebEngineView");
                });
                view = found == views.end() ? nullptr : *found;
                return view != nullptr;
            },
            60000))
        return QStringLiteral("the console's view");
    // This member's computer holds no approval key, so the ask is refused.
    if (!QTest::qWaitFor([&] { return view->property("title").toString().startsWith(QLatin1String("reply:ask-1:")); },
                         60000)) {
        std::fprintf(stderr, "the console's title: %s\n", qPrintable(view->property("title").toString()));
        return QStringLiteral("the console's reply");
    }
    picture(QStringLiteral("console"));
    if (view->property("title").toString() != QLatin1String("reply:ask-1:forbidden")) {
        std::fprintf(stderr, "the console's reply: %s\n", qPrintable(view->property("title").toString()));
        return QStringLiteral("the refusal of a device without an approval key");
    }

    // A member's computer has seven pages: the approval and phone pages are behind More.
    click(QStringLiteral("tab-more"));
    if (!waitFor(QStringLiteral("more-approval")))
        return QStringLiteral("the More page");
    picture(QStringLiteral("more"));
    click(QStringLiteral("more-approval"));
    if (!waitFor(QStringLiteral("pageBack")))
        return QStringLiteral("the approval page");
    picture(QStringLiteral("approval"));
    click(QStringLiteral("pageBack"));
    if (!waitFor(QStringLiteral("more-phone")))
        return QStringLiteral("the More page again");

    click(QStringLiteral("more-phone"));
    if (!waitFor(QStringLiteral("leaveTile")))
        return QStringLiteral("the phone page");
    picture(QStringLiteral("phone"));
    click(QStringLiteral("leaveTile"));
    if (!waitFor(QStringLiteral("confirm")))
        return QStringLiteral("the leave question");
    picture(QStringLiteral("leave-question"));
    click(QStringLiteral("confirm"));
    if (!waitFor(QStringLiteral("welcome-page")))
        return QStringLiteral("the welcome page after leaving");
    picture(QStringLiteral("welcome-again"));
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kuvra"));
    QCoreApplication::setApplicationName(QStringLiteral("Kuvra Work"));
    if (argc < 3) {
        std::fprintf(stderr, "usage: kuvra_person_tryout <member code> <folder for the pictures>\n");
        return 2;
    }
    const QString code = QString::fromUtf8(argv[1]);
    shots = QString::fromUtf8(argv[2]);
    QDir().mkpath(shots);

    int result = 1;
    QTimer::singleShot(0, [&] {
        const auto missed = tryOut(code);
        if (missed) {
            picture(QStringLiteral("missed"));
            std::fprintf(stderr, "person mode did not reach %s\n", qPrintable(*missed));
        } else {
            result = 0;
        }
        QApplication::exit(result);
    });
    const kuvra::runner::AppEntry entry = [](kuvra::runner::AppHost &host) {
        kuvra::detach(kuvra::kuvraMain(&host), "Kuvra Work start-up");
    };
    kuvra::runner::run(application, kuvra::Messenger::standard(), entry);
    return result;
}
