/*
 * Keeps at most one unanswered call and turns the updater's reports into "started" or "failed".
 * All reports end in say(), which empties the slot, so a report that comes with nothing pending
 * has no effect beyond its log line.
 */
#include "silent_user_driver.h"

#include <QDebug>

namespace kuvra::renewer {
namespace {

const QString failed = QStringLiteral("failed");

} // namespace

SilentUserDriver::~SilentUserDriver()
{
    say(failed);
}

void SilentUserDriver::hold(MethodResult answer)
{
    say(failed);
    answer_ = std::move(answer);
}

void SilentUserDriver::say(const QString &text)
{
    // The slot is emptied before answering, so a call held from within success() is not lost or
    // answered twice.
    std::optional<MethodResult> pending = std::exchange(answer_, std::nullopt);
    if (pending)
        pending->success(text);
}

void SilentUserDriver::updateNotFound()
{
    qDebug("Update: the feed holds no release with the asked version and signature");
    say(failed);
}

void SilentUserDriver::updaterError(const QString &reason)
{
    qWarning().noquote() << "Update failed:" << reason;
    say(failed);
}

void SilentUserDriver::readyToInstallAndRelaunch()
{
    say(QStringLiteral("started"));
}

void SilentUserDriver::dismissUpdateInstallation()
{
    say(failed);
}

} // namespace kuvra::renewer
