/*
 * Shows the Head's update status as a card and sends the owner's choices back. read() fetches the
 * status as JSON, and rebuild() replaces the card's widgets with new ones made from status_,
 * error_ and busy_. Buttons and switches start coroutines through run(); those that change
 * something end in command(), which blocks the owner's controls, sends, and reads the status
 * again. approve() and setAutomatic(true) first have a body from the Head signed with the device's
 * approval key. The coroutines watch the card through a QPointer, because it can be destroyed
 * while they wait.
 */
#include "updates_card.h"

#include "time_of_day_picker.h"

#include "kuvra_people/kuvra_config.h"
#include "kuvra_people/kuvra_controller.h"
#include "kuvra_strings.h"
#include "terms_ui/terms_ui_strings.h"

#include "core/dialogs/await_dialog.h"
#include "core/i18n/language.h"
#include "core/providers/provider_scope.h"
#include "head_link/shell_link.h"
#include "sync/bytes.h"
#include "sync/detach.h"
#include "sync/errors.h"
#include "terms_ui/terms_text.h"
#include "theme/material/app_fonts.h"
#include "ui/atoms/app_button.h"
#include "ui/organisms/app_dialog.h"
#include "ui/section/section_list.h"
#include "updates/update_signing.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kuvra {
namespace {

using Json = nlohmann::json;

// Lies in Unicode's private use area, so it only means something in the icon font that content()
// sets on its label.
constexpr char16_t editIcon = 0xE3C9;

// True only for a boolean true. A non-object, a missing key or another type, such as 1 or "true",
// reads as false instead of throwing.
bool flag(const Json &object, const char *key)
{
    return object.is_object() && object.contains(key) && object.at(key).is_boolean() && object.at(key).get<bool>();
}

// A value shown as text whatever its type; nothing for a missing one.
QString textOf(const Json &value)
{
    if (value.is_null())
        return QString();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // Strings were returned above because dump() would put quotes around them; the number 12
    // becomes 12 and true becomes true.
    return QString::fromStdString(value.dump());
}

QString textAt(const Json &object, const char *key)
{
    return object.is_object() && object.contains(key) ? textOf(object.at(key)) : QString();
}

// A list the Head always sends; a missing or mistyped one reads as empty.
Json listAt(const Json &object, const char *key)
{
    // Returned by value, so a caller may loop over the result without keeping a reference into the
    // status.
    if (object.is_object() && object.contains(key) && object.at(key).is_array())
        return object.at(key);
    return Json::array();
}

// Falls back to default hours both when the key is missing and when fromJson rejects the value
// with a KuvraError, so bad quiet hours do not keep the rest of the card from being built.
QuietHours quietOf(const Json &status)
{
    if (!status.contains("quiet"))
        return QuietHours{};
    try {
        return QuietHours::fromJson(status.at("quiet"));
    } catch (const KuvraError &) {
        return QuietHours{};
    }
}

// Minutes east of UTC at this moment, summer time included: 25200 seconds gives 420. It is worked
// out on each call, as the offset can change while the card is open.
int deviceOffsetNow()
{
    return QDateTime::currentDateTime().offsetFromUtc() / 60;
}

// Prefers the message a CallFailed carries over what(). The cast needs the exception's real type,
// which command() keeps by catching it by reference.
QString failureText(const std::exception &failure)
{
    if (const auto *call = dynamic_cast<const CallFailed *>(&failure))
        return QString::fromStdString(call->message());
    return QString::fromUtf8(failure.what());
}

QLabel *line(const QString &text, const char *name, bool bold = false)
{
    QLabel *label = plainLabel(text, name);
    label->setWordWrap(true);
    // In line with the card's rows.
    label->setContentsMargins(16, 0, 16, 0);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

// A switch with its explanation under it.
QWidget *switchTile(const QString &title, const QString &hint, bool on, bool enabled, const char *name,
                    std::function<void(bool)> changed)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(2);
    auto *toggle = new QCheckBox(title, box);
    toggle->setObjectName(QString::fromLatin1(name));
    toggle->setChecked(on);
    toggle->setEnabled(enabled);
    // Unlike toggled, clicked is not emitted by setChecked, so a rebuild can set the state without
    // sending a command. With box as context the connection ends when the tile is deleted.
    QObject::connect(toggle, &QCheckBox::clicked, box, std::move(changed));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 0, 16, 0);
    row->addWidget(toggle);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addWidget(line(hint, "updatesSwitchHint"));
    return box;
}

} // namespace

