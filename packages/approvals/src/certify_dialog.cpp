/*
 * Turns the JSON of one asking device into a signed certificate and sends it. The constructor
 * fills the form from the ask; certify() then takes a copy of the form, has the backend sign the
 * certificate and sends the signed result as a command. Both steps run in one guarded body, so a
 * failure in either keeps the dialog open. The dialog may be closed or destroyed while they wait,
 * which is why the callbacks and the end of certify() go through a QPointer.
 */
#include "certify_dialog.h"

#include "approval_backend.h"
#include "approval_lookup.h"
#include "approval_strings.h"
#include "lookup_scope.h"
#include "screen_helpers.h"
#include "text_styles.h"

#include "core/providers/provider_scope.h"
#include "ui/atoms/app_button.h"
#include "ui/molecules/app_field.h"

#include "sync/bytes.h"
#include "sync/detach.h"
#include "sync/json_read.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace kuvra::approvals {
namespace {

using Json = nlohmann::json;

// A string comes without quotes, any other value as its JSON text: "admin" gives admin, 7 gives 7.
QString textOf(const Json &value)
{
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

// The roles the ask proposes, as the field starts: joined with ", ", or "admin".
QString proposedRoles(const Json &ask)
{
    // Only a missing or non-array value falls back to "admin"; an empty array leaves the field
    // empty. ["admin", 7] gives "admin, 7", which rolesOf() splits back into two roles.
    const auto roles = ask.find("roles");
    if (roles == ask.end() || !roles->is_array())
        return QStringLiteral("admin");
    QStringList texts;
    for (const Json &role : *roles)
        texts.append(textOf(role));
    return texts.join(QStringLiteral(", "));
}

// A missing key or a value that is not a string gives an empty text, so the form can still be
// built from an incomplete ask; certify() is stricter and requires its strings.
QString askText(const Json &ask, const char *key)
{
    const auto found = ask.find(key);
    return found != ask.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

} // namespace

// Duplicates are kept: "a, ,b,a" gives a, b, a. A text of only commas and spaces gives an empty
// list.
QStringList rolesOf(const QString &text)
{
    QStringList roles;
    for (const QString &piece : text.split(QLatin1Char(','))) {
        const QString role = piece.trimmed();
        if (!role.isEmpty())
            roles.append(role);
    }
    return roles;
}

CertifyDialog::CertifyDialog(Json ask, QWidget *parent) : QDialog(parent), ask_(std::move(ask))
{
    setObjectName(QStringLiteral("certifyDialog"));
    const auto &s = approvalStrings().approvers;
    setWindowTitle(s.make);
    QPointer<CertifyDialog> self(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(styles::named(s.make, "certifyTitle", styles::dialogTitle));
    layout->addWidget(styles::named(askText(ask_, "name"), "certifyName", styles::title));
    roles_ = new AppField(s.roles);
    roles_->setObjectName(QStringLiteral("certifyRoles"));
    roles_->setText(proposedRoles(ask_));
    layout->addWidget(roles_);
    canAppoint_ = new QCheckBox(s.canAppoint);
    canAppoint_->setObjectName(QStringLiteral("certifyCanAppoint"));
    layout->addWidget(canAppoint_);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new AppButton(
        s.cancel,
        [self] {
            if (self)
                self->reject();
        },
        AppButtonVariant::ghost);
    cancel->setObjectName(QStringLiteral("certifyCancel"));
    buttons->addWidget(cancel);
    auto *save = new AppButton(s.save, [self] {
        if (self)
            detach(self->certify(), "Approver certification");
    });
    save->setObjectName(QStringLiteral("certifySave"));
    buttons->addWidget(save);
    layout->addLayout(buttons);
    // 400 for the content plus the left and right margins of 24 each.
    setFixedWidth(400 + 48);
}

QCoro::Task<void> CertifyDialog::certify()
{
    // Everything the guarded body needs is read from the dialog here, before the first suspension.
    // The body works on these copies alone, so edits made during the signing prompt do not change
    // what is signed.
    QPointer<CertifyDialog> self(this);
    ProviderContainer &providers = ProviderScope::of(this);
    const std::shared_ptr<ApprovalBackend> backend = providers.read(approvalBackendProvider);
    const std::shared_ptr<Clock> clock = providers.read(approvalClockProvider);
    const auto lookup = LookupScope::of(this);
    const Json ask = ask_;
    const QString rolesText = roles_->text();
    const bool canAppoint = canAppoint_->isChecked();
    const auto &s = approvalStrings().approvers;
    const QString before = s.promptBefore;
    const QString after = s.promptAfter;
    auto guarded = guard(this, [=]() -> QCoro::Task<void> {
        const QString name = QString::fromStdString(json::requireString(ask, "name"));
        const QString device = QString::fromStdString(json::requireString(ask, "device"));
        const auto person = ask.find("person");
        // An ask without a textual "person" is certified under its device id, so person is then
        // equal to device.
        ApprovalCertificate certificate{
            .company = lookup->companyId,
            .person = person != ask.end() && person->is_string() ? QString::fromStdString(person->get<std::string>())
                                                                 : device,
            .device = device,
            .name = name,
            .roles = rolesOf(rolesText),
            .key = bytes::fromBase64Url(json::requireString(ask, "key")),
            .issuer = backend->deviceId(),
            .issued = clock->nowMs(),
            .certify = canAppoint,
        };
        // The command must carry the certificate that signing returned, not the one built above,
        // so it waits for the signature; a failed signing sends nothing.
        auto signing = backend->certify(certificate, before + name + after);
        const ApprovalCertificate signedCertificate = co_await signing;
        auto sending
            = backend->command(QStringLiteral("approval.certify"), Json{{"certificate", signedCertificate.toJson()}});
        co_await sending;
    });
    const bool certified = co_await guarded;
    // A dialog the user has closed in the meantime is hidden already and must not be accepted
    // after the fact.
    if (certified && self && self->isVisible())
        self->accept();
}

} // namespace kuvra::approvals
