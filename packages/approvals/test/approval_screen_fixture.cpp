/*
 * Builds the surroundings for the approval screen tests: Head answers as JSON, a window with a
 * page stack, and helpers that find, read and click widgets. start() ties these together by
 * scripting the backend, providing it and a manual clock to the window, and reading the lookup
 * into the root's scope. It then marks how many calls have arrived, and the two "since start"
 * methods count from that mark. The helpers rely on the window, root and backend that start()
 * leaves behind, so it has to run before them.
 */
#include "approval_screen_fixture.h"

#include "approvals/lookup_scope.h"

#include "core/providers/provider_scope.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_snack_bar.h"
#include "ui/atoms/tap_target.h"
#include "core/dialogs/modal_sheet.h"

#include "approvals/request_page.h"
#include "approvals/screen_helpers.h"

#include <QDir>
#include <QVBoxLayout>

#include <cstdlib>
#include <ctime>

namespace kuvra::testing {
namespace {

// Local time is seven hours east of UTC, without daylight saving, in every screen test.
class LocalZone final : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The sign in a POSIX TZ value counts westward, so -7 means seven hours ahead of UTC:
        // 2024-05-02T16:30:00Z becomes 23:30 on the same day. The last argument replaces a zone
        // already set on the machine.
        setenv("TZ", "WIB-7", 1);
        // Makes the C library take up the changed variable, which it may otherwise have read
        // before.
        tzset();
    }
};

// The variable exists so that the registration runs during static initialisation, before the tests
// start. gtest takes ownership of the environment and deletes it.
const auto *localZone = ::testing::AddGlobalTestEnvironment(new LocalZone);

Json renamed(const ApprovalCertificate &certificate, const char *name)
{
    Json json = certificate.toJson();
    json["name"] = name;
    return json;
}

} // namespace

namespace answers {

Json actions()
{
    return Json::parse(R"([
      {"method": "pos.saveProduct", "label": "Harga produk", "context_fields": {"name": "Nama", "price": "Harga"}},
      {"method": "leave.approve", "label": "Cuti", "context_fields": {}}])");
}

Json approvers(const TestCompany &c)
{
    const ApprovalCertificate third
        = c.approval(TestCompany::keyFor("phone-x", 90), "phone-x", "p-x", c.ownerApprover.key, false);
    return Json::array({renamed(third, "Citra"), renamed(c.adminApprover.certificate, "Budi"),
        renamed(c.ownerApprover.certificate, "Ani")});
}

Json flows() { return Json::parse(R"([{"id": "flow-1", "name": "Harga"}])"); }

// Both times equal the start of the fixture's manual clock: 1714532400123 ms after 1970 is
// 2024-05-01T03:00:00.123Z. Moving one without the other changes how old the request looks.
Json request(const char *id, const char *status)
{
    Json request = Json::parse(R"({
      "flow_id": "flow-1", "entity_type": "pos.saveProduct", "entity_id": "prod-9",
      "requester_id": "p-admin", "current_step": 1, "total_steps": 2, "notes": "Harga teh naik",
      "submitted_at": "2024-05-01T03:00:00.123Z", "created_at": "2024-05-01T03:00:00.123Z",
      "metadata": {"price": 15000, "name": "Teh", "unit": "gelas",
                   "command": {"method": "pos.saveProduct", "args": {"name": "Teh", "price": 15000}}}})");
    request["id"] = id;
    request["status"] = status;
    return request;
}

// The flow step's id is derived from id, so "rs-1" gets the step_id "st-rs-1".
Json step(const char *id, const char *requestId, int order, const char *assignedTo, const char *status)
{
    return {{"id", id}, {"request_id", requestId}, {"step_id", std::string("st-") + id},
        {"step_order", order}, {"assigned_to", assignedTo}, {"status", status},
        {"created_at", "2024-05-01T03:00:00Z"}};
}

// The second step is also delegated and escalated, and the history ends with an entry by "system",
// which is not a person among the approvers. One answer thus covers the plain case and these
// special ones.
Json requestAnswer(const Json &request)
{
    // The temporary string lives until the end of the statement, and step() copies the characters
    // into the JSON, so passing c_str() leaves no dangling pointer.
    Json first = step("rs-1", request["id"].get<std::string>().c_str(), 1, "p-owner");
    first["name"] = "Pemilik";
    Json second = step("rs-2", request["id"].get<std::string>().c_str(), 2, "p-owner");
    second["delegated_to"] = "p-x";
    second["escalated_to"] = "p-admin";
    Json actions = Json::parse(R"([
      {"id": "ac-1", "request_id": "req-1", "action": "submitted", "actor_id": "p-admin",
       "comments": "Tolong cepat", "created_at": "2024-05-01T03:00:00Z"},
      {"id": "ac-2", "request_id": "req-1", "action": "reminded", "actor_id": "system",
       "created_at": "2024-05-02T16:30:00Z"}])");
    return {{"request", request}, {"steps", {first, second}}, {"actions", actions}};
}

Json inboxEntry(const Json &request, const Json &step) { return {{"request", request}, {"step", step}}; }

} // namespace answers

// The window goes first, while the backend its pages use is still held by the fixture. Deletions
// they deferred are then carried out, and the language is put back so the next test starts in
// Indonesian.
void ApprovalScreens::TearDown()
{
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    setAppLanguage(Language::indonesian);
}

