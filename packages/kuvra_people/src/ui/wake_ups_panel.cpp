/*
 * Shows the Head's push status as a row with a text line and a switch, and sends the switch's
 * clicks back as a command. read() stores the last answer in status_ and present() draws from it,
 * so the row follows the Head and not the click. set() marks the row busy, sends the command,
 * reads again and then releases the switch. Both coroutines can outlive the widget and check a
 * QPointer after waiting.
 */
#include "wake_ups_panel.h"

#include "kuvra_strings.h"
#include "phone_support.h"

#include "head_link/shell_link.h"
#include "sync/detach.h"
#include "sync/errors.h"
#include "theme/material/app_theme.h"
#include "ui/atoms/glyph.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_snack_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kuvra::phone {
namespace {

constexpr char16_t notificationsIcon = 0xE7F4;

const auto &texts()
{
    return kuvraStrings().current().phone.wakeUps;
}

} // namespace

WakeUps::WakeUps(std::shared_ptr<ShellLink> link, QWidget *parent) : QWidget(parent), link_(std::move(link))
{
    setObjectName(QStringLiteral("wakeUps"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(16);
    row->addWidget(new Glyph(notificationsIcon, 22, [](const AppTheme &theme) { return theme.scheme.onSurfaceVariant; }),
                   0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(styledText(texts().title, "wakeUpsTitle", bodyStyle));
    text_ = styledText(QString(), "wakeUpsText", smallStyle);
    lines->addWidget(text_);
    row->addLayout(lines, 1);
    switch_ = new QCheckBox;
    switch_->setObjectName(QStringLiteral("wakeUpsSwitch"));
    switch_->setAccessibleName(texts().title);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    // clicked comes from the user's action and not from setChecked(), so drawing a status never
    // sends a command.
    connect(switch_, &QCheckBox::clicked, this, [this](bool on) { detach(set(on), "Switching wake-ups"); });
    hide();

    watch_ = std::make_unique<TopicWatch>(*link_, QStringLiteral("push"), this,
                                          [this] { detach(read(), "Reading the wake-up status"); });
    detach(read(), "Reading the wake-up status");
}

WakeUps::~WakeUps() = default;

QCoro::Task<void> WakeUps::read()
{
    QPointer<WakeUps> self(this);
    auto reading = readState(link_, QStringLiteral("push.status"));
    std::optional<Json> answer = co_await reading;
    // A read without an answer leaves the previous status and the row as they were.
    if (!self || !answer)
        co_return;
    self->status_ = std::move(*answer);
    self->present();
}

void WakeUps::present()
{
    if (!status_)
        return;
    const Json &status = *status_;
    // A missing or non-boolean field compares unequal to true and counts as off.
    const QString text = status.value("relay", Json()) == true ? texts().viaRelay : texts().noRelay;
    text_->setText(text);
    text_->setAccessibleName(text);
    {
        const QSignalBlocker quiet(switch_);
        switch_->setChecked(status.value("enabled", Json()) == true);
    }
    switch_->setEnabled(!busy_);
    show();
}

QCoro::Task<void> WakeUps::set(bool enabled)
{
    QPointer<WakeUps> self(this);
    const std::shared_ptr<ShellLink> link = link_;
    busy_ = true;
    // The click has already flipped the box; this puts it back to the last status until the Head
    // has answered. With "enabled" false, a click shows off again, and on once the new read says
    // true.
    present();
    switch_->setEnabled(false);
    std::exception_ptr other;
    try {
        auto setting = link->command(QStringLiteral("push.setEnabled"), Json{{"enabled", enabled}});
        co_await setting;
        if (self) {
            auto reading = self->read();
            co_await reading;
        }
    } catch (const CallFailed &error) {
        if (self)
            showAppSnackBar(self, QString::fromStdString(error.message()));
    } catch (...) {
        // Kept until busy_ is cleared below, then thrown on to the caller; rethrowing here would
        // leave the switch disabled.
        other = std::current_exception();
    }
    if (self) {
        // The switch shows the Head's last status, also after a refusal.
        self->busy_ = false;
        self->present();
        self->switch_->setEnabled(true);
    }
    if (other)
        std::rethrow_exception(other);
}

} // namespace kuvra::phone
