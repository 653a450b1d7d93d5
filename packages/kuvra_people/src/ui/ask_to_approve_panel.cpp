/*
 * Shows a short text and a button with which this phone asks for approval rights, and keeps the
 * certificate once it is issued. Collecting runs quietly in the background from several triggers,
 * while an ask goes through busy, error and asked flags that are drawn in one place. Both paths
 * share the same certificate check, and an ask makes a key only after that check has found nothing
 * to keep. Coroutines work on local copies and look at a guarded pointer after a wait before they
 * touch the panel.
 */
#include "ask_to_approve_panel.h"

#include "kuvra_people/kuvra_config.h"
#include "kuvra_people/kuvra_controller.h"
#include "kuvra_strings.h"
#include "phone_support.h"

#include "core/providers/provider_scope.h"
#include "head_link/shell_link.h"
#include "sync/approval_certificate.h"
#include "sync/bytes.h"
#include "sync/crypto_util.h"
#include "sync/detach.h"
#include "sync/errors.h"
#include "theme/material/app_theme.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/glyph.h"
#include "ui/atoms/styled_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace kuvra::phone {
namespace {

constexpr char16_t approvalIcon = 0xE8E8;

const auto &texts()
{
    return kuvraStrings().current().phone.branchHeads;
}

// Only a certificate of this phone, in this company, over a usable key is worth keeping.
bool forThisPhone(const ApprovalCertificate &certificate, const ShellState &phone)
{
    return certificate.device == phone.deviceId() && certificate.company == phone.enrolment().anchor().company
           && isValidP256Point(certificate.key);
}

} // namespace

