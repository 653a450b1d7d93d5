// Person mode tried as a new user would, in the real app with its window, plug-ins and keyring:
// the welcome page, a member code pasted from the clipboard, Connect, the terms, the workspace
// with its back office console, its approval and phone pages, approval rights asked for, a
// decision the console asks for signed after the account password, leaving the company and the
// welcome page again. It clicks and types into the app's own widgets found by name, and saves a
// picture of every stage.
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
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDir>
#include <QScreen>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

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

// screen: the whole screen, for a dialog above the window.
void picture(const QString &stage, bool screen = false)
{
    QTest::qWait(400); // the frame after the change
    const QString file = QDir(shots).filePath(QStringLiteral("%1-%2.png").arg(++shotNumber, 2, 10, QChar('0')).arg(stage));
    if (screen && QGuiApplication::primaryScreen()) {
        QGuiApplication::primaryScreen()->grabWindow(0).save(file);
        std::printf("stage %s: %s\n", qPrintable(stage), qPrintable(file));
        std::fflush(stdout);
        return;
    }
    QWidget *window = QApplication::activeWindow();
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!window && top->isVisible() && top->inherits("QMainWindow"))
            window = top;
    }
    if (!window)
        return;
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

// The title of the back office's console once it starts with prefix: the console page shows its
// reply to this device there.
std::optional<QString> consoleReply(const QString &prefix = QStringLiteral("reply:"))
{
    QString title;
    const bool replied = QTest::qWaitFor(
        [&] {
            QWidget *page = shown(QStringLiteral("backOfficePage"));
            const auto children = page ? page->findChildren<QWidget *>() : QList<QWidget *>();
            for (QWidget *child : children) {
                if (child->isVisible() && child->inherits("QWebEngineView")) {
                    title = child->property("title").toString();
                    return title.startsWith(prefix);
                }
            }
            return false;
        },
        60000);
    if (!replied) {
        std::fprintf(stderr, "the console's title: %s\n", qPrintable(title));
        return std::nullopt;
    }
    return title;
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
    // decide on a leave request, and shows the reply. This computer holds no approval key yet.
    click(QStringLiteral("tab-backOffice"));
    if (!waitFor(QStringLiteral("backOfficePage")))
        return QStringLiteral("the back office page");
    const std::optional<QString> refused = consoleReply();
    if (!refused)
        return QStringLiteral("the console's reply");
    picture(QStringLiteral("console-no-key"));
    if (*refused != QLatin1String("reply:ask-1:forbidden")) {
        std::fprintf(stderr, "the console's reply: %s\n", qPrintable(*refused));
        return QStringLiteral("the refusal of a computer without an approval key");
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

    // Asking for approval rights makes the approval key; the Head certifies it at once, and the
    // phone page collects the certificate when it opens again.
    click(QStringLiteral("askForApproval"));
    if (!QTest::qWaitFor([] { return !shown(QStringLiteral("askForApproval")); }, 30000))
        return QStringLiteral("the ask for approval rights");
    picture(QStringLiteral("approval-asked"));
    click(QStringLiteral("pageBack"));
    if (!waitFor(QStringLiteral("more-phone")))
        return QStringLiteral("the More page after asking");
    click(QStringLiteral("more-phone"));
    // With an approval key the approval page comes first in the workspace, under the phone page.
    const auto approverTab = [] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->findChild<QWidget *>(QStringLiteral("tab-approval")))
                return true;
        }
        return false;
    };
    if (!QTest::qWaitFor(approverTab, 30000))
        return QStringLiteral("the approval certificate");
    click(QStringLiteral("pageBack"));
    if (!waitFor(QStringLiteral("tab-approval")))
        return QStringLiteral("the workspace of an approver");
    picture(QStringLiteral("approver-workspace"));

    // The console asks again: now the decision sheet opens, and the decision is signed after
    // the account password.
    click(QStringLiteral("tab-backOffice"));
    if (!waitFor(QStringLiteral("decisionSheet"), 60))
        return QStringLiteral("the decision sheet");
    picture(QStringLiteral("decision-sheet"));
    click(QStringLiteral("decisionConfirm"));
    if (!waitFor(QStringLiteral("presencePrompt")))
        return QStringLiteral("the presence prompt");
    QWidget *password = shown(QStringLiteral("presencePassword"));
    auto *buttons = qobject_cast<QDialogButtonBox *>(shown(QStringLiteral("presenceButtons")));
    if (!password || !buttons)
        return QStringLiteral("the presence prompt's password");
    const QString secret = qEnvironmentVariable("KUVRA_TRYOUT_PASSWORD");
    QTest::keyClicks(password, secret.isEmpty() ? QStringLiteral("none") : secret);
    picture(QStringLiteral("presence-prompt"), true);
    // Without a test account whose password is known, the prompt is dismissed instead.
    QAbstractButton *answer = buttons->button(secret.isEmpty() ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok);
    QTest::mouseClick(answer, Qt::LeftButton, {}, answer->rect().center());
    const std::optional<QString> decided = consoleReply(QStringLiteral("reply:ask-1:"));
    if (!decided)
        return QStringLiteral("the console's reply to the decision");
    picture(QStringLiteral("console-decided"));
    const QString wanted = secret.isEmpty() ? QStringLiteral("reply:ask-1:cancelled") : QStringLiteral("reply:ask-1:ok");
    if (*decided != wanted) {
        std::fprintf(stderr, "the console's reply: %s\n", qPrintable(*decided));
        return QStringLiteral("the signed decision");
    }
    std::printf("decision %s\n", secret.isEmpty() ? "dismissed at the presence prompt (no test password)" : "signed");

    click(QStringLiteral("tab-more"));
    if (!waitFor(QStringLiteral("more-phone")))
        return QStringLiteral("the More page of an approver");
    click(QStringLiteral("more-phone"));
    if (!waitFor(QStringLiteral("leaveTile")))
        return QStringLiteral("the phone page of an approver");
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