// Moves a minute of the day from the Head's UTC offset to the device's. For 1320 (22.00) with the
// Head at 420 and the device at 480, 1320 - 420 + 480 = 1380, which is 23.00.
int shiftQuiet(int minutes, int headOffset, int deviceOffset)
{
    // The remainder keeps the sign of the dividend in C++, so it can be negative: minute 30 with
    // the Head at 420 and the device at 0 gives -390, and adding 1440 makes it 1050, or 17.30.
    const int shifted = (minutes - headOffset + deviceOffset) % 1440;
    return shifted < 0 ? shifted + 1440 : shifted;
}

// Pads both parts to two digits: 65 gives 01.05. Expects 0 to 1439, the range shiftQuiet returns,
// as nothing is wrapped here.
QString clockText(int minutes)
{
    return QStringLiteral("%1.%2").arg(minutes / 60, 2, 10, QChar('0')).arg(minutes % 60, 2, 10, QChar('0'));
}

// Both ends are kept on the Head's clock and shifted separately. Their order is not checked, so
// hours that pass midnight simply read as 22.00–06.00.
QString quietLine(const QuietHours &quiet, int deviceOffset)
{
    const int head = int(quiet.offset.count());
    return kuvraStrings().current().head.updates.installs + clockText(shiftQuiet(quiet.from, head, deviceOffset))
           + QChar(0x2013) + clockText(shiftQuiet(quiet.to, head, deviceOffset));
}

// Turns an ISO date and time into the device's local day, month and clock, such as 5/3 14.07 for 5
// March. A missing, mistyped or unreadable value gives empty text.
QString holdDay(const Json &holdEnds)
{
    if (!holdEnds.is_string())
        return QString();
    const QDateTime at = QDateTime::fromString(QString::fromStdString(holdEnds.get<std::string>()), Qt::ISODateWithMs);
    if (!at.isValid())
        return QString();
    const QDateTime local = at.toLocalTime();
    return QStringLiteral("%1/%2 ").arg(local.date().day()).arg(local.date().month())
           + clockText(local.time().hour() * 60 + local.time().minute());
}

// Gives a single reason: ready wins over failed, and failed over the waits list. Of that list only
// the first entry is explained, so the Head's order decides what a person sees. With nothing to
// wait for, a due release reads as installing; otherwise the text is empty and addRelease drops
// it.
QString whyWaiting(const Json &release, const QuietHours &quiet, int deviceOffset)
{
    const auto &texts = kuvraStrings().current().head.updates;
    if (flag(release, "ready"))
        return texts.ready;
    if (flag(release, "failed"))
        return texts.installFailed;
    const Json waits = listAt(release, "waits");
    if (waits.empty())
        return flag(release, "due") ? QString(texts.installing) : QString();
    const QString first = textOf(waits.front());
    if (first == QLatin1String("approval"))
        return texts.waitsApproval;
    if (first == QLatin1String("terms"))
        return texts.waitsTerms;
    // A missing holdEnds comes through as null, for which holdDay gives no text, so the sentence
    // then closes without a time.
    if (first == QLatin1String("hold"))
        return texts.waitsHold + holdDay(release.value("holdEnds", Json())) + QLatin1Char('.');
    if (first == QLatin1String("rollout"))
        return texts.waitsRollout;
    if (first == QLatin1String("paused"))
        return texts.waitsPaused;
    if (first == QLatin1String("held"))
        return texts.waitsHeld;
    if (first == QLatin1String("blocked"))
        return texts.waitsBlocked;
    if (first == QLatin1String("cutOff"))
        return texts.waitsCutOff;
    // Whatever was not matched above ends here, with the quiet hours given on the device's clock.
    return texts.waitsQuiet + QLatin1Char(' ') + quietLine(quiet, deviceOffset);
}

// A name that is missing or not a string is replaced by a general word followed by the entry's
// "device" value, so two unnamed devices can still be told apart by it.
QString deviceName(const Json &device)
{
    if (device.is_object() && device.contains("name") && device.at("name").is_string())
        return textOf(device.at("name"));
    return kuvraStrings().current().head.updates.device + textAt(device, "device");
}

