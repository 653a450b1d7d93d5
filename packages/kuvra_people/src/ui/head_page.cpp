/*
 * Shows the state of the Head and sends it commands, redrawing the whole body on each change
 * instead of updating single widgets. A reload reads the status and then the devices, checks their
 * shape, stores both and builds the list from them. A button or row goes through a command, which
 * marks the page busy, waits for the answer, keeps any code or message in it, and reloads on
 * success. A failed load is final for this page: reloading then does nothing. Coroutines hold a
 * guarded pointer to the page and check it after waiting, because the page may be gone by then.
 */
#include "head_page.h"

#include "phone_backup_copy.h"
#include "updates_card.h"

#include "kuvra_people/kuvra_config.h"
#include "kuvra_strings.h"

#include "core/dialogs/await_dialog.h"
#include "core/providers/provider_scope.h"
#include "core/routing/page_stack.h"
#include "head_link/shell_link.h"
#include "sync/detach.h"
#include "sync/enrolment_qr.h"
#include "sync/errors.h"
#include "sync/join_link.h"
#include "theme/material/app_fonts.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/app_icon_button.h"
#include "ui/atoms/qr_view.h"
#include "ui/layouts/wrap_layout.h"
#include "ui/molecules/app_field.h"
#include "ui/ports/clipboard.h"
#include "ui/section/section_list.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace kuvra {
namespace {

using Json = nlohmann::json;

// These values lie in Unicode's private use area, so they show as icons only in a font that
// defines glyphs there.
constexpr char16_t refreshIcon = 0xE5D5;
constexpr char16_t copyIcon = 0xE14D;
constexpr char16_t linkIcon = 0xE157;
constexpr char16_t blockIcon = 0xE14B;

// Turns an id, name or role of any JSON type into display text. Strings are taken out directly
// because dump() would put quotes around them: "A1" gives A1, the number 7 gives 7, and null gives
// an empty text.
QString textOf(const Json &value)
{
    if (value.is_null())
        return QString();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

bool isTrue(const Json &object, const char *key)
{
    return object.is_object() && object.contains(key) && object.at(key).is_boolean() && object.at(key).get<bool>();
}

// Not the opposite of isTrue: a missing key, a value that is not a boolean or an object that is
// null makes both return false. Callers rely on this to tell "reported as false" from "not
// reported".
bool isFalse(const Json &object, const char *key)
{
    return object.is_object() && object.contains(key) && object.at(key).is_boolean() && !object.at(key).get<bool>();
}

// Gives nothing for a missing key and for a value that is not a string, so optional fields of an
// answer need no check when loading.
std::optional<QString> textAt(const Json &object, const char *key)
{
    if (object.is_object() && object.contains(key) && object.at(key).is_string())
        return QString::fromStdString(object.at(key).get<std::string>());
    return std::nullopt;
}

// The status answer with the keys the page relies on; anything else fails the load.
void checkStatus(const Json &status)
{
    if (!status.is_object())
        throw FormatError("The head's status is not an object");
    if (!status.contains("company") || !status.at("company").is_string())
        throw FormatError("The head's status names no company");
    if (!status.contains("branches") || !status.at("branches").is_array())
        throw FormatError("The head's status lists no branches");
    // Only the presence of id and name is checked, not their type, since textOf can show any JSON
    // value. The builders read both with at(), which would throw if they were missing.
    for (const Json &branch : status.at("branches")) {
        if (!branch.is_object() || !branch.contains("id") || !branch.contains("name"))
            throw FormatError("A branch of the head's status has no id and name");
    }
    if (!status.contains("pending") || !status.at("pending").is_array())
        throw FormatError("The head's status lists no pending changes");
    if (!status.contains("backup") || !status.at("backup").is_object())
        throw FormatError("The head's status has no backup");
}

// An empty list passes, as all_of holds for no elements. Each entry has to be an object because
// the builders call value() on it, which throws for other JSON types.
void checkDevices(const Json &devices)
{
    const bool objects = devices.is_array()
                         && std::all_of(devices.begin(), devices.end(), [](const Json &d) { return d.is_object(); });
    if (!objects)
        throw FormatError("The head's devices are not a list of objects");
}

QLabel *textLine(const QString &text, const char *name, int pointDelta = 0, bool bold = false)
{
    QLabel *label = plainLabel(text, name);
    label->setWordWrap(true);
    // In line with the rows and headings of the list.
    label->setContentsMargins(16, 0, 16, 0);
    QFont font = label->font();
    font.setBold(bold);
    if (pointDelta)
        font.setPointSizeF(font.pointSizeF() + pointDelta);
    label->setFont(font);
    return label;
}

QWidget *centred(QWidget *child)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->addStretch(1);
    layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}

// "2025-03-07T14:05:09Z" as "2025-03-07 14:05": the first 16 characters, "T" as a space.
QString shortTime(const QString &iso)
{
    // A shorter text comes back whole. The time is not converted, so 14:05 UTC is shown as 14:05
    // whatever the local time zone.
    return iso.left(16).replace(QLatin1Char('T'), QLatin1Char(' '));
}

} // namespace

