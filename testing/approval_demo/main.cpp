#include "approval_backend/fake_approval_backend.h"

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

using namespace kuvra;
using Json = nlohmann::json;

namespace {

const char *const createdAt = "2024-05-01T03:00:00Z";

Json certificateNamed(const ApprovalCertificate &certificate, const char *name)
{
    Json json = certificate.toJson();
    json["name"] = name;
    return json;
}

// What the Head holds for the section; every write the page sends changes it, and a change
// notice follows, as on a real Head.
class DemoHead {
public:
    DemoHead(const testing::TestCompany &company, std::shared_ptr<testing::FakeApprovalBackend> backend)
        : backend_(std::move(backend))
    {
        approvers_ = Json::array({certificateNamed(company.adminApprover.certificate, "Budi"),
            certificateNamed(company.ownerApprover.certificate, "Ani")});
        flows_ = Json::array({storedFlow(Json::parse(R"({"name": "Harga", "code": "pos_saveProduct_1",
            "entity_type": "pos.saveProduct", "on_reject_action": "reject_all",
            "steps": [{"name": "Pemilik", "approver_type": "role", "approver_role": "owner"}]})"))});
        const QByteArray key = testing::TestCompany::keyFor("phone-d", 77).publicKey();
        asks_ = Json::array({{{"name", "Dewi"}, {"device", "phone-d"}, {"person", "p-dewi"},
            {"key", bytes::toBase64Url(key).toStdString()}, {"roles", {"kasir"}}}});
        Json request = Json::parse(R"({"id": "req-1", "flow_id": "flow-1", "entity_type": "pos.saveProduct",
            "entity_id": "prod-9", "requester_id": "p-admin", "status": "in_progress", "current_step": 1,
            "total_steps": 1, "submitted_at": "2024-05-01T03:00:00.123Z", "created_at": "2024-05-01T03:00:00.123Z",
            "metadata": {"name": "Teh", "price": 15000}})");
        Json step = Json::parse(R"({"id": "rs-1", "request_id": "req-1", "step_id": "flow-1-s1", "step_order": 1,
            "assigned_to": "p-owner", "status": "pending", "created_at": "2024-05-01T03:00:00Z"})");
        backend_->answer("approval.actions", Json::parse(R"([
            {"method": "pos.saveProduct", "label": "Harga produk", "context_fields": {"name": "Nama", "price": "Harga"}},
            {"method": "leave.approve", "label": "Cuti", "context_fields": {}}])"));
        backend_->answer("approval.inbox", Json::array({{{"request", request}, {"step", step}}}));
        backend_->answer("approval.requests", Json::array({request}));
        backend_->answer("approval.request",
            {{"request", request}, {"steps", Json::array({step})},
                {"actions", Json::array({{{"id", "ac-1"}, {"request_id", "req-1"}, {"action", "submitted"},
                                {"actor_id", "p-admin"}, {"created_at", createdAt}}})}});
        for (const char *write : {"approval.saveDelegate", "approval.deleteDelegate", "approval.certify",
                 "approval.saveFlow", "approval.deleteFlow", "approval.decide", "approval.cancel", "approval.comment"})
            backend_->answer(write, Json::object());
        publish();
    }

    // Applies every write that arrived since the last look.
    void poll()
    {
        const auto &arrived = backend_->arrived();
        bool changed = false;
        for (; seen_ < arrived.size(); ++seen_) {
            const auto &arrival = arrived[seen_];
            if (arrival.command || arrival.method == "approval.decide")
                changed = apply(arrival.method.toStdString(), arrival.arguments) || changed;
        }
        if (changed) {
            publish();
            backend_->notify({QStringLiteral("approval")});
        }
    }

private:
    Json storedFlow(Json flow, std::string id = {})
    {
        if (id.empty())
            id = "flow-" + std::to_string(++made_);
        flow["id"] = id;
        flow["created_at"] = createdAt;
        if (!flow.contains("code"))
            flow["code"] = id;
        Json steps = flow.value("steps", Json::array());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            steps[i]["id"] = id + "-s" + std::to_string(i + 1);
            steps[i]["flow_id"] = id;
            steps[i]["step_order"] = i + 1;
        }
        flow["steps"] = steps;
        Json rules = flow.value("rules", Json::array());
        for (std::size_t i = 0; i < rules.size(); ++i) {
            rules[i]["id"] = id + "-r" + std::to_string(i + 1);
            rules[i]["flow_id"] = id;
        }
        flow["rules"] = rules;
        return flow;
    }

    static void eraseWhere(Json &list, const char *key, const Json &value)
    {
        for (auto it = list.begin(); it != list.end();) {
            it = it->value(key, Json()) == value ? list.erase(it) : it + 1;
        }
    }

    bool apply(const std::string &method, const Json &arguments)
    {
        if (method == "approval.saveDelegate") {
            Json delegation = arguments["delegate"];
            delegation["id"] = "dl-" + std::to_string(++made_);
            delegation["delegator_id"] = backend_->me().toStdString();
            delegation["created_at"] = createdAt;
            delegates_.push_back(delegation);
        } else if (method == "approval.deleteDelegate") {
            eraseWhere(delegates_, "id", arguments["id"]);
        } else if (method == "approval.saveFlow") {
            if (arguments.contains("id")) {
                for (Json &flow : flows_) {
                    if (flow["id"] == arguments["id"]) {
                        Json saved = arguments["flow"];
                        saved["code"] = flow["code"];
                        flow = storedFlow(saved, arguments["id"].get<std::string>());
                    }
                }
            } else {
                flows_.push_back(storedFlow(arguments["flow"]));
            }
        } else if (method == "approval.deleteFlow") {
            eraseWhere(flows_, "id", arguments["id"]);
        } else if (method == "approval.certify") {
            eraseWhere(asks_, "device", arguments["certificate"]["device"]);
            approvers_.push_back(arguments["certificate"]);
        } else {
            return false;
        }
        return true;
    }

    void publish()
    {
        backend_->answer("approval.approvers", approvers_);
        backend_->answer("approval.flows", flows_);
        backend_->answer("approval.delegates", delegates_);
        backend_->answer("approval.asks", asks_);
    }

    std::shared_ptr<testing::FakeApprovalBackend> backend_;
    Json approvers_;
    Json flows_;
    Json delegates_ = Json::array();
    Json asks_;
    std::size_t seen_ = 0;
    int made_ = 1;
};

} // namespace

int main(int argc, char **argv)
{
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
    setAppLanguage(options.isSet(english) ? Language::english : Language::indonesian);

    const testing::TestCompany company;
    const QString who = options.value(device);
    const testing::TestDevice &chosen = who == QLatin1String("admin") ? company.admin
        : who == QLatin1String("staff")                                 ? company.staff
                                                                        : company.owner;
    testing::FakeApprovalBackend::Options backendOptions;
    backendOptions.keyStore = who != QLatin1String("owner-without-key");
    auto backend = std::make_shared<testing::FakeApprovalBackend>(company, chosen, backendOptions);
    DemoHead head(company, backend);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&head] { head.poll(); });
    poll.start(100);

    auto providers = ProviderContainer::create();
    providers->overrideWithValue<approvals::ApprovalBackend>(approvals::approvalBackendProvider, backend);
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