// May be called again within a test: it replaces the backend and the window, and the pointers to
// root and stack then refer to the new ones.
void ApprovalScreens::start(const TestDevice &device, FakeApprovalBackend::Options options)
{
    backend = std::make_shared<FakeApprovalBackend>(c, device, options);
    // These answers have to be in place before the lookup is read further down.
    backend->answer("approval.actions", answers::actions());
    backend->answer("approval.approvers", answers::approvers(c));
    backend->answer("approval.flows", answers::flows());
    for (const char *write : {"approval.decide", "approval.cancel", "approval.comment"})
        backend->answer(write, Json::object());

    auto providers = ProviderContainer::create();
    providers->overrideWithValue<approvals::ApprovalBackend>(approvals::approvalBackendProvider, backend);
    providers->overrideWithValue<Clock>(approvals::approvalClockProvider, clock);

    window = std::make_unique<QWidget>();
    window->resize(900, 700);
    // Attached to the window, so widgets placed inside it find the fake backend and the manual
    // clock.
    ProviderScope::attach(window.get(), providers);
    root = new QWidget;
    root->setObjectName(QStringLiteral("sectionRoot"));
    stack = new PageStack(root);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack);
    // runTask() finishes the read before going on, so pages opened later find a lookup that is
    // already loaded.
    approvals::LookupScope::attach(root, runTask(approvals::ApprovalLookup::read(backend)));
    // Taken after the lookup's read, which leaves its requests out of what the tests count.
    mark = backend->arrived().size();
    window->show();
}

std::vector<FakeApprovalBackend::Arrival> ApprovalScreens::arrivedSinceStart() const
{
    const auto &all = backend->arrived();
    return {all.begin() + static_cast<std::ptrdiff_t>(mark), all.end()};
}

QStringList ApprovalScreens::methodsSinceStart() const
{
    // The mark counts arrivals, and methods() has one entry for each of them, so it fits both
    // lists.
    return backend->methods().mid(static_cast<qsizetype>(mark));
}

QWidget *ApprovalScreens::openRequest(const QString &id)
{
    auto *page = new approvals::RequestPage(id);
    pushPage(root, approvals::inSection(root, page));
    // The page is returned after a failed load as well, so a test can look at the failure it
    // shows.
    EXPECT_TRUE(spinUntil([&] {
        return page->findChild<QWidget *>(QStringLiteral("requestHeader"))
            || page->findChild<QWidget *>(QStringLiteral("watchedFailure"));
    }));
    return page;
}

QString ApprovalScreens::textOf(const QWidget *in, const char *name)
{
    const auto *text = in->findChild<StyledText *>(QString::fromLatin1(name));
    // A missing widget gives "(none)", which a test can tell apart from a text that is there but
    // empty.
    return text ? text->text() : QStringLiteral("(none)");
}

QStringList ApprovalScreens::textsOf(const QWidget *in, const char *name)
{
    QStringList texts;
    for (const auto *text : in->findChildren<StyledText *>(QString::fromLatin1(name)))
        texts.append(text->text());
    return texts;
}

void ApprovalScreens::press(const QWidget *in, const char *name)
{
    auto *button = in->findChild<AppButton *>(QString::fromLatin1(name));
    // A failed ASSERT leaves press() but not the test that called it; the lines after the call
    // still run.
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

QDialog *ApprovalScreens::dialog(const char *name)
{
    QDialog *found = nullptr;
    // The outcome of the wait is not checked here. Callers get null when no such dialog exists and
    // have to test for it.
    spinUntil([&] {
        found = window->findChild<QDialog *>(QString::fromLatin1(name));
        return found && found->isVisible();
    });
    return found;
}

QString ApprovalScreens::snackBar() const
{
    const AppSnackBar *bar = currentAppSnackBar(window.get());
    // No snack bar gives an empty string, so comparing with "" checks that nothing was said.
    return bar ? bar->message() : QString();
}

void screenshot(QWidget *widget, const QString &name)
{
    // Lets pending layout and paint work finish, so the picture shows the final state.
    QApplication::processEvents();
    const QByteArray chosen = qgetenv("KUVRA_SCREENSHOT_DIR");
    const QString folder = chosen.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots")
                                            : QString::fromLocal8Bit(chosen);
    QDir().mkpath(folder);
    // The suffix keeps the two language passes from overwriting each other: "approval-inbox"
    // becomes approval-inbox-en.png and approval-inbox-id.png.
    const QString language = appLanguage() == Language::english ? QStringLiteral("-en") : QStringLiteral("-id");
    const QString path = QDir(folder).filePath(name + language + QStringLiteral(".png"));
    EXPECT_TRUE(widget->grab().save(path)) << path.toStdString();
}

void choose(AppSelectBase *select, int index)
{
    ASSERT_NE(select, nullptr);
    select->open();
    // The sheet is asked for after open(), and the option inside it is found by its number: index
    // 2 looks for "option-2".
    ModalSheet *sheet = select->sheet();
    ASSERT_NE(sheet, nullptr);
    auto *option = sheet->findChild<TapTarget *>(QStringLiteral("option-%1").arg(index));
    ASSERT_NE(option, nullptr) << "option " << index;
    QTest::mouseClick(option, Qt::LeftButton);
    QApplication::processEvents();
    // Carries out the deletions that closing the sheet deferred, so a later search can't find the
    // old sheet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace kuvra::testing