HeadPage::HeadPage(std::shared_ptr<ShellLink> link, DeviceCertificate certificate, QWidget *parent)
    : QWidget(parent), link_(std::move(link)), certificate_(std::move(certificate))
{
    setObjectName(QStringLiteral("headPage"));
    const auto &texts = kuvraStrings().current().head;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 8, 8);
    QLabel *title = textLine(texts.title, "headTitle", 4, true);
    // Takes back the side margins set by textLine, as the bar already brings 16 pixels on the
    // left.
    title->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(title, 1);
    markPageTitle(title);
    reloadButton_ = new AppIconButton(refreshIcon, {}, AppIconButtonVariant::ghost, texts.reload);
    reloadButton_->setObjectName(QStringLiteral("headReload"));
    bar->addWidget(reloadButton_);
    layout->addLayout(bar);
    auto *shortcut = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 reacts only while the keyboard focus is on this page or a widget inside it.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &HeadPage::reload);

    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(body_, 1);
    // Comes last because rebuild() needs both body_ and reloadButton_ to exist.
    reload();
}

HeadPage::~HeadPage() = default;

void HeadPage::reload()
{
    // The button loses its handler after a failure, but F5 still arrives here, so the check is
    // needed for the shortcut.
    if (phase_ == Phase::failed)
        return;
    // The phase is set and drawn before load() starts, because load() writes the final phase and
    // draws again when it ends.
    phase_ = Phase::loading;
    rebuild();
    detach(load(), "Loading the head page");
}

