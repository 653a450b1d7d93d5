/*
 * Collects who may stand in for this user, for which flow and between which days, and sends it as
 * one command. The controls are built on the first show, because build() looks up the backend,
 * clock and lookup through the dialog's place in the widget tree. The two selects record their
 * choices in delegate_ and flow_, while the dates and the reason stay in their fields until save()
 * reads them. Picking a delegate is what gives the save button its action.
 */
#include "delegate_dialog.h"

#include "approval_backend.h"
#include "approval_lookup.h"
#include "approval_strings.h"
#include "lookup_scope.h"
#include "screen_helpers.h"
#include "text_styles.h"

#include "core/providers/provider_scope.h"
#include "ui/atoms/app_button.h"
#include "ui/molecules/app_field.h"
#include "ui/molecules/app_select.h"

#include "sync/detach.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace kuvra::approvals {
namespace {

using Json = nlohmann::json;

// Seven days of 86400 seconds make 604800 seconds, here in milliseconds.
constexpr std::int64_t weekMs = 604800LL * 1000;

// The day in the device's time zone, which around midnight can differ from the UTC day of the same
// instant.
QDate localDate(std::int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).date(); }

// Pads to a width of two with zeros: 7 gives "07", 12 stays "12".
QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

} // namespace

// Gives year, month and day from largest to smallest, as in 2025-03-07; save() sends the fields in
// this form unless the user edits them.
QString dayText(const QDate &date)
{
    return QString::number(date.year()) + QLatin1Char('-') + twoDigits(date.month()) + QLatin1Char('-')
        + twoDigits(date.day());
}

DelegateDialog::DelegateDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("delegateDialog"));
    setWindowTitle(approvalStrings().delegates.name);
}

// Only the first show builds; hiding and showing again keeps the controls with what was entered in
// them.
void DelegateDialog::setVisible(bool visible)
{
    // The section's backend, clock and lookup are reachable once the dialog sits in the section;
    // built before it shows, the controls show with it.
    if (visible && !built_) {
        built_ = true;
        build();
    }
    QDialog::setVisible(visible);
}

void DelegateDialog::build()
{
    const auto &s = approvalStrings().delegates;
    ProviderContainer &providers = ProviderScope::of(this);
    const auto backend = providers.read(approvalBackendProvider);
    const std::int64_t now = providers.read(approvalClockProvider)->nowMs();
    const auto lookup = LookupScope::of(this);
    QPointer<DelegateDialog> self(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(styles::named(s.name, "delegateTitle", styles::dialogTitle));

    // The user's own entry is left out, so nobody can pick themselves as their delegate.
    QList<QString> people;
    for (const auto &[person, certificate] : lookup->approvers) {
        if (certificate.person != backend->me())
            people.append(certificate.person);
    }
    AppSelect<QString> *delegate = nullptr;
    delegate = new AppSelect<QString>(
        std::nullopt, people,
        [self, lookup](const QString &person) {
            if (!self)
                return;
            self->delegate_ = person;
            // The select is looked up by its object name when a person is picked, so the callback
            // holds no pointer to it. save_ is created further down in build() and is likewise
            // reached only at that moment.
            if (auto *select = self->findChild<AppSelect<QString> *>(QStringLiteral("delegateChoice")))
                select->setValue(person);
            self->save_->setOnPressed([self] {
                if (self)
                    detach(self->save(), "Delegate save");
            });
        },
        s.delegate,
        [lookup](const QString &person) {
            // A person without a certificate in the lookup is shown by id.
            const ApprovalCertificate *certificate = lookup->approvers.find(person);
            return certificate ? certificate->name : person;
        },
        QString());
    delegate->setObjectName(QStringLiteral("delegateChoice"));
    layout->addWidget(delegate);

    using FlowChoice = std::optional<QString>;
    // The leading empty choice stands for all flows and is also the initial one; save() then
    // leaves "flow_id" out.
    QList<FlowChoice> flows{std::nullopt};
    for (const auto &[id, name] : lookup->flows)
        flows.append(id);
    auto *flow = new AppSelect<FlowChoice>(
        FlowChoice(), flows,
        [self](const FlowChoice &chosen) {
            if (!self)
                return;
            self->flow_ = chosen;
            if (auto *select = self->findChild<AppSelect<FlowChoice> *>(QStringLiteral("flowChoice")))
                select->setValue(chosen);
        },
        s.flow,
        [lookup](const FlowChoice &id) {
            if (!id)
                return QString(approvalStrings().delegates.allFlows);
            const QString *name = lookup->flows.find(*id);
            return name ? *name : *id;
        },
        QString());
    flow->setObjectName(QStringLiteral("flowChoice"));
    layout->addWidget(flow);

    from_ = new AppField(s.fromField);
    from_->setObjectName(QStringLiteral("delegateFrom"));
    // The fields start with today and the day a week later: opened on 2025-03-07, they read
    // 2025-03-07 and 2025-03-14.
    from_->setText(dayText(localDate(now)));
    layout->addWidget(from_);
    until_ = new AppField(s.untilField);
    until_->setObjectName(QStringLiteral("delegateUntil"));
    until_->setText(dayText(localDate(now + weekMs)));
    layout->addWidget(until_);
    reason_ = new AppField(s.reason);
    reason_->setObjectName(QStringLiteral("delegateReason"));
    layout->addWidget(reason_);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new AppButton(
        s.cancel,
        [self] {
            if (self)
                self->reject();
        },
        AppButtonVariant::ghost);
    cancel->setObjectName(QStringLiteral("delegateCancel"));
    buttons->addWidget(cancel);
    // Enabled once a delegate is chosen.
    save_ = new AppButton(s.save);
    save_->setObjectName(QStringLiteral("delegateSave"));
    buttons->addWidget(save_);
    layout->addLayout(buttons);
    setFixedWidth(400 + 48);
}

// Does nothing without a delegate. The whole command is put together from the fields before the
// first suspension, so later edits or the end of the dialog cannot change what is sent.
QCoro::Task<void> DelegateDialog::save()
{
    if (!delegate_)
        co_return;
    QPointer<DelegateDialog> self(this);
    const auto backend = ProviderScope::of(this).read(approvalBackendProvider);
    Json delegation = Json::object();
    delegation["delegate_id"] = delegate_->toStdString();
    // Both dates go out as the trimmed text of their fields; they are not parsed here.
    delegation["valid_from"] = from_->text().trimmed().toStdString();
    delegation["valid_until"] = until_->text().trimmed().toStdString();
    // The flow and the reason are optional: their keys are present only when there is a value to
    // send.
    if (flow_)
        delegation["flow_id"] = flow_->toStdString();
    if (const QString reason = reason_->text().trimmed(); !reason.isEmpty())
        delegation["reason"] = reason.toStdString();
    auto guarded = guard(this, [backend, delegation]() -> QCoro::Task<void> {
        auto sending = backend->command(QStringLiteral("approval.saveDelegate"), Json{{"delegate", delegation}});
        co_await sending;
    });
    const bool saved = co_await guarded;
    // Closes only after a successful send, and only if the dialog still exists and the user has
    // not closed it during the wait; after a failure it stays open with its entries.
    if (saved && self && self->isVisible())
        self->accept();
}

} // namespace kuvra::approvals
