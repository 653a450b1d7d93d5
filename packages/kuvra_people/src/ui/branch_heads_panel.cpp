/*
 * Lists the devices that ask to become a branch's head and carries out the owner's answer to each.
 * read fetches the asks and rebuild turns them into rows, at the start and after each notice on
 * the "heads" topic. A row's buttons start refuse or certify, and both read the list again after
 * their command, whether or not it went through. The coroutines hold the link themselves and check
 * a guarded pointer after waiting, because the panel can be deleted in the meantime.
 */
#include "branch_heads_panel.h"

#include "kuvra_people/kuvra_config.h"
#include "kuvra_strings.h"
#include "phone_support.h"

#include "core/providers/provider_scope.h"
#include "head_link/shell_link.h"
#include "sync/bytes.h"
#include "sync/crypto_util.h"
#include "sync/detach.h"
#include "sync/errors.h"
#include "sync/json_read.h"
#include "sync/owner_keys_code.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_snack_bar.h"
#include "ui/organisms/app_card.h"
#include "ui/organisms/app_dialog.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace kuvra::phone {
namespace {

const auto &texts()
{
    return kuvraStrings().current().phone.branchHeads;
}

// The head certificate an ask describes, issued by this phone now. FormatError for a field
// that is missing, mistyped or not a valid key.
DeviceCertificate headCertificate(const Json &ask, const ShellState &phone)
{
    json::requireObject(ask, "A branch head's ask");
    DeviceCertificate certificate;
    // Company and issuer come from this phone's own state and not from the ask; the ask supplies
    // just the device, the branch and the key.
    certificate.company = phone.enrolment().anchor().company;
    certificate.device = QString::fromStdString(json::requireString(ask, "device"));
    certificate.role = DeviceRole::head;
    certificate.branch = QString::fromStdString(json::requireString(ask, "branch"));
    certificate.key = bytes::fromBase64Url(json::requireString(ask, "key"));
    // Checked before anything is signed, so a malformed key ends in an error and not in a
    // certificate.
    if (!isValidP256Point(certificate.key))
        throw FormatError("The branch head's key is not a P-256 public key");
    certificate.issuer = phone.deviceId();
    certificate.issued = QDateTime::currentMSecsSinceEpoch();
    return certificate;
}

} // namespace

BranchHeads::BranchHeads(ShellState phone, std::shared_ptr<ShellLink> link, QWidget *parent)
    : QWidget(parent), phone_(std::move(phone)), link_(std::move(link))
{
    setObjectName(QStringLiteral("branchHeads"));
    auto *content = new QWidget;
    lines_ = new QVBoxLayout(content);
    lines_->setContentsMargins(8, 8, 8, 8);
    lines_->setSpacing(8);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->addWidget(new AppCard(content));
    // Hidden until a read finds at least one ask; rebuild then shows the panel.
    hide();

    watch_ = std::make_unique<TopicWatch>(*link_, QStringLiteral("heads"), this,
                                          [this] { detach(read(), "Reading the branch heads' asks"); });
    detach(read(), "Reading the branch heads' asks");
}

BranchHeads::~BranchHeads() = default;

QCoro::Task<void> BranchHeads::read()
{
    QPointer<BranchHeads> self(this);
    const std::shared_ptr<ShellLink> link = link_;
    QList<Json> asks;
    try {
        auto reading = link->call(QStringLiteral("heads.asks"));
        const Json answer = co_await reading;
        if (!answer.is_object())
            co_return;
        // Collected in a local list first, so one malformed entry discards the whole answer and
        // leaves the asks on screen untouched.
        for (const Json &ask : json::requireArrayField(answer, "asks")) {
            json::requireObject(ask, "A branch head's ask");
            asks.append(ask);
        }
    } catch (...) {
        // The list stays as it was; the next notice reads again.
        co_return;
    }
    if (!self)
        co_return;
    self->asks_ = asks;
    self->rebuild();
}