// Reads status and devices one after the other and applies them together, so the page never mixes
// a new status with old devices. If either call or check throws, neither is stored.
QCoro::Task<void> HeadPage::load()
{
    QPointer<HeadPage> self(this);
    // A copy of its own keeps the link alive across the waits even if the page is destroyed
    // meanwhile.
    const std::shared_ptr<ShellLink> link = link_;
    // Numbers this load so that only the newest one may change the page. If F5 starts load 2 while
    // load 1 is waiting, loads_ is 2 and load 1 drops its result, whichever finishes first.
    const std::uint64_t loading = ++loads_;
    Json status;
    Json devices;
    QString failure;
    try {
        auto readingStatus = link->call(QStringLiteral("head.status"));
        status = co_await readingStatus;
        checkStatus(status);
        auto readingDevices = link->call(QStringLiteral("head.devices"));
        devices = co_await readingDevices;
        checkDevices(devices);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // The pointer is tested first, since loads_ is a member and may not be read once the page is
    // gone.
    if (!self || loading != loads_)
        co_return;
    if (!failure.isEmpty()) {
        phase_ = Phase::failed;
        failure_ = failure;
    } else {
        phase_ = Phase::loaded;
        status_ = std::move(status);
        devices_ = std::move(devices);
    }
    rebuild();
}

void HeadPage::send(const QString &name, Json arguments)
{
    // One command at a time: a second request is dropped, not queued. command() does not check
    // this itself, so a direct caller has to.
    if (busy_)
        return;
    detach(command(name, std::move(arguments)), "A head command");
}

// The parameters are taken by value so that they live in the coroutine's frame. The widget whose
// handler passed them may be deleted while the answer is awaited.
QCoro::Task<void> HeadPage::command(QString name, Json arguments)
{
    QPointer<HeadPage> self(this);
    const std::shared_ptr<ShellLink> link = link_;
    const auto &texts = kuvraStrings().current().head;
    busy_ = true;
    message_.reset();
    // Redraws with busy_ set, which leaves the command buttons without a handler and disables the
    // setting and security rows. It also clears the previous message.
    rebuild();

    std::optional<Json> answer;
    std::optional<QString> refusal;
    try {
        auto sending = link->command(std::move(name), std::move(arguments));
        answer = co_await sending;
    } catch (const CallFailed &failed) {
        // The code "pending" gets the page's own wording; other refusals show the Head's message
        // as it came.
        refusal = failed.code() == "pending" ? QString(texts.alreadyWaiting) : QString::fromStdString(failed.message());
    } catch (const std::exception &other) {
        // Not the Head's refusal (the link could not reach it, say): its text stands in place
        // of one, so the person sees that nothing happened.
        refusal = QString::fromUtf8(other.what());
    }
    if (!self)
        co_return;

    if (answer) {
        // An answer without a code leaves an earlier code on screen.
        if (const auto code = textAt(*answer, "code"))
            code_ = code;
        // The order decides: an answer with "pending" true and "written" false shows the waiting
        // text, not the backup failure. An answer with neither key shows no message.
        if (isTrue(*answer, "pending"))
            message_ = texts.waitingForOwner;
        else if (isFalse(*answer, "written"))
            message_ = texts.backupNotWritten;
        else if (isTrue(*answer, "written"))
            message_ = texts.backupWritten;
    } else {
        message_ = refusal;
    }
    // Cleared before redrawing, or the new buttons would again have no handlers. An accepted
    // command may have changed the status, so it is read anew; after a refusal the stored status
    // is drawn again. message_ outlives the reload and appears once the list is back.
    busy_ = false;
    if (answer)
        reload();
    else
        rebuild();
}

// Asks for one line of text in a dialog and waits for it to close. Cancelling gives nothing, while
// saving an empty field gives an empty text, so the caller can tell the two apart.
QCoro::Task<std::optional<QString>> HeadPage::ask(QString title, QString initial)
{
    const auto &texts = kuvraStrings().current().head;
    // The dialog belongs to the window and can be destroyed with it during the wait, hence the
    // guarded pointer.
    QPointer<QDialog> dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("headPrompt"));
    dialog->setWindowTitle(title);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(textLine(title, "headPromptTitle", 2, true));
    // The handlers may hold a plain pointer because the widgets that call them are children of the
    // dialog.
    QDialog *raw = dialog;
    AppField::Options options;
    options.autofocus = true;
    options.onSubmitted = [raw](const QString &) { raw->accept(); };
    auto *field = new AppField(title, options, dialog);
    field->setObjectName(QStringLiteral("headPromptField"));
    field->setText(initial);
    layout->addWidget(field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new AppButton(texts.cancel, [raw] { raw->reject(); }, AppButtonVariant::secondary,
                                 AppButtonSize::medium, dialog);
    cancel->setObjectName(QStringLiteral("headPromptCancel"));
    auto *save = new AppButton(texts.save, [raw] { raw->accept(); }, AppButtonVariant::primary,
                               AppButtonSize::medium, dialog);
    save->setObjectName(QStringLiteral("headPromptSave"));
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    field->lineEdit()->setFocus();

    auto waiting = awaitDialog(dialog);
    const int result = co_await waiting;
    std::optional<QString> entered;
    // The field is a child of the dialog, so it may be read only while the dialog still exists.
    if (dialog && result == QDialog::Accepted)
        entered = field->text();
    if (dialog)
        dialog->deleteLater();
    co_return entered;
}

QCoro::Task<void> HeadPage::editRelay()
{
    QPointer<HeadPage> self(this);
    const auto &texts = kuvraStrings().current().head;
    auto asking = ask(texts.relay, textAt(status_, "relay").value_or(QString()));
    const std::optional<QString> url = co_await asking;
    // busy_ is tested again because another command may have started while the dialog was open. An
    // empty address passes and is sent as an empty "url".
    if (!self || !url || busy_)
        co_return;
    Json arguments = {{"url", url->toStdString()}};
    co_await command(QStringLiteral("head.setRelay"), std::move(arguments));
}

// Comes from the last status read, so a reload can add or remove the sections that depend on it.
bool HeadPage::hq() const
{
    return isTrue(status_, "hq");
}

// Comes from the certificate given at construction, so unlike hq() it does not depend on what the
// Head reports.
bool HeadPage::owner() const
{
    return certificate_.role == DeviceRole::owner;
}

// Moves the two long-lived cards out of the content that is about to be deleted. Without this they
// would be deleted with it, and lose their state, on every reload, since the loading view does not
// contain them.
void HeadPage::park()
{
    for (QWidget *card : {static_cast<QWidget *>(updates_.data()), static_cast<QWidget *>(copy_.data())}) {
        if (card) {
            card->hide();
            card->setParent(this);
        }
    }
}

void HeadPage::rebuild()
{
    // Has to run before the old content is scheduled for deletion and before list() places the
    // cards again.
    park();
    QWidget *next = nullptr;
    switch (phase_) {
    case Phase::loading: {
        auto *spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("headLoading"));
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setMaximumWidth(160);
        next = centred(spinner);
        break;
    }
    case Phase::failed:
        next = centred(textLine(failure_, "headError"));
        break;
    case Phase::loaded:
        next = list();
        break;
    }
    if (content_) {
        body_->removeWidget(content_);
        content_->hide();
        // Deleted later, not at once, because this can run inside the handler of a button that
        // belongs to the old content.
        content_->deleteLater();
    }
    content_ = next;
    body_->addWidget(content_);
    // Shown at once rather than on the next turn of the event loop, so no turn shows neither.
    content_->show();
    // An empty handler goes with the check in reload(): after a failure there is nothing left to
    // start.
    if (phase_ == Phase::failed)
        reloadButton_->setOnTap({});
    else
        reloadButton_->setOnTap([this] { reload(); });
}