// stopChanges_ points to an empty function until showEvent() fills it in. The first rebuild() has
// no status yet, so the card starts with an empty widget.
UpdatesCard::UpdatesCard(std::shared_ptr<ShellLink> link, DeviceCertificate certificate, QWidget *parent)
    : QWidget(parent), link_(std::move(link)), certificate_(std::move(certificate)),
      stopChanges_(std::make_shared<std::function<void()>>()), layout_(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("updatesCard"));
    layout_->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

UpdatesCard::~UpdatesCard()
{
    // A card that was never shown still holds the empty function, and calling that would throw
    // std::bad_function_call from the destructor.
    if (*stopChanges_)
        (*stopChanges_)();
}

// Subscribes and reads on the first show only. Later shows return early, as the loop started here
// reads again whenever the Head reports a change.
void UpdatesCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (subscribed_)
        return;
    subscribed_ = true;
    // Taken before the first read is started, so a change reported while that read is under way
    // can start another one.
    TopicChanges changes = link_->changesOf(QStringLiteral("update"));
    *stopChanges_ = [changes]() mutable { changes.stop(); };
    QPointer<UpdatesCard> self(this);
    // The card and the notices are parameters, not captures, because parameters live in the
    // coroutine's frame while captures would be gone with the temporary lambda.
    detach([](QPointer<UpdatesCard> card, TopicChanges notices) -> QCoro::Task<void> {
        while (true) {
            auto next = notices.next();
            // The card is tested after every wait, since it may have been deleted meanwhile; a
            // false from next() ends the loop too.
            if (!co_await next || !card)
                co_return;
            // Started without being awaited, so notices in quick succession can have several reads
            // under way; read() sorts those out by number.
            card->run(card->read());
        }
    }(self, changes),
           "Following the Head's updates");
    run(read());
}

bool UpdatesCard::owner() const
{
    return certificate_.role == DeviceRole::owner;
}

void UpdatesCard::run(QCoro::Task<void> task)
{
    detach(std::move(task), "The updates card");
}

QCoro::Task<void> UpdatesCard::read()
{
    QPointer<UpdatesCard> self(this);
    // Each read takes the next number, and its answer counts only while that number is still the
    // highest. If read 1 answers after read 2 has started, it is dropped, so an old status cannot
    // replace a newer one.
    const std::uint64_t reading = ++reads_;
    // The copy keeps the link alive through the call even if the card and its link_ go away.
    const std::shared_ptr<ShellLink> link = link_;
    Json status;
    try {
        auto calling = link->call(QStringLiteral("update.status"));
        status = co_await calling;
    } catch (const std::exception &) {
        // A failed read leaves the last status on screen and reports nothing; the next notice or
        // command reads again.
        co_return;
    }
    // Only the newest read is shown, and only an object.
    if (!self || reading != reads_ || !status.is_object())
        co_return;
    status_ = std::move(status);
    rebuild();
}

// Sends one change and then reads the status again, whether the change worked or failed. Every
// change the card makes goes through here, so busy_ and error_ are handled in one place for all of
// them.
QCoro::Task<void> UpdatesCard::command(QString name, Json arguments)
{
    QPointer<UpdatesCard> self(this);
    const std::shared_ptr<ShellLink> link = link_;
    // The rebuild below must follow this, as it is what takes the handlers off the owner's
    // controls and so keeps a second command from being started while this one is pending.
    busy_ = true;
    error_.reset();
    rebuild();
    // Held in a local first, because the handler may run after the card is gone; members are
    // touched only once self has been checked.
    std::optional<QString> failure;
    try {
        auto sending = link->command(std::move(name), std::move(arguments));
        co_await sending;
    } catch (const std::exception &e) {
        failure = failureText(e);
    }
    if (!self)
        co_return;
    // This text stays through the read below and later ones, since only the start of another
    // command clears error_.
    if (failure)
        error_ = kuvraStrings().current().head.updates.failed + *failure;
    busy_ = false;
    rebuild();
    // busy_ is already false here, so the controls come back with the status at hand and the fresh
    // one replaces it when the answer arrives.
    co_await read();
}

