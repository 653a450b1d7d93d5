// Person mode tried as a new user would, in the real app with its window, plug-ins and keyring,
// against the test Head's demo company. First a manager: the welcome page, the member code
// pasted from the clipboard, Connect, the terms, the workspace with its back office console, its
// approval and phone pages, approval rights asked for, a decision the console asks for signed
// after the account password, leaving the company and the welcome page again. Then, with their
// codes, a staff member and the owner: every section they may see shows the company's data, a
// request of each kind is made and found in its list. It clicks and types into the app's own
// widgets found by name, and saves a picture of every stage.
//   kuvra_person_tryout <manager's code> <folder for the pictures> [<staff code> <owner's code>]
// Exits 0 when every stage was reached, 1 with the stage that was not.
#include "kuvra_app/main.h"

#include "method_channel/messenger.h"
#include "runner/app_host.h"
#include "runner/runner.h"
#include "sync/detach.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QMenu>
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

// What the visible windows say: every visible widget's text and accessible name.
QString visibleText()
{
    QStringList parts;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QWidget *widget : top->findChildren<QWidget *>()) {
            if (!widget->isVisible())
                continue;
            parts.append(widget->accessibleName());
            const QVariant text = widget->property("text");
            if (text.canConvert<QString>())
                parts.append(text.toString());
            // The rows of long lists are a model's, drawn by a delegate.
            if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && view->model()) {
                for (int row = 0; row < view->model()->rowCount(); ++row)
                    parts.append(view->model()->index(row, 0).data().toString());
            }
        }
    }
    return parts.join(u'\n');
}

// A section that could not read what it shows says so, in either language.
bool unreachable(const QString &text)
{
    return text.contains(QLatin1String("reach the head")) || text.contains(QLatin1String("tidak terjangkau"));
}

// Waits until the windows show wanted and no section says the Head is out of reach; the
// picture of stage either way.
std::optional<QString> expectShown(const QString &wanted, const QString &stage, int seconds = 30)
{
    QString text;
    const bool found = QTest::qWaitFor(
        [&] {
            text = visibleText();
            return text.contains(wanted) && !unreachable(text);
        },
        seconds * 1000);
    picture(stage);
    if (found)
        return std::nullopt;
    std::fprintf(stderr, "%s: \"%s\" not shown%s\n", qPrintable(stage), qPrintable(wanted),
                 unreachable(text) ? " (the Head was out of reach)" : "");
    return stage;
}

// Back to the workspace's tabs from any page above them.
void backToTabs()
{
    for (int i = 0; i < 5 && shown(QStringLiteral("pageBack")); ++i) {
        click(QStringLiteral("pageBack"));
        QTest::qWait(300);
    }
}

// Opens a section from its tab, or from the More page when it has none.
bool openSection(const QString &id)
{
    backToTabs();
    if (shown(QStringLiteral("tab-") + id)) {
        click(QStringLiteral("tab-") + id);
        return true;
    }
    click(QStringLiteral("tab-more"));
    if (!waitFor(QStringLiteral("more-") + id, 10))
        return false;
    click(QStringLiteral("more-") + id);
    return true;
}

// Types text into the line edit of the field called name.
bool typeInto(const QString &name, const QString &text)
{
    QWidget *field = shown(name);
    auto *edit = field ? (qobject_cast<QLineEdit *>(field) ? qobject_cast<QLineEdit *>(field) : field->findChild<QLineEdit *>())
                       : nullptr;
    if (!edit)
        return false;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    return true;
}