void BranchHeads::rebuild()
{
    clearLayout(lines_);
    // Has to come before the early return, which would otherwise leave an empty card on screen.
    setVisible(!asks_.isEmpty());
    if (asks_.isEmpty())
        return;
    lines_->addWidget(styledText(texts().title, "branchHeadsTitle", titleStyle));
    for (const Json &ask : asks_) {
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("branchHeadAsk"));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        auto *words = new QVBoxLayout;
        words->setSpacing(2);
        words->addWidget(styledText(texts().forBranch.arg(textAt(ask, "label"), textAt(ask, "branchName")),
                                    "branchHeadName", bodyStyle));
        words->addWidget(styledText(texts().fingerprint.arg(textAt(ask, "fingerprint")), "branchHeadFingerprint",
                                    smallStyle));
        row->addLayout(words, 1);
        auto *decline = new AppButton(texts().decline, {}, AppButtonVariant::ghost, AppButtonSize::small);
        decline->setObjectName(QStringLiteral("declineBranchHead"));
        auto *certify = new AppButton(texts().certify, {}, AppButtonVariant::primary, AppButtonSize::small);
        certify->setObjectName(QStringLiteral("certifyBranchHead"));
        // While a certification runs, the buttons of every row are drawn without a handler, so
        // neither a second one nor a decline can start from here. Each handler keeps its own copy
        // of the ask, since asks_ may be replaced before the press.
        if (!busy_) {
            decline->setOnPressed([this, ask] { detach(refuse(ask), "Declining a branch head"); });
            // The local button named certify hides the method of the same name, hence the explicit
            // this.
            certify->setOnPressed([this, ask] { detach(this->certify(ask), "Certifying a branch head"); });
        }
        row->addWidget(decline, 0, Qt::AlignVCenter);
        row->addWidget(certify, 0, Qt::AlignVCenter);
        lines_->addWidget(line);
    }
}

QCoro::Task<void> BranchHeads::refuse(Json ask)
{
    QPointer<BranchHeads> self(this);
    const std::shared_ptr<ShellLink> link = link_;
    try {
        // Only the device is sent; an ask without that field sends null.
        auto refusing = link->command(QStringLiteral("heads.refuse"), Json{{"device", ask.value("device", Json())}});
        co_await refusing;
    } catch (...) {
        // A decline that did not go through shows again with the list.
    }
    if (self) {
        auto reading = self->read();
        co_await reading;
    }
}

void BranchHeads::say(const QString &text)
{
    showAppSnackBar(this, text);
}

QCoro::Task<void> BranchHeads::certify(Json ask)
{
    QPointer<BranchHeads> self(this);
    const std::shared_ptr<ShellLink> link = link_;
    const ShellState phone = phone_;
    const QString label = textAt(ask, "label");
    const QString branchName = textAt(ask, "branchName");
    const auto &strings = kuvraStrings().current().phone;

    auto confirming = showAppDialog(this, strings.branchHeads.confirmTitle,
                                    strings.branchHeads.confirmText.arg(textAt(ask, "fingerprint"), branchName),
                                    strings.branchHeads.certify, strings.cancel);
    // The dialog can stay open for long, so both the answer and the panel's existence are checked
    // before going on. Nothing has been signed or sent up to here.
    const bool confirmed = co_await confirming;
    if (!confirmed || !self)
        co_return;

    const std::shared_ptr<KuvraConfig> config = ProviderScope::of(self).read(kuvraConfigProvider);
    const std::optional<ApprovalCertificate> &approval = phone.enrolment().approval();
    // Certifying needs both the phone's approval certificate and a source of approval keys.
    // Without either, the owner gets a message and busy_ is never set.
    if (!approval || !config->approvalKeys) {
        self->say(strings.branchHeads.noApprovalKey);
        co_return;
    }
    // From here on, the failure path has to reach the reset at the end too, or the buttons stay
    // without handlers. That is why the catch block below reports and does not return.
    self->busy_ = true;
    self->rebuild();

    try {
        // Built inside the try, so a malformed ask is reported to the owner like a failed
        // signature or command.
        const DeviceCertificate draft = headCertificate(ask, phone);
        const std::shared_ptr<DeviceSigner> deviceKey = phone.key();
        auto signing = draft.signedBy(*deviceKey);
        const DeviceCertificate certificate = co_await signing;

        const QString prompt = strings.branchHeads.prompt.arg(label);
        const std::shared_ptr<DeviceSigner> presenceKey =
            config->approvalKeys->signer(phone.deviceId(), approval->key, [prompt](const QByteArray &) { return prompt; });
        // The presence signature is made over a message built from the signed certificate, so the
        // device key has to sign first. The prompt is the same text whatever bytes are to be
        // signed.
        auto proving = presenceKey->sign(certifyHeadMessage(certificate));
        const QByteArray presence = co_await proving;

        auto sending = link->command(QStringLiteral("heads.certify"),
                                     Json{{"device", certificate.device.toStdString()},
                                          {"certificate", certificate.toJson()},
                                          {"presence", bytes::toBase64UrlText(presence)}});
        co_await sending;
    } catch (const std::exception &error) {
        if (self)
            self->say(strings.branchHeads.failed.toString() + QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    // Cleared before rebuild, which gives handlers only when not busy. The rebuild cannot be left
    // to read, because a failed read returns without one and the buttons would stay dead.
    self->busy_ = false;
    self->rebuild();
    auto reading = self->read();
    co_await reading;
}

} // namespace kuvra::phone