void UpdatesCard::fail(const QString &reason)
{
    error_ = kuvraStrings().current().head.updates.failed + reason;
    rebuild();
}

// Returns the signature as base64url text. Nothing means the caller must stop; if the card still
// exists, the reason is already on it. Signing needs a key store in the configuration, an enrolled
// state and an approval key in that enrolment.
QCoro::Task<std::optional<QString>> UpdatesCard::sign(QByteArray bytes, QString reason)
{
    QPointer<UpdatesCard> self(this);
    std::shared_ptr<ApprovalKeyStore> keys;
    std::optional<ShellState> phone;
    try {
        ProviderContainer &scope = ProviderScope::of(this);
        keys = scope.read(kuvraConfigProvider)->approvalKeys;
        const auto controller = scope.read(kuvraControllerProvider);
        if (controller->state().hasValue()) {
            if (const auto *enrolled = std::get_if<Enrolled>(&controller->state().value()))
                phone = enrolled->phone;
        }
    } catch (const KuvraError &) {
        // Without the workspace around the card there is no key to sign with.
    }
    std::shared_ptr<DeviceSigner> signer;
    if (keys && phone && phone->enrolment().approval()) {
        // The device and its approval key select the signer. The callback answers with the same
        // reason whatever bytes it is given.
        signer = keys->signer(phone->enrolment().certificate().device, phone->enrolment().approval()->key,
                              [reason](const QByteArray &) { return reason; });
    }
    // Covers each missing piece above as well as a store that hands back no signer.
    if (!signer) {
        error_ = kuvraStrings().current().head.updates.noKey;
        rebuild();
        co_return std::nullopt;
    }
    std::optional<QString> failure;
    QByteArray signature;
    try {
        auto signing = signer->sign(std::move(bytes));
        signature = co_await signing;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return std::nullopt;
    if (failure) {
        fail(*failure);
        co_return std::nullopt;
    }
    co_return QString::fromLatin1(bytes::toBase64Url(signature));
}

// Signs the body the Head put into the release and sends both back. release is a copy held in the
// coroutine's frame, because a read may replace status_ while the question or the signing is open.
QCoro::Task<void> UpdatesCard::approve(Json release, bool leaving)
{
    QPointer<UpdatesCard> self(this);
    const auto &texts = kuvraStrings().current().head.updates;
    // A release that brings terms asks first, and a refusal ends here, before anything is signed.
    if (release.contains("terms")) {
        auto asking = showAppDialog(this, texts.bringsTerms, texts.termsQuestion, texts.approveInstall, texts.cancel);
        const bool approved = co_await asking;
        if (!self || !approved)
            co_return;
    }
    // The two approve buttons share this method and differ only in which of the release's bodies
    // gets signed.
    const std::string key = leaving ? std::string("toSignLeavingBehind") : std::string("toSign");
    QByteArray bytes;
    Json body;
    try {
        // Thrown into the catch just below, so a missing body and one that cannot be turned into
        // bytes both end as a message on the card.
        if (!release.contains(key) || !release.at(key).is_object())
            throw FormatError(std::string("The release carries no \"") + key + "\" to sign");
        body = release.at(key);
        bytes = approvalSigningBytes(body);
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
        co_return;
    }
    auto signing = sign(bytes, texts.approvePrompt + textAt(release, "version"));
    const std::optional<QString> signature = co_await signing;
    if (!self || !signature)
        co_return;
    // The body must go out exactly as it was signed; a field changed here would no longer match
    // the signature.
    Json arguments = {{"body", body}, {"sig", signature->toStdString()}};
    co_await command(QStringLiteral("update.approve"), std::move(arguments));
}

// Turning automatic updates off is sent as it is. Turning them on needs the owner's signature over
// the body the status carries for it.
QCoro::Task<void> UpdatesCard::setAutomatic(bool on)
{
    QPointer<UpdatesCard> self(this);
    if (!on) {
        Json off = {{"on", false}};
        co_await command(QStringLiteral("update.setAutomatic"), std::move(off));
        co_return;
    }
    QByteArray bytes;
    Json body;
    try {
        if (!status_ || !status_->contains("automaticToSign") || !status_->at("automaticToSign").is_object())
            throw FormatError("The status carries no \"automaticToSign\" to sign");
        // Copied out before signing, since a read that finishes during the wait may replace
        // status_.
        body = status_->at("automaticToSign");
        bytes = automaticSigningBytes(body);
    } catch (const std::exception &e) {
        // The click has already flipped the switch; the rebuild in fail() sets it back to what the
        // status says.
        fail(QString::fromUtf8(e.what()));
        co_return;
    }
    auto signing = sign(bytes, kuvraStrings().current().head.updates.automaticPrompt);
    const std::optional<QString> signature = co_await signing;
    if (!self || !signature)
        co_return;
    Json arguments = {{"on", true}, {"body", body}, {"sig", signature->toStdString()}};
    co_await command(QStringLiteral("update.setAutomatic"), std::move(arguments));
}

// Asks for the start and then the end, each dialog opening on the current hour as the device's
// clock shows it. Dismissing either one sends nothing, so the hours are never half changed.
QCoro::Task<void> UpdatesCard::pickQuiet()
{
    QPointer<UpdatesCard> self(this);
    const auto &texts = kuvraStrings().current().head.updates;
    const QuietHours quiet = status_ ? quietOf(*status_) : QuietHours{};
    const int offset = deviceOffsetNow();
    const int head = int(quiet.offset.count());
    const std::shared_ptr<TimeOfDayPicker> picker = ProviderScope::of(this).read(timeOfDayPickerProvider);
    // shiftQuiet keeps the minutes within 0 to 1439, so this makes a valid time: 1380 gives 23:00.
    const auto timeOf = [](int minutes) { return QTime(minutes / 60, minutes % 60); };

    auto pickingStart = picker->pick(this, timeOf(shiftQuiet(quiet.from, head, offset)), texts.quietStart);
    const std::optional<QTime> start = co_await pickingStart;
    if (!self || !start)
        co_return;
    auto pickingEnd = picker->pick(this, timeOf(shiftQuiet(quiet.to, head, offset)), texts.quietEnd);
    const std::optional<QTime> end = co_await pickingEnd;
    if (!self || !end)
        co_return;
    const auto minutesOf = [](QTime time) { return time.hour() * 60 + time.minute(); };
    // The picked times are on the device's clock and go out with the device's offset, so they need
    // no shift back: 22.30 on a device at UTC+7 is sent as from 1350 with offset 420. The offset
    // is read afresh, as the dialogs may have been open for a while.
    Json arguments = {{"from", minutesOf(*start)}, {"to", minutesOf(*end)}, {"offset", deviceOffsetNow()}};
    co_await command(QStringLiteral("update.setQuietHours"), std::move(arguments));
}

// Fetches one document's text in the app's language and shows it in a scrolling dialog. It neither
// sets busy_ nor asks for the owner role, so anyone can read the terms, even while a command is
// pending.
QCoro::Task<void> UpdatesCard::readTerms(QString kind)
{
    QPointer<UpdatesCard> self(this);
    const std::shared_ptr<ShellLink> link = link_;
    const char *language = appLanguage() == Language::english ? "en" : "id";
    QString text;
    std::optional<QString> failure;
    try {
        Json arguments = {{"document", kind.toStdString()}, {"language", language}};
        auto calling = link->call(QStringLiteral("update.terms"), std::move(arguments));
        const Json answer = co_await calling;
        if (!answer.is_object() || !answer.contains("text") || !answer.at("text").is_string())
            throw FormatError("The terms carry no text");
        text = QString::fromStdString(answer.at("text").get<std::string>());
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (failure) {
        fail(*failure);
        co_return;
    }

    // Parented to the window and not to the card, so a rebuild, or the end of the card itself,
    // leaves an open dialog alone. After the wait only this guarded pointer is used.
    QPointer<QDialog> dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("updatesTermsDialog"));
    dialog->setWindowTitle(termsUiStrings().current().title);
    dialog->resize(560, 640);
    auto *layout = new QVBoxLayout(dialog);
    auto *area = new QScrollArea(dialog);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto *document = new TermsText(text);
    document->setObjectName(QStringLiteral("updatesTermsText"));
    // The scroll area takes ownership of the text widget, which is why that was made without a
    // parent.
    area->setWidget(document);
    layout->addWidget(area, 1);
    QDialog *raw = dialog;
    auto *close = new AppButton(kuvraStrings().current().head.updates.close, [raw] { raw->accept(); },
                                AppButtonVariant::secondary, AppButtonSize::medium, dialog);
    close->setObjectName(QStringLiteral("updatesTermsClose"));
    layout->addWidget(close, 0, Qt::AlignRight);
    auto waiting = awaitDialog(dialog);
    co_await waiting;
    if (dialog)
        dialog->deleteLater();
}

void UpdatesCard::rebuild()
{
    // No status yet gives an empty widget, a status without "available" the short notice, and any
    // other the full card. The new widget is built before the old one is taken out, so an
    // exception while building leaves the old content in place.
    QWidget *next = !status_ ? new QWidget : !flag(*status_, "available") ? unavailable() : content();
    if (content_) {
        layout_->removeWidget(content_);
        content_->hide();
        // Deleted later, because a click on a button inside the old content can lead straight here
        // through command(); deleting it now would destroy the button during its own signal.
        content_->deleteLater();
    }
    content_ = next;
    layout_->addWidget(content_);
    // Shown at once rather than on the next turn of the event loop, so no turn shows neither.
    content_->show();
}

QWidget *UpdatesCard::unavailable() const
{
    const auto &texts = kuvraStrings().current().head.updates;
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->addWidget(line(texts.title, "updatesTitle", true));
    layout->addWidget(line(texts.notSelfUpdating, "updatesNotSelfUpdating"));
    return box;
}

// Lays out the full card from top to bottom; the numbers in the comments below give each part's
// place. Parts with nothing to say are left out.
QWidget *UpdatesCard::content()
{
    const auto &texts = kuvraStrings().current().head.updates;
    // Requires status_ to be set, which rebuild() checks before calling.
    const Json &status = *status_;
    // Other people see the same switches, but disabled; the owner loses them only while a command
    // is under way.
    const bool controls = owner() && !busy_;
    const QuietHours quiet = quietOf(status);
    QPointer<UpdatesCard> self(this);

    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(6);

    // 1-4: what the Head is and what stops it.
    layout->addWidget(line(texts.title, "updatesTitle", true));
    const QString version = textAt(status, "version");
    layout->addWidget(line(texts.headVersion + (version.isEmpty() ? QStringLiteral("-") : version), "updatesVersion"));
    if (!flag(status, "canInstall"))
        layout->addWidget(line(texts.notSelfUpdating, "updatesNotSelfUpdating"));
    if (!flag(status, "ownerCanApprove"))
        layout->addWidget(line(texts.noApprovalKey, "updatesNoApprovalKey"));
    if (flag(status, "feedStale"))
        layout->addWidget(line(texts.feedStale, "updatesFeedStale"));

    // 5-7: the switches and the quiet hours.
    layout->addWidget(switchTile(texts.automatic, texts.automaticHint, flag(status, "automatic"), controls,
                                 "updatesAutomatic", [self](bool on) {
                                     if (self)
                                         self->run(self->setAutomatic(on));
                                 }));
    layout->addWidget(switchTile(texts.pause, texts.pauseHint, flag(status, "paused"), controls, "updatesPause",
                                 [self](bool on) {
                                     if (self)
                                         self->run(self->command(QStringLiteral("update.pause"), Json{{"on", on}}));
                                 }));
    QWidget *edit = nullptr;
    if (owner()) {
        auto *mark = plainLabel(QString(QChar(editIcon)), "updatesQuietEdit");
        mark->setFont(iconFont(20));
        edit = mark;
    }
    auto *quietRow = new ListRow(quietLine(quiet, deviceOffsetNow()), QString(), edit);
    quietRow->setObjectName(QStringLiteral("updatesQuiet"));
    // While a command runs the owner still sees the edit mark, but the row takes no tap. The
    // handler tests busy_ once more when it is tapped.
    if (controls) {
        quietRow->setOnTap([self] {
            if (self && !self->busy_)
                self->run(self->pickQuiet());
        });
    }
    layout->addWidget(quietRow);

    // 8-13: the release on offer.
    const bool hasRelease = status.contains("release") && status.at("release").is_object();
    if (hasRelease)
        addRelease(layout, status.at("release"), quiet);

    // 14: the last install's outcome.
    if (!hasRelease || !flag(status.at("release"), "failed")) {
        // Left out for a release marked failed, as whyWaiting has words for that state. A value
        // not listed here shows nothing.
        const QString last = textAt(status, "last");
        QString outcome;
        if (last == QLatin1String("declined"))
            outcome = texts.lastDeclined;
        else if (last == QLatin1String("failed"))
            outcome = texts.lastFailed;
        else if (last == QLatin1String("backup"))
            outcome = texts.lastBackup;
        else if (last == QLatin1String("no-artifact"))
            outcome = texts.lastNoArtifact;
        if (!outcome.isEmpty())
            layout->addWidget(line(outcome, "updatesLast"));
    }

    // 15-16: the last failure and looking for updates.
    if (error_)
        layout->addWidget(line(*error_, "updatesError"));
    if (owner()) {
        auto *check = new AppButton(texts.checkForUpdates, {}, AppButtonVariant::ghost, AppButtonSize::small);
        check->setObjectName(QStringLiteral("updatesCheck"));
        // The button was made with an empty handler, so while a command is pending it stays in
        // place but sends nothing.
        if (!busy_) {
            check->setOnPressed([self] {
                if (self)
                    self->run(self->command(QStringLiteral("update.check")));
            });
        }
        auto *checkRow = new QHBoxLayout;
        checkRow->setContentsMargins(16, 0, 16, 0);
        checkRow->addStretch(1);
        checkRow->addWidget(check);
        layout->addLayout(checkRow);
    }
    return box;
}

// Appends the offered release to the card: its text, the download, the devices it waits for, its
// terms and the owner's buttons. release refers into status_, which a later read replaces, so the
// button handlers capture copies of what they need.
void UpdatesCard::addRelease(QVBoxLayout *layout, const Json &release, const QuietHours &quiet)
{
    const auto &texts = kuvraStrings().current().head.updates;
    QPointer<UpdatesCard> self(this);
    layout->addWidget(divider());
    layout->addWidget(line(texts.versionAvailable.arg(textAt(release, "version")), "updatesReleaseTitle", true));

    QStringList lines;
    // Only an explicit false adds this line. flag() would not do here, as it reads a missing value
    // as false too.
    if (release.contains("forHead") && release.at("forHead").is_boolean() && !release.at("forHead").get<bool>())
        lines.append(texts.forTills);
    if (release.contains("notes") && release.at("notes").is_object()) {
        const Json &notes = release.at("notes");
        const char *current = appLanguage() == Language::english ? "en" : "id";
        // Takes the first text found, in the app's language, then "id", then "en": an English app
        // shows the "id" notes when no others were sent.
        for (const char *language : {current, "id", "en"}) {
            if (notes.contains(language) && notes.at(language).is_string()) {
                lines.append(textOf(notes.at(language)));
                break;
            }
        }
    }
    lines.append(whyWaiting(release, quiet, deviceOffsetNow()));
    // Drops empty notes and the empty answer whyWaiting may give, which would otherwise leave
    // blank lines in the joined text.
    lines.removeAll(QString());
    if (!lines.isEmpty())
        layout->addWidget(line(lines.join(QLatin1Char('\n')), "updatesReleaseLines"));

    // 9: the download.
    if (release.contains("downloading") && release.at("downloading").is_object()) {
        const Json &downloading = release.at("downloading");
        const Json received = downloading.value("received", Json());
        const Json size = downloading.value("size", Json());
        // The size is the divisor, so it must be above zero; a missing number is null here and
        // shows no bar. With 150 received of 600 the result is 25.
        if (received.is_number_integer() && size.is_number_integer() && size.get<std::int64_t>() > 0) {
            // Widened, so that no byte count the Head sends can overflow the product.
            const auto percent = std::int64_t(__int128(received.get<std::int64_t>()) * 100 / size.get<std::int64_t>());
            auto *bar = new QProgressBar;
            bar->setObjectName(QStringLiteral("updatesProgress"));
            bar->setRange(0, 100);
            // Clamped before the cast to int, so a very large percentage cannot be cut into a
            // wrong value.
            bar->setValue(int(std::clamp<std::int64_t>(percent, 0, 100)));
            bar->setTextVisible(false);
            auto *barRow = new QHBoxLayout;
            barRow->setContentsMargins(16, 0, 16, 0);
            barRow->addWidget(bar);
            layout->addLayout(barRow);
            layout->addWidget(line(texts.downloading + QString::number(percent) + QLatin1Char('%'), "updatesDownloading"));
        }
    }

    // 10-11: the devices it waits for.
    for (const Json &device : listAt(release, "blockedBy"))
        layout->addWidget(line(texts.shiftOpen + deviceName(device), "updatesBlocked"));
    const Json cutOff = listAt(release, "cutOff");
    if (!cutOff.empty()) {
        layout->addWidget(line(texts.updateFirst, "updatesCutOffHeading", true));
        for (const Json &device : cutOff) {
            const QString reason = textAt(device, "reason");
            const QString needs = textAt(device, "needs");
            // "data" and "oldest" each name what the device needs; any other reason, or none,
            // reads as not reported.
            const QString why = reason == QLatin1String("data")     ? texts.needsData.arg(needs)
                                : reason == QLatin1String("oldest") ? texts.needsVersion.arg(needs)
                                                                    : QString(texts.notReported);
            auto *row = new ListRow(deviceName(device), why);
            row->setObjectName(QStringLiteral("updatesCutOff"));
            layout->addWidget(row);
        }
    }

    // 12: the terms it brings, readable by everyone.
    if (release.contains("terms") && release.at("terms").is_object()) {
        layout->addWidget(line(texts.bringsTerms, "updatesTermsHeading", true));
        for (const auto &[kind, unused] : release.at("terms").items()) {
            // The key is both the document name readTerms() sends to the Head and the end of the
            // object names. The handler needs its own copy, as it runs after the loop is over.
            const QString name = QString::fromStdString(kind);
            auto *read = new AppButton(texts.read, [self, name] {
                if (self)
                    self->run(self->readTerms(name));
            }, AppButtonVariant::ghost, AppButtonSize::small);
            read->setObjectName(QStringLiteral("updatesRead-") + name);
            auto *row = new ListRow(name == QLatin1String("company") ? texts.companyTerms : texts.userTerms, QString(),
                                    read);
            row->setObjectName(QStringLiteral("updatesTerms-") + name);
            layout->addWidget(row);
        }
    }

    // 13: the owner's buttons.
    if (!owner())
        return;
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 4, 16, 4);
    buttons->setSpacing(8);
    // Capturing this and buttons is enough, as the helper is used only within this call. While
    // busy_ is set the button gets no handler, so it keeps its place but does nothing.
    const auto button = [this, buttons](const QString &label, const char *name, AppButtonVariant variant,
                                        std::function<void()> action) {
        auto *pressed = new AppButton(label, {}, variant, AppButtonSize::small);
        pressed->setObjectName(QString::fromLatin1(name));
        if (!busy_)
            pressed->setOnPressed(std::move(action));
        buttons->addWidget(pressed);
    };
    const Json releaseId = release.value("id", Json());
    if (flag(release, "approved")) {
        // An approved release offers this once it is staged, unless its install is already due. A
        // due install that failed offers it again, so staged, due and failed shows the button,
        // while staged and due alone does not.
        if (flag(release, "staged") && (!flag(release, "due") || flag(release, "failed"))) {
            button(texts.installNow, "updatesInstallNow", AppButtonVariant::primary, [self, releaseId] {
                if (self)
                    self->run(self->command(QStringLiteral("update.installNow"), Json{{"release", releaseId}}));
            });
        }
    } else {
        button(texts.approveInstall, "updatesApprove", AppButtonVariant::primary, [self, release] {
            if (self)
                self->run(self->approve(release, false));
        });
        // Offered only when the Head sent a body for this choice; with three devices in cutOff the
        // label carries a 3.
        if (release.contains("toSignLeavingBehind")) {
            button(texts.approveLeaving.arg(cutOff.size()), "updatesApproveLeaving", AppButtonVariant::secondary,
                   [self, release] {
                       if (self)
                           self->run(self->approve(release, true));
                   });
        }
    }
    // Outside the branch above, so the owner can refuse a release whether or not it is approved.
    button(texts.skip, "updatesSkip", AppButtonVariant::ghost, [self, releaseId] {
        if (self)
            self->run(self->command(QStringLiteral("update.refuse"), Json{{"release", releaseId}}));
    });
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

} // namespace kuvra