AskToApprove::AskToApprove(ShellState phone, std::shared_ptr<ShellLink> link, QWidget *parent)
    : QWidget(parent), phone_(std::move(phone)), link_(std::move(link))
{
    setObjectName(QStringLiteral("askToApprove"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(16);
    row->addWidget(new Glyph(approvalIcon, 22, [](const AppTheme &theme) { return theme.scheme.onSurfaceVariant; }), 0,
                   Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    title_ = styledText(QString(), "askToApproveTitle", bodyStyle);
    lines->addWidget(title_);
    errorLabel_ = styledText(QString(), "askToApproveError", errorStyle);
    lines->addWidget(errorLabel_);
    button_ = new AppButton(texts().ask, {}, AppButtonVariant::secondary, AppButtonSize::small);
    button_->setObjectName(QStringLiteral("askForApproval"));
    lines->addWidget(button_, 0, Qt::AlignLeft);
    row->addLayout(lines, 1);
    // Fills the still empty labels and gives the button its handler before any background work
    // starts.
    rebuild();

    // The watch covers later changes, and the direct call below covers a certificate that was
    // issued before this panel existed.
    watch_ = std::make_unique<TopicWatch>(*link_, QStringLiteral("approval"), this,
                                          [this] { detach(collect(), "Collecting this phone's approval certificate"); });
    detach(collect(), "Collecting this phone's approval certificate");
}

// Defined here because destroying the unique_ptr needs the full TopicWatch type, which the header
// only declares.
AskToApprove::~AskToApprove() = default;

// Draws the whole panel from asked_, error_ and busy_, so code that changes one of them must call
// this afterwards. While busy the button stays visible but has an empty handler, so a second press
// starts nothing. Once asked_ is set the button is hidden for the rest of the panel's life, as
// nothing resets it.
void AskToApprove::rebuild()
{
    const QString title = asked_ ? texts().waiting : texts().askText;
    title_->setText(title);
    title_->setAccessibleName(title);
    errorLabel_->setText(error_.value_or(QString()));
    errorLabel_->setAccessibleName(errorLabel_->text());
    errorLabel_->setVisible(error_.has_value());
    button_->setVisible(!asked_);
    if (busy_)
        button_->setOnPressed({});
    else
        button_->setOnPressed([this] { detach(ask(), "Asking for approval rights"); });
}

void AskToApprove::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first showing follows the read made when the panel was set up.
    if (std::exchange(shown_, true))
        detach(collect(), "Collecting this phone's approval certificate");
}

QCoro::Task<bool> AskToApprove::keepIssued()
{
    // The panel can be destroyed during the call, so what is needed after it is copied first.
    QPointer<AskToApprove> self(this);
    const std::shared_ptr<ShellLink> link = link_;
    const ShellState phone = phone_;
    auto reading = link->call(QStringLiteral("approval.myCertificate"));
    const Json answer = co_await reading;
    // Also covers the provider lookup further down: nothing is awaited in between, so the panel
    // still exists there.
    if (!answer.is_object() || !self)
        co_return false;
    std::optional<ApprovalCertificate> certificate;
    try {
        certificate = ApprovalCertificate::fromJson(answer);
    } catch (const std::exception &) {
        // An answer that is no certificate: none issued that this phone could keep.
    }
    if (!certificate || !forThisPhone(*certificate, phone))
        co_return false;
    const std::shared_ptr<KuvraController> controller = ProviderScope::of(self).read(kuvraControllerProvider);
    auto keeping = controller->keepApproval(*certificate);
    // Nothing after this wait touches the panel, so the guard is not checked again.
    co_await keeping;
    co_return true;
}

QCoro::Task<void> AskToApprove::collect()
{
    try {
        // The result is ignored because a kept certificate changes none of the flags this panel
        // draws.
        auto keeping = keepIssued();
        co_await keeping;
    } catch (...) {
        // The Head out of reach or refusing: the next notice or showing asks again.
    }
}

QCoro::Task<void> AskToApprove::ask()
{
    QPointer<AskToApprove> self(this);
    const std::shared_ptr<ShellLink> link = link_;
    const QString deviceId = phone_.deviceId();
    // Set and drawn before the first wait, so the button is already inert when control returns to
    // the event loop. An error from an earlier ask disappears at the same moment.
    busy_ = true;
    error_.reset();
    rebuild();
    // Holds an unexpected exception until the panel has been made usable again. Thrown straight
    // away, it would leave the button inert.
    std::exception_ptr other;
    bool asked = false;
    try {
        // A key the owner has already certified stays: a new one under the same name would
        // replace it with a key that no certificate covers.
        auto looking = keepIssued();
        const bool kept = co_await looking;
        // When a certificate was kept there is nothing to ask for, and the panel just returns to
        // its idle state.
        if (!kept && self) {
            const std::shared_ptr<KuvraConfig> config = ProviderScope::of(self).read(kuvraConfigProvider);
            // Stays empty both when the app has no key store and when the store yields no key; the
            // user sees the same text for either.
            std::optional<QByteArray> key;
            if (config->approvalKeys) {
                auto creating = config->approvalKeys->create(deviceId);
                key = co_await creating;
            }
            if (!key) {
                if (self)
                    self->error_ = texts().noKeyStore.toString();
            } else {
                // The device id names the key in the store and goes out as the name in the
                // request, so both sides refer to the same key. The command is sent through the
                // local link even if the panel has gone since the key was made.
                auto asking = link->command(QStringLiteral("approval.askToApprove"),
                                            Json{{"key", bytes::toBase64UrlText(*key)}, {"name", deviceId.toStdString()}});
                co_await asking;
                // Reached only when the command succeeded, so a refused ask keeps the button
                // visible for another try.
                asked = true;
                if (self)
                    self->asked_ = true;
            }
        }
    } catch (const CallFailed &error) {
        // A refusal is shown to the user, whereas other exceptions are passed on to the caller
        // after the redraw.
        if (self)
            self->error_ = QString::fromStdString(error.message());
    } catch (...) {
        other = std::current_exception();
    }
    if (self) {
        self->busy_ = false;
        self->rebuild();
        // The Head may grant the rights at once.
        if (asked)
            detach(self->collect(), "Collecting this phone's approval certificate");
    }
    if (other)
        std::rethrow_exception(other);
}

} // namespace kuvra::phone