// Builds the list afresh from the stored status, devices, code and message. It is called only in
// the loaded phase, so the keys that checkStatus demands are there and at() on them does not
// throw.
QWidget *HeadPage::list()
{
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("headList"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    // Rows and headings bring their own 16 pixels at the sides.
    layout->setContentsMargins(0, 16, 0, 16);
    layout->setSpacing(4);

    addHeader(layout);
    addEnrolment(layout);
    addCode(layout);
    addDevices(layout);
    if (hq()) {
        layout->addWidget(divider());
        // Created once and then placed again on each rebuild. park() hid it, so it has to be shown
        // explicitly.
        if (!updates_)
            updates_ = new UpdatesCard(link_, certificate_, this);
        layout->addWidget(updates_);
        updates_->show();
    }
    addBackups(layout);
    addSettings(layout);
    if (hq())
        addSecurity(layout);
    layout->addStretch(1);
    // Set after the column has its layout, as QScrollArea requires; from here on the area owns the
    // column.
    area->setWidget(column);
    return area;
}

void HeadPage::addHeader(QVBoxLayout *layout)
{
    const auto &texts = kuvraStrings().current().head;
    layout->addWidget(textLine(textOf(status_.at("company")), "headCompany", 6, true));
    layout->addWidget(textLine(hq() ? texts.hqHead : texts.branchHead, "headKind"));

    // "checks" is optional: without it the value is null and no warning appears.
    const Json checks = status_.value("checks", Json());
    // The first check warns when true, the other two when false. With "runsAsRoot" false,
    // "dataEncrypted" false and no "vaultSealed", only the encryption warning is shown, because a
    // missing check counts as not reported.
    const std::pair<bool, QString> warnings[] = {
        {isTrue(checks, "runsAsRoot"), texts.runsAsRoot},
        {isFalse(checks, "dataEncrypted"), texts.dataNotEncrypted},
        {isFalse(checks, "vaultSealed"), texts.vaultNotSealed},
    };
    for (const auto &[failed, text] : warnings) {
        if (!failed)
            continue;
        auto *row = new ListRow(text, QString(), nullptr, icons::warning);
        row->setObjectName(QStringLiteral("headWarning"));
        layout->addWidget(row);
    }
    if (!status_.at("pending").empty())
        layout->addWidget(textLine(texts.pendingChanges, "headPending"));
    if (message_) {
        layout->addSpacing(8);
        layout->addWidget(textLine(*message_, "headMessage", 0, true));
    }
}

// Gives one till button per branch and, at headquarters, one branch head button per branch as
// well: two branches make two buttons on a branch's Head and four at headquarters.
void HeadPage::addEnrolment(QVBoxLayout *layout)
{
    const auto &texts = kuvraStrings().current().head;
    layout->addWidget(divider());
    layout->addWidget(heading(texts.enrolDevice, "headEnrolHeading"));
    auto *buttons = new QWidget;
    buttons->setObjectName(QStringLiteral("headEnrolButtons"));
    auto *wrap = new WrapLayout(8, buttons);
    wrap->setContentsMargins(16, 0, 16, 0);
    const auto offer = [&](const QString &label, const char *kind, const Json &branch) {
        auto *button = new AppButton(label, {}, AppButtonVariant::secondary, AppButtonSize::small);
        // Kind and id keep the names apart: a till offer for branch 3 is "headOffer-till-3".
        button->setObjectName(QStringLiteral("headOffer-%1-%2").arg(QLatin1String(kind), textOf(branch.at("id"))));
        if (!busy_) {
            // The handler keeps its own copy of the arguments, as branch refers into status_,
            // which a reload replaces.
            Json arguments = {{"kind", kind}, {"branch", branch.at("id")}};
            button->setOnPressed([this, arguments] { send(QStringLiteral("head.enrolOffer"), arguments); });
        }
        wrap->addWidget(button);
    };
    for (const Json &branch : status_.at("branches"))
        offer(texts.tillFor + textOf(branch.at("name")), "till", branch);
    if (hq()) {
        for (const Json &branch : status_.at("branches"))
            offer(texts.branchHeadFor + textOf(branch.at("name")), "head", branch);
    }
    layout->addWidget(buttons);
}

void HeadPage::addCode(QVBoxLayout *layout)
{
    if (!code_)
        return;
    const auto &texts = kuvraStrings().current().head;
    const QString code = *code_;
    auto *qr = new QrView(code, 240);
    qr->setObjectName(QStringLiteral("headCode"));
    qr->setFixedSize(240, 240);
    layout->addWidget(qr, 0, Qt::AlignHCenter);

    // Makes a click handler with its own copy of the text. The clipboard is looked up at the
    // click, and a failure there is only logged, so it does not escape into the event loop.
    const auto copying = [this](const QString &text) {
        return [this, text] {
            try {
                ProviderScope::of(this).read(clipboardProvider)->setText(text);
            } catch (const KuvraError &e) {
                qWarning("Copying to the clipboard: %s", e.what());
            }
        };
    };
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *copyCode = new AppButton(texts.copyCode, copying(code), AppButtonVariant::ghost, AppButtonSize::small);
    copyCode->setObjectName(QStringLiteral("headCopyCode"));
    copyCode->setIcon(copyIcon);
    row->addWidget(copyCode);
    std::optional<EnrolmentQr> enrolment;
    try {
        enrolment = EnrolmentQr::parse(code);
    } catch (const KuvraError &) {
        // Not an enrolment code: there is no link to it.
    }
    // A link is offered for enrolment codes except those for a head, which can only be scanned or
    // copied as a code.
    if (enrolment && enrolment->role() != DeviceRole::head) {
        auto *copyLink = new AppButton(texts.copyLink, copying(joinLink(code).toString(QUrl::FullyEncoded)),
                                       AppButtonVariant::ghost, AppButtonSize::small);
        copyLink->setObjectName(QStringLiteral("headCopyLink"));
        copyLink->setIcon(linkIcon);
        row->addWidget(copyLink);
    }
    row->addStretch(1);
    layout->addLayout(row);
}

void HeadPage::addDevices(QVBoxLayout *layout)
{
    const auto &texts = kuvraStrings().current().head;
    layout->addWidget(divider());
    layout->addWidget(heading(texts.devices, "headDevicesHeading"));
    for (const Json &device : devices_) {
        const bool revoked = isTrue(device, "revoked");
        // The subtitle is built from the parts that exist. A revoked till last seen at
        // "2025-03-07T14:05:09Z" shows its role, the revoked text and the last seen text with
        // "2025-03-07 14:05", separated by dots.
        QStringList parts{textOf(device.value("role", Json()))};
        if (revoked)
            parts.append(texts.revoked);
        if (const auto seen = textAt(device, "lastSeen"))
            parts.append(texts.lastSeen + shortTime(*seen));
        AppIconButton *revoke = nullptr;
        const Json id = device.value("id", Json());
        // A revoked device stays in the list but gets no button. While a command runs, the others
        // keep their button without a handler.
        if (!revoked) {
            revoke = new AppIconButton(blockIcon, {}, AppIconButtonVariant::ghost, texts.revoke);
            revoke->setObjectName(QStringLiteral("headRevoke"));
            // One "Revoke" per row: read aloud, each says which device it revokes.
            revoke->setAccessibleName(texts.revoke + QLatin1Char(' ') + textOf(id));
            if (!busy_)
                revoke->setOnTap([this, id] { send(QStringLiteral("head.revokeDevice"), Json{{"device", id}}); });
        }
        auto *row = new ListRow(textOf(id), parts.join(QStringLiteral(" · ")), revoke);
        row->setObjectName(QStringLiteral("headDevice"));
        layout->addWidget(row);
    }
}

void HeadPage::addBackups(QVBoxLayout *layout)
{
    const auto &texts = kuvraStrings().current().head;
    layout->addWidget(divider());
    layout->addWidget(heading(texts.backups, "headBackupsHeading"));
    // "last" may be missing or null when there is no backup, and the line then says so.
    const auto last = textAt(status_.at("backup"), "last");
    layout->addWidget(textLine(last ? texts.lastBackup + shortTime(*last) : QString(texts.noBackup), "headLastBackup"));
    auto *backUp = new AppButton(texts.backUpNow, {}, AppButtonVariant::secondary, AppButtonSize::small);
    backUp->setObjectName(QStringLiteral("headBackUpNow"));
    if (!busy_)
        backUp->setOnPressed([this] { send(QStringLiteral("head.backupNow")); });
    auto *backUpRow = new QHBoxLayout;
    backUpRow->setContentsMargins(16, 4, 16, 4);
    backUpRow->addWidget(backUp);
    backUpRow->addStretch(1);
    layout->addLayout(backUpRow);

    // The card for the copy on this computer is for an owner at headquarters only.
    if (!hq() || !owner())
        return;
    if (!copy_) {
        std::shared_ptr<BackupCopyStore> store;
        try {
            store = ProviderScope::of(this).read(kuvraConfigProvider)->backups;
        } catch (const KuvraError &) {
            // Outside the workspace there is no copy on this computer to show.
        }
        // Without a store no card is made and copy_ stays null, so the next rebuild looks for one
        // again.
        if (!store)
            return;
        copy_ = new PhoneBackupCopy(link_, store, this);
    }
    layout->addWidget(copy_);
    copy_->show();
}

void HeadPage::addSettings(QVBoxLayout *layout)
{
    const auto &texts = kuvraStrings().current().head;
    layout->addWidget(divider());
    layout->addWidget(heading(texts.settings, "headSettingsHeading"));
    auto *relay = new ListRow(texts.relay, textAt(status_, "relay").value_or(QString(texts.none)));
    relay->setObjectName(QStringLiteral("headRelay"));
    relay->setEnabled(!busy_);
    relay->setOnTap([this] {
        // Tested at the tap as well, because this handler opens the dialog without passing through
        // send().
        if (!busy_)
            detach(editRelay(), "Setting the relay");
    });
    layout->addWidget(relay);
}

void HeadPage::addSecurity(QVBoxLayout *layout)
{
    const auto &texts = kuvraStrings().current().head;
    layout->addWidget(divider());
    layout->addWidget(heading(texts.security, "headSecurityHeading"));
    // Each row sends a fixed command with fixed arguments. The handler is set even while busy,
    // since the row is disabled then and send() drops the request anyway.
    const auto row = [&](const QString &title, const QString &subtitle, const QString &name, const QString &command,
                         Json arguments) {
        auto *tile = new ListRow(title, subtitle);
        tile->setObjectName(name);
        tile->setEnabled(!busy_);
        tile->setOnTap([this, command, arguments] { send(command, arguments); });
        layout->addWidget(tile);
    };
    row(texts.changeSecret, texts.changeSecretWhy, QStringLiteral("headNextSecret"), QStringLiteral("head.nextSecret"),
        Json::object());
    row(texts.endSecret, QString(), QStringLiteral("headEndSecret"), QStringLiteral("head.endSecret"), Json::object());
    // The rows above are for anyone who sees this section; those below need an owner's
    // certificate.
    if (!owner())
        return;
    // Only the presence of the key counts, not its value. A move is first announced, and once the
    // status contains "moving" the same place offers to carry it out.
    if (!status_.contains("moving")) {
        row(texts.announceMove, texts.announceMoveWhy, QStringLiteral("headAnnounceMove"),
            QStringLiteral("head.announceMove"), Json::object());
    } else {
        row(texts.moveNow, texts.signedWithSheets, QStringLiteral("headMoveNow"), QStringLiteral("head.rootJob"),
            Json{{"kind", "move"}});
    }
    row(texts.newOwnerPhone, texts.signedWithSheets, QStringLiteral("headNewOwnerPhone"),
        QStringLiteral("head.rootJob"), Json{{"kind", "owner"}});
    // One row for each other owner phone that is still valid. With owners A (this device) and B, a
    // revoked owner C and a till D, only B gets a row, and it sends "lost" as the list ["B"].
    for (const Json &device : devices_) {
        const Json id = device.value("id", Json());
        if (textOf(device.value("role", Json())) != QLatin1String("owner") || isTrue(device, "revoked")
            || textOf(id) == certificate_.device)
            continue;
        row(texts.ownerPhoneLost.arg(textOf(id)), texts.signedWithSheets, QStringLiteral("headLostPhone"),
            QStringLiteral("head.rootJob"), Json{{"kind", "recertify"}, {"lost", Json::array({id})}});
    }
}

} // namespace kuvra