// The welcome page, a code pasted, Connect and the terms accepted: the workspace.
std::optional<QString> enrolWith(const QString &code, const QString &who)
{
    if (!waitFor(QStringLiteral("welcome-page"), 60))
        return QStringLiteral("the welcome page for ") + who;
    QWidget *field = shown(QStringLiteral("welcome-code"));
    auto *edit = field ? field->findChild<QPlainTextEdit *>() : nullptr;
    if (!edit)
        return QStringLiteral("the code field for ") + who;
    edit->clear();
    QGuiApplication::clipboard()->setText(code);
    QTest::mouseClick(edit->viewport(), Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    click(QStringLiteral("welcome-connect"));
    if (!waitFor(QStringLiteral("terms-page")))
        return QStringLiteral("the terms gate for ") + who;
    click(QStringLiteral("terms-accept"));
    if (!waitFor(QStringLiteral("sections")))
        return QStringLiteral("the workspace of ") + who;
    picture(who + QStringLiteral("-workspace"));
    return std::nullopt;
}

// A staff member's workspace: every section shows the company's data, and a leave request, a
// claim and an overtime request go out and show in their lists.
std::optional<QString> tryStaff()
{
    const struct {
        const char *section;
        const char *wanted;
    } visits[] = {
        {"announcements", "Stok opname Sabtu ini"},
        {"leave", "Cuti tahunan"},
        {"expense", "Transport"},
        {"me", "Ani Rahayu"},
    };
    for (const auto &visit : visits) {
        if (!openSection(QString::fromLatin1(visit.section)))
            return QStringLiteral("the staff's section ") + QString::fromLatin1(visit.section);
        if (auto missed = expectShown(QString::fromLatin1(visit.wanted), QStringLiteral("staff-") + QString::fromLatin1(visit.section)))
            return missed;
    }
    if (!openSection(QStringLiteral("attendance")) || !waitFor(QStringLiteral("statusText")))
        return QStringLiteral("the staff's clock page");
    if (auto missed = expectShown(QString(), QStringLiteral("staff-attendance")))
        return missed;

    // Leave: next Monday and Tuesday.
    if (!openSection(QStringLiteral("leave")) || !waitFor(QStringLiteral("askForLeave")))
        return QStringLiteral("the leave page's ask");
    click(QStringLiteral("askForLeave"));
    if (!waitFor(QStringLiteral("askForm")))
        return QStringLiteral("the leave form");
    click(QStringLiteral("pickDates"));
    if (!waitFor(QStringLiteral("pickerDialog")))
        return QStringLiteral("the leave's date picker");
    QDate monday = QDate::currentDate().addDays(7);
    while (monday.dayOfWeek() != 1)
        monday = monday.addDays(1);
    auto *from = qobject_cast<QCalendarWidget *>(shown(QStringLiteral("pickerFrom")));
    auto *to = qobject_cast<QCalendarWidget *>(shown(QStringLiteral("pickerTo")));
    if (!from || !to)
        return QStringLiteral("the leave's calendars");
    from->setSelectedDate(monday);
    to->setSelectedDate(monday.addDays(1));
    picture(QStringLiteral("staff-leave-dates"), true);
    click(QStringLiteral("pickerChoose"));
    typeInto(QStringLiteral("reason"), QStringLiteral("Tryout leave"));
    picture(QStringLiteral("staff-leave-form"), true);
    click(QStringLiteral("send"));
    if (auto missed = expectShown(monday.toString(Qt::ISODate), QStringLiteral("staff-leave-asked")))
        return missed;

    // A claim.
    if (!openSection(QStringLiteral("expense")) || !waitFor(QStringLiteral("newClaim")))
        return QStringLiteral("the claims page's new claim");
    click(QStringLiteral("newClaim"));
    if (!waitFor(QStringLiteral("claimForm")))
        return QStringLiteral("the claim form");
    typeInto(QStringLiteral("amount"), QStringLiteral("35000"));
    typeInto(QStringLiteral("category"), QStringLiteral("Tryout parking"));
    typeInto(QStringLiteral("note"), QStringLiteral("Parking at the supplier"));
    picture(QStringLiteral("staff-claim-form"), true);
    click(QStringLiteral("send"));
    if (auto missed = expectShown(QStringLiteral("Tryout parking"), QStringLiteral("staff-claim-sent")))
        return missed;

    // Overtime, from the clock page's requests.
    if (!openSection(QStringLiteral("attendance")) || !waitFor(QStringLiteral("requests")))
        return QStringLiteral("the clock page's requests");
    click(QStringLiteral("requests"));
    if (!waitFor(QStringLiteral("myRequestsPage")) || !waitFor(QStringLiteral("request")))
        return QStringLiteral("the attendance requests page");
    if (auto missed = expectShown(QStringLiteral("Lupa absen pulang"), QStringLiteral("staff-attendance-requests")))
        return missed;
    click(QStringLiteral("request"));
    if (!waitFor(QStringLiteral("requestMenu"), 10))
        return QStringLiteral("the kinds of attendance request");
    auto *kinds = qobject_cast<QMenu *>(shown(QStringLiteral("requestMenu")));
    QAction *overtime = kinds ? kinds->findChild<QAction *>(QStringLiteral("overtime")) : nullptr;
    if (!overtime)
        return QStringLiteral("the overtime request in the menu");
    picture(QStringLiteral("staff-request-kinds"), true);
    QTest::mouseClick(kinds, Qt::LeftButton, {}, kinds->actionGeometry(overtime).center());
    if (!waitFor(QStringLiteral("overtimeForm")))
        return QStringLiteral("the overtime form");
    typeInto(QStringLiteral("reason"), QStringLiteral("Tryout overtime"));
    picture(QStringLiteral("staff-overtime-form"), true);
    click(QStringLiteral("send"));
    if (auto missed = expectShown(QStringLiteral("Tryout overtime"), QStringLiteral("staff-overtime-sent")))
        return missed;
    backToTabs();
    return std::nullopt;
}

// The owner's workspace: the managing pages too, each with the company's data, and a post that
// reaches the feed.
std::optional<QString> tryOwner()
{
    // administration: the section's page for everyone's records, opened from its header.
    const struct {
        const char *section;
        const char *wanted;
        bool administration;
    } visits[] = {
        {"announcements", "Selamat datang di Kuvra Work", false},
        {"announcements", "Promo bulan depan", true},
        {"leave", "Cuti tahunan", false},
        {"leave", "Budi Hartono", true},
        {"expense", "Joko Santoso", true},
        {"people", "Citra Lestari", false},
        {"catalog", "Kopi Susu", false},
        {"sales", "B1-", false},
        {"head", "Kopi Demo", false},
        {"me", "Hendra Wijaya", false},
    };
    for (const auto &visit : visits) {
        const QString section = QString::fromLatin1(visit.section);
        if (!openSection(section))
            return QStringLiteral("the owner's section ") + section;
        if (visit.administration) {
            if (!waitFor(QStringLiteral("administrationAction")))
                return QStringLiteral("the administration of ") + section;
            click(QStringLiteral("administrationAction"));
        }
        const QString stage = QStringLiteral("owner-") + section + (visit.administration ? QStringLiteral("-all") : QString());
        if (auto missed = expectShown(QString::fromLatin1(visit.wanted), stage))
            return missed;
    }
    // The attendance of everyone, from the clock page.
    if (!openSection(QStringLiteral("attendance")) || !waitFor(QStringLiteral("everyone")))
        return QStringLiteral("the owner's clock page");
    click(QStringLiteral("everyone"));
    if (auto missed = expectShown(QStringLiteral("Budi Hartono"), QStringLiteral("owner-everyone")))
        return missed;
    backToTabs();
    if (!openSection(QStringLiteral("attendance")) || !waitFor(QStringLiteral("locations")))
        return QStringLiteral("the owner's work locations");
    click(QStringLiteral("locations"));
    if (auto missed = expectShown(QStringLiteral("Cabang Timur, Jl. Pemuda 7"), QStringLiteral("owner-locations")))
        return missed;

    // A post, from the news' administration.
    if (!openSection(QStringLiteral("announcements")) || !waitFor(QStringLiteral("administrationAction")))
        return QStringLiteral("the news' administration");
    click(QStringLiteral("administrationAction"));
    if (!waitFor(QStringLiteral("writeButton")))
        return QStringLiteral("the news' write button");
    click(QStringLiteral("writeButton"));
    if (!waitFor(QStringLiteral("postForm")))
        return QStringLiteral("the post form");
    typeInto(QStringLiteral("titleField"), QStringLiteral("Tryout post"));
    if (QWidget *body = shown(QStringLiteral("bodyField"))) {
        QWidget *edit = body->findChild<QPlainTextEdit *>() ? body->findChild<QPlainTextEdit *>() : body;
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("Posted by the try-out."));
    }
    picture(QStringLiteral("owner-post-form"), true);
    click(QStringLiteral("publishButton"));
    if (auto missed = expectShown(QStringLiteral("Tryout post"), QStringLiteral("owner-post-published")))
        return missed;
    backToTabs();
    return std::nullopt;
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

// The manager's stages, then the staff member's and the owner's when their codes are given.
std::optional<QString> tryEveryone(const QString &manager, const QString &staff, const QString &owner)
{
    if (auto missed = tryOut(manager))
        return missed;
    if (staff.isEmpty())
        return std::nullopt;
    if (auto missed = enrolWith(staff, QStringLiteral("staff")))
        return missed;
    if (auto missed = tryStaff())
        return missed;
    // Leaving again, for the owner's computer.
    if (!openSection(QStringLiteral("phone")) || !waitFor(QStringLiteral("leaveTile")))
        return QStringLiteral("the staff's phone page");
    click(QStringLiteral("leaveTile"));
    if (!waitFor(QStringLiteral("confirm")))
        return QStringLiteral("the staff's leave question");
    click(QStringLiteral("confirm"));
    if (owner.isEmpty())
        return std::nullopt;
    if (auto missed = enrolWith(owner, QStringLiteral("owner")))
        return missed;
    return tryOwner();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kuvra"));
    QCoreApplication::setApplicationName(QStringLiteral("Kuvra Work"));
    if (argc < 3) {
        std::fprintf(stderr, "usage: kuvra_person_tryout <manager's code> <folder for the pictures> "
                             "[<staff code> <owner's code>]\n");
        return 2;
    }
    const QString code = QString::fromUtf8(argv[1]);
    const QString staffCode = argc > 3 ? QString::fromUtf8(argv[3]) : QString();
    const QString ownerCode = argc > 4 ? QString::fromUtf8(argv[4]) : QString();
    shots = QString::fromUtf8(argv[2]);
    QDir().mkpath(shots);

    int result = 1;
    QTimer::singleShot(0, [&] {
        const auto missed = tryEveryone(code, staffCode, ownerCode);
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
