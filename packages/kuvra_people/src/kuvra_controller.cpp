/*
 * Drives the workspace's phase: it loads the stored enrolment, holds one current ShellLink to the
 * Head and turns the Head's answers into state that emitPhase shows to listeners. build and keep
 * lead to connect, which replaces the link and starts the coroutines that follow it; each
 * connection then reads the Head's information, tries the backup copy and checks the terms.
 * Members can change during a co_await, so coroutines hold a QPointer and their own link, and
 * compare both with the present state before going on. Services, back office and cleared terms
 * also go to the vault, from which the next start begins.
 */
#include "kuvra_controller.h"

#include "backup_copy.h"

#include "core/providers/provider_container.h"
#include "head_link/enrol_with_head.h"
#include "head_link/head_link.h"
#include "sync/app_version.h"
#include "sync/detach.h"
#include "sync/enrolment_qr.h"
#include "sync/errors.h"
#include "sync/join_code.h"
#include "sync/join_with_code.h"
#include "sync/relay_channel.h"
#include "sync/shared_result.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QPointer>

#include <coroutine>
#include <utility>

namespace kuvra {

namespace {

using Json = nlohmann::json;

// The value must already be known to be a string; for another type get throws the JSON library's
// own type_error.
QString text(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

// The parameter keeps the link alive until the close is done, even when the controller has let go
// of it or is itself gone.
QCoro::Task<void> closeLink(std::shared_ptr<ShellLink> link)
{
    auto closing = link->close();
    co_await closing;
}

QCoro::Task<void> reconnectLink(std::shared_ptr<ShellLink> link)
{
    auto connecting = link->reconnect();
    co_await connecting;
}

// Completes when the first of several events has happened; later ones are ignored. The waiting
// coroutine is resumed from the event loop, never from inside the event that finished it.
class FirstOf {
public:
    void finish()
    {
        if (done_)
            return;
        // Set before the waiter is looked at, so a wait that begins later finds the event done and
        // does not suspend.
        done_ = true;
        if (auto waiter = std::exchange(waiter_, nullptr))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    auto wait()
    {
        // Holds a plain pointer, so the FirstOf must outlive the wait; leave ensures this with a
        // shared_ptr in its own frame. There is room for one handle, so only one coroutine may
        // wait.
        struct Awaiter {
            FirstOf *self;
            bool await_ready() const { return self->done_; }
            void await_suspend(std::coroutine_handle<> handle) { self->waiter_ = handle; }
            void await_resume() const {}
        };
        return Awaiter{this};
    }

private:
    bool done_ = false;
    std::coroutine_handle<> waiter_;
};

// Finishes done whether the call succeeds or fails, so a refusal does not stop leave. A call that
// gets no answer at all is covered by the timer there.
QCoro::Task<void> unregisterPush(std::shared_ptr<ShellLink> link, std::shared_ptr<FirstOf> done)
{
    try {
        auto unregistering = link->call(QStringLiteral("push.unregister"), Json::object());
        co_await unregistering;
    } catch (...) {
    }
    done->finish();
}

// The Head's document of kind under name in a "terms.current" answer.
TermsDocument termsDocument(const Json &current, TermsKind kind)
{
    // Presence and type of each part are checked before it is read, so a malformed answer gives a
    // TypeError that names the document.
    const std::string name = termsKindName(kind).toStdString();
    const auto entry = current.find(name);
    if (entry == current.end() || !entry->is_object())
        throw TypeError("The terms document \"" + name + "\" is missing");
    const auto version = entry->find("version");
    const auto texts = entry->find("texts");
    if (version == entry->end() || !version->is_string() || texts == entry->end() || !texts->is_object())
        throw TypeError("The terms document \"" + name + "\" is malformed");
    TermsDocument::Texts byLanguage;
    // Both languages are required: one missing text rejects the whole document.
    for (const TermsLanguage language : {TermsLanguage::id, TermsLanguage::en}) {
        const auto found = texts->find(termsLanguageName(language).toStdString());
        if (found == texts->end() || !found->is_string())
            throw TypeError("The terms document \"" + name + "\" lacks a text");
        byLanguage[language] = text(*found);
    }
    return TermsDocument(kind, text(*version), std::move(byLanguage));
}

// The arguments of one acceptance.
Json acceptance(const TermsDocument &document, TermsLanguage language)
{
    // Carries the version held here, which is the one the person was asked about, even if the Head
    // has a newer one by now.
    Json arguments = Json::object();
    arguments["document"] = termsKindName(document.kind()).toStdString();
    arguments["version"] = document.version().toStdString();
    arguments["language"] = termsLanguageName(language).toStdString();
    return arguments;
}

// True for a code that reads as an enrolment code for an owner.
bool ownerCode(const QString &code)
{
    // enrol uses this to choose between prepared owner keys and a plain enrolment. A code that
    // does not parse counts as no owner's code and goes on to enrolPhone.
    try {
        return EnrolmentQr::parse(code.trimmed()).role() == DeviceRole::owner;
    } catch (const FormatError &) {
        return false;
    }
}

} // namespace

KuvraController::KuvraController(std::shared_ptr<KuvraConfig> config, std::shared_ptr<HeadVault> vault,
                                 KuvraControllerOptions options)
    : config_(std::move(config)), vault_(std::move(vault)), options_(std::move(options))
{
    // The pointer is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, while captures live in the lambda object, which is gone once the constructor returns.
    auto run = [](QPointer<KuvraController> self) -> QCoro::Task<void> {
        AsyncValue<KuvraPhase> outcome = AsyncValue<KuvraPhase>::loading();
        try {
            auto building = self->build();
            KuvraPhase phase = co_await building;
            outcome = AsyncValue<KuvraPhase>::data(std::move(phase));
        } catch (...) {
            outcome = AsyncValue<KuvraPhase>::error(std::current_exception());
        }
        // An error from build, such as its own "The workspace is gone", is held in outcome; with
        // the controller gone there is nobody to give it to.
        if (!self)
            co_return;
        self->state_ = std::move(outcome);
        self->notifyListeners();
    };
    detach(run(QPointer<KuvraController>(this)), "Building the workspace");
}

KuvraController::~KuvraController()
{
    // The watcher works over the link, so it is stopped before the link is closed. The close
    // itself is not waited for; the detached coroutine owns the link from here.
    disposeWatcher();
    if (auto link = std::exchange(link_, nullptr))
        detach(closeLink(std::move(link)), "Closing the workspace's link");
}

void KuvraController::emitPhase(KuvraPhase phase)
{
    state_ = AsyncValue<KuvraPhase>::data(std::move(phase));
    notifyListeners();
}

// phone_ must hold a value. The other members are read as they stand, so callers change them first
// and build the phase afterwards.
Enrolled KuvraController::enrolled(const std::shared_ptr<ShellLink> &link) const
{
    return Enrolled{*phone_, link, oldest_, latest_, backOffice_, serves_, terms_};
}

// Emptying watcher_ first makes a second call do nothing and lets watchNotices create a new
// watcher.
void KuvraController::disposeWatcher()
{
    if (auto watcher = std::exchange(watcher_, nullptr))
        watcher->dispose();
}

// Gives NotEnrolled when the vault holds no state. Otherwise it restores what was last learned
// from the Head, so that the workspace can open before the Head has answered.
QCoro::Task<KuvraPhase> KuvraController::build()
{
    QPointer<KuvraController> alive(this);
    // Copies of the shared pointers keep the vault and the configuration alive through the awaits,
    // even if the controller is destroyed meanwhile.
    auto vault = vault_;
    auto config = config_;
    auto loading = ShellState::load(*vault, config->keyStore);
    std::optional<ShellState> stored = co_await loading;
    if (!alive)
        throw StateError("The workspace is gone");
    if (!stored)
        co_return NotEnrolled{};
    auto readingBackOffice = vault->read(backOfficeKey);
    const std::optional<QString> backOffice = co_await readingBackOffice;
    auto readingServes = vault->read(servesKey);
    const std::optional<QString> serves = co_await readingServes;
    auto readingTerms = vault->read(termsKey);
    const std::optional<QString> terms = co_await readingTerms;
    if (!alive)
        throw StateError("The workspace is gone");
    // An empty optional does not equal the text, so a missing entry reads as false.
    backOffice_ = backOffice == QStringLiteral("yes");
    // No entry means the services are not known yet, while an empty text means the Head offers
    // none. Splitting "backup,push" gives two names, but splitting an empty text would give one
    // empty name, hence the inner check.
    if (serves) {
        QSet<QString> names;
        if (!serves->isEmpty())
            for (const QString &name : serves->split(QLatin1Char(',')))
                names.insert(name);
        serves_ = std::move(names);
    } else {
        serves_.reset();
    }
    // Only the cleared outcome is ever stored. Documents still to be accepted are asked for again
    // after a start.
    if (terms == QStringLiteral("cleared"))
        terms_ = TermsCleared{};
    else
        terms_ = TermsUnknown{};
    co_return connect(std::move(*stored));
}

// Makes the state current, replaces the link and starts following the new one. It returns the
// phase without waiting for a connection and without emitting it, which is left to the caller.
Enrolled KuvraController::connect(ShellState state)
{
    phone_ = state;
    disposeWatcher();

    // Callbacks of an earlier link carry an older number and are ignored. They cannot compare
    // links instead, because they are made before their link exists.
    const std::uint64_t generation = ++linkGeneration_;
    QPointer<KuvraController> alive(this);
    auto onEnrolment = [alive, generation](DeviceEnrolment enrolment) {
        if (!alive || alive->linkGeneration_ != generation || !alive->phone_)
            return;
        // Only the secret is new; hosts and relay stay as this computer stored them.
        const ShellState &phone = *alive->phone_;
        detach(alive->save(phone.copyWith({.enrolment = phone.enrolment().withSecret(enrolment.secret())})),
               "Keeping the company secret");
    };
    auto onTokens = [alive, generation](QList<RelayToken> tokens) {
        if (!alive || alive->linkGeneration_ != generation || !alive->phone_)
            return;
        detach(alive->save(alive->phone_->copyWith({.tokens = std::move(tokens)})), "Keeping the relay tokens");
    };
    std::shared_ptr<ShellLink> link = linkFor(state, std::move(onEnrolment), std::move(onTokens), options_.link);

    // link_ already names the new link when the old one starts to close, so coroutines still
    // following the old one notice the difference and stop.
    if (auto previous = std::exchange(link_, link))
        detach(closeLink(std::move(previous)), "Closing the replaced link");

    // Terms cleared in an earlier run let notices start at once. Otherwise settle starts the
    // watcher when the Head reports nothing to accept.
    if (std::holds_alternative<TermsCleared>(terms_))
        watchNotices(link);
    // A QCoro task runs at once up to its first suspension, so both followers are listening before
    // the reconnect below can produce an event.
    detach(followConnection(link), "Following the Head's connection");
    detach(followChanges(link), "Following the Head's changes");
    detach(reconnectLink(link), "Connecting to the Head");
    return enrolled(link);
}

// Ends when the stream ends or another link has taken over. Each event that reports a connection
// repeats both reads, so a reconnect brings the state up to date.
QCoro::Task<void> KuvraController::followConnection(std::shared_ptr<ShellLink> link)
{
    QPointer<KuvraController> alive(this);
    auto connections = link->connection().listen();
    while (true) {
        auto waiting = connections.next();
        const std::optional<bool> connected = co_await waiting;
        if (!connected)
            co_return;
        if (!alive || alive->link_ != link)
            co_return;
        if (!*connected)
            continue;
        // Detached, so that the loop returns to waiting and a slow answer does not delay the next
        // event.
        detach(readInfoThenBackup(link), "Reading the Head's information");
        detach(checkTerms(link), "Checking the terms");
    }
}

// Reacts to the "head" topic alone, and then reads the information without trying the backup or
// checking the terms again.
QCoro::Task<void> KuvraController::followChanges(std::shared_ptr<ShellLink> link)
{
    QPointer<KuvraController> alive(this);
    auto changes = link->changes().listen();
    while (true) {
        auto waiting = changes.next();
        const std::optional<QSet<QString>> topics = co_await waiting;
        if (!topics)
            co_return;
        if (!alive || alive->link_ != link)
            co_return;
        if (topics->contains(QStringLiteral("head")))
            detach(readInfoOnce(link), "Reading the Head's information");
    }
}

// The backup comes second because keepBackup looks at serves_, which the read may just have
// filled. A failed read is logged inside readInfoOnce, so the services already known then decide.
// If the read switched to new hosts, keepBackup finds another link in place and returns.
QCoro::Task<void> KuvraController::readInfoThenBackup(std::shared_ptr<ShellLink> link)
{
    QPointer<KuvraController> alive(this);
    auto reading = readInfoOnce(link);
    co_await reading;
    if (!alive)
        co_return;
    auto keeping = keepBackup(link);
    co_await keeping;
}

// Applies one "head.info" answer step by step: versions, moving time, services, back office,
// hosts, relay. An error ends the remaining steps but keeps those already applied, and is logged
// instead of thrown. The two versions are held in memory only; the other values are also stored.
QCoro::Task<void> KuvraController::readInfoOnce(std::shared_ptr<ShellLink> link)
{
    QPointer<KuvraController> alive(this);
    // Asked again after an await and before members are touched: the controller may be gone,
    // another link may be in place, or leave may have cleared phone_.
    const auto current = [&] { return alive && alive->link_ == link && alive->phone_; };
    if (!current())
        co_return;
    auto config = config_;
    auto vault = vault_;
    try {
        Json arguments = Json::object();
        if (config->version)
            arguments["app"] = config->version->toJson();
        auto asking = link->call(QStringLiteral("head.info"), arguments);
        const Json answer = co_await asking;
        if (!current())
            co_return;
        if (!answer.is_object())
            throw TypeError("The Head's information is not an object");

        // Versions: kept only when newer than this app.
        const auto newer = [&](const char *key) -> std::optional<QString> {
            // Gives nothing when the entry or this app's own version is missing. For an app at
            // 1.4.0, "1.5.0" is returned, while "1.4.0" and "1.3.9" are not.
            const auto byApp = answer.find(key);
            if (byApp == answer.end() || !byApp->is_object() || !config->version)
                return std::nullopt;
            const auto value = byApp->find("kuvra");
            if (value == byApp->end() || !value->is_string())
                return std::nullopt;
            QString version = text(*value);
            if (compareAppVersions(config->version->version, version) < 0)
                return version;
            return std::nullopt;
        };
        const std::optional<QString> oldest = newer("oldest");
        const std::optional<QString> latest = newer("latest");
        if (oldest != oldest_ || latest != latest_) {
            oldest_ = oldest;
            latest_ = latest;
            emitPhase(enrolled(link));
        }

        // A move to another company, stored once.
        if (const auto moving = answer.find("moving");
            moving != answer.end() && moving->is_string() && !phone_->moving()) {
            // Reached only while no moving time is stored, so a later answer with a different time
            // changes nothing. An unreadable time throws and skips the steps below.
            const QDateTime at = QDateTime::fromString(text(*moving), Qt::ISODateWithMs);
            if (!at.isValid())
                throw FormatError("The moving time is not an ISO-8601 time");
            auto saving = save(phone_->copyWith({.moving = at}));
            co_await saving;
            if (!current())
                co_return;
            emitPhase(enrolled(link));
        }

        if (const auto services = answer.find("services"); services != answer.end() && services->is_array()) {
            // A set, so neither order nor repeats count as a change. An entry that is not a text
            // is kept in its JSON form instead of being dropped.
            QSet<QString> names;
            for (const Json &entry : *services)
                names.insert(entry.is_string() ? text(entry) : QString::fromStdString(entry.dump()));
            // An unset serves_ differs even from an empty list, so the first answer is stored in
            // any case.
            if (!serves_ || *serves_ != names) {
                // Sorted so that equal sets give equal stored text: push and backup are written as
                // "backup,push", which build splits at the comma.
                QStringList sorted(names.begin(), names.end());
                sorted.sort();
                // Written before serves_ changes: if the vault fails, the difference remains and
                // the next read tries again.
                auto writing = vault->write(servesKey, sorted.join(QLatin1Char(',')));
                co_await writing;
                if (!current())
                    co_return;
                serves_ = std::move(names);
                emitPhase(enrolled(link));
            }
        }

        const auto backOfficeEntry = answer.find("backOffice");
        // A missing or mistyped entry counts as false, unlike the services above, where a missing
        // list leaves the stored one alone.
        const bool backOffice = backOfficeEntry != answer.end() && backOfficeEntry->is_boolean()
                                && backOfficeEntry->get<bool>();
        if (backOffice != backOffice_) {
            auto writing = vault->write(backOfficeKey, backOffice ? QStringLiteral("yes") : QStringLiteral("no"));
            co_await writing;
            if (!current())
                co_return;
            backOffice_ = backOffice;
            emitPhase(enrolled(link));
        }

        if (const auto hq = answer.find("hq"); hq != answer.end() && hq->is_object()) {
            const auto hostsEntry = hq->find("hosts");
            // A missing or empty list leaves the stored addresses alone, and a single entry that
            // is not a text rejects the list.
            if (hostsEntry != hq->end() && hostsEntry->is_array() && !hostsEntry->empty()) {
                QStringList hosts;
                for (const Json &entry : *hostsEntry) {
                    if (!entry.is_string())
                        throw TypeError("A Head address is not a text");
                    hosts.append(text(entry));
                }
                // Order counts in this comparison: "a b" against a stored "b a" is a change and
                // leads to a new link.
                const QString joined = hosts.join(QLatin1Char(' '));
                if (joined != phone_->enrolment().hosts().join(QLatin1Char(' '))) {
                    auto saving = save(phone_->copyWith({.enrolment = phone_->enrolment().withHosts(hosts)}));
                    co_await saving;
                    if (!current())
                        co_return;
                    // connect() closes this link; the new one reads the relay when it connects.
                    emitPhase(connect(*phone_));
                    co_return;
                }
            }
        }

        // Stays empty when the answer names no relay, and the comparison below then removes the
        // stored one.
        std::optional<QUrl> relay;
        if (const auto relayEntry = answer.find("relay"); relayEntry != answer.end() && relayEntry->is_string()) {
            // A relative address can pass strict parsing, so scheme and host are checked as well.
            const QUrl address(text(*relayEntry), QUrl::StrictMode);
            if (!address.isValid() || address.scheme().isEmpty() || address.host().isEmpty())
                throw FormatError("The relay is not an address");
            relay = address;
        }
        // Unlike new hosts, a new relay is set on the running link, which stays in place.
        if (relay != link->link().relay()) {
            link->link().setRelay(relay);
            auto saving = save(phone_->copyWith({.enrolment = phone_->enrolment().withRelay(relay)}));
            co_await saving;
        }
    } catch (const std::exception &failure) {
        qDebug().noquote() << "The Head's information was not read:" << QString::fromUtf8(failure.what());
    }
}

QCoro::Task<void> KuvraController::keepBackup(std::shared_ptr<ShellLink> link)
{
    // readInfoThenBackup has made sure that the controller exists, but not that this link is still
    // the current one or that the computer is still enrolled.
    if (link_ != link || !phone_)
        co_return;
    auto config = config_;
    if (!config->backups || !config->unmetered)
        co_return;
    if (phone_->enrolment().certificate().role != DeviceRole::owner)
        co_return;
    // Services that are not known yet are treated like a Head without the backup service; the next
    // connection tries again.
    if (!serves_ || !serves_->contains(QStringLiteral("backup")))
        co_return;
    // Fetched before the await, after which no member is used, so the controller may go away
    // during a long download.
    Clock *clock = options_.link.clock;
    try {
        auto keeping = keepLatestBackup(link, config->backups, config->unmetered, *clock);
        co_await keeping;
    } catch (const std::exception &failure) {
        qDebug().noquote() << QStringLiteral("No backup copy this time: ") + QString::fromUtf8(failure.what());
    }
}

// Does nothing without a notifier or while a watcher exists, so repeated cleared answers do not
// register for push twice. A watcher is bound to one link, which is why connect disposes the old
// one before it gets here.
void KuvraController::watchNotices(const std::shared_ptr<ShellLink> &link)
{
    if (!config_->notifier || watcher_)
        return;
    watcher_ = std::make_unique<NoticeWatcher>(link, config_->notifier, vault_);
    watcher_->start();
    detach(watcher_->catchUp(), "Catching up on notices");
    detach(watcher_->registerPush(), "Registering for push");
}

// Asks the Head what is due and passes the outcome to settle. When the question fails nothing
// changes, so the last known terms stay in force.
QCoro::Task<void> KuvraController::checkTerms(std::shared_ptr<ShellLink> link)
{
    QPointer<KuvraController> alive(this);
    TermsDue due = TermsUnknown{};
    try {
        auto asking = termsDue(link);
        due = co_await asking;
    } catch (const CallFailed &failure) {
        // A Head that answers "unknown" is taken to have no terms to accept, so notices can start.
        // Other codes leave terms_ as it is.
        if (failure.code() != "unknown")
            co_return;
        due = TermsCleared{};
    } catch (const std::exception &) {
        co_return;
    }
    if (!alive)
        co_return;
    try {
        auto settling = settle(link, std::move(due));
        co_await settling;
    } catch (const std::exception &failure) {
        qDebug().noquote() << "The terms were not settled:" << QString::fromUtf8(failure.what());
    }
}

// Makes the second call only when the status lists a kind known here. Other names are skipped, so
// an empty list or one of unknown names alone counts as cleared.
QCoro::Task<TermsDue> KuvraController::termsDue(std::shared_ptr<ShellLink> link)
{
    auto askingStatus = link->call(QStringLiteral("terms.status"), Json::object());
    const Json status = co_await askingStatus;
    // The key is looked for first because operator[] on a const JSON object requires it to exist.
    if (!status.is_object() || !status.contains("needs") || !status["needs"].is_array())
        throw TypeError("The terms status has no list of needs");
    QList<TermsKind> kinds;
    for (const Json &entry : status["needs"])
        if (entry.is_string())
            if (const std::optional<TermsKind> kind = termsKindFromName(entry.get<std::string>()))
                kinds.append(*kind);
    if (kinds.isEmpty())
        co_return TermsCleared{};

    auto askingCurrent = link->call(QStringLiteral("terms.current"), Json::object());
    const Json current = co_await askingCurrent;
    if (!current.is_object())
        throw TypeError("The current terms are not an object");
    TermsToAccept due;
    for (const TermsKind kind : kinds)
        due.documents.append(termsDocument(current, kind));
    // A Head without terms of service of its own offers none for reading; one it sends must
    // still be whole.
    if (!kinds.contains(TermsKind::company) && current.contains(termsKindName(TermsKind::company).toStdString()))
        due.companyDocument = termsDocument(current, TermsKind::company);
    co_return due;
}

// Brings the vault, the notice watcher and the phase into line with the outcome, in that order.
// Both checkTerms and acceptTerms end here, and a link that is no longer current changes nothing.
QCoro::Task<void> KuvraController::settle(std::shared_ptr<ShellLink> link, TermsDue due)
{
    QPointer<KuvraController> alive(this);
    const auto current = [&] { return alive && alive->link_ == link; };
    if (!current())
        co_return;
    auto vault = vault_;
    if (std::holds_alternative<TermsCleared>(due)) {
        auto writing = vault->write(termsKey, QStringLiteral("cleared"));
        co_await writing;
        if (!current())
            co_return;
        watchNotices(link);
    } else {
        // With the entry gone, the next start begins at TermsUnknown and shows no notices until
        // the Head has been asked.
        auto removing = vault->remove(termsKey);
        co_await removing;
        if (!current())
            co_return;
        disposeWatcher();
    }
    // terms_ changes last: if the vault failed above, the old value remains and a later check
    // still sees a difference. Equal terms emit nothing, so a reconnect does not rebuild the page.
    if (current() && !same(terms_, due)) {
        terms_ = std::move(due);
        emitPhase(enrolled(link));
    }
}

// TermsUnknown equals nothing, not even itself, since get_if gives null for it. Documents are
// compared by kind and version only, so a new text under an old version is no change.
bool KuvraController::same(const TermsDue &a, const TermsDue &b)
{
    if (std::holds_alternative<TermsCleared>(a) && std::holds_alternative<TermsCleared>(b))
        return true;
    const auto *first = std::get_if<TermsToAccept>(&a);
    const auto *second = std::get_if<TermsToAccept>(&b);
    return first && second && versions(*first) == versions(*second);
}

// One document named x at version 3 and no company document give "x:3 +null"; with a company
// document at version 2 the result is "x:3 +2". The plus sign sets apart the document that is
// offered for reading only. The order of the documents counts.
QString KuvraController::versions(const TermsToAccept &terms)
{
    QStringList parts;
    for (const TermsDocument &document : terms.documents)
        parts.append(termsKindName(document.kind()) + QLatin1Char(':') + document.version());
    parts.append(QLatin1Char('+')
                 + (terms.companyDocument ? terms.companyDocument->version() : QStringLiteral("null")));
    return parts.join(QLatin1Char(' '));
}

QCoro::Task<void> KuvraController::acceptTerms(TermsLanguage language)
{
    QPointer<KuvraController> alive(this);
    std::shared_ptr<ShellLink> link = link_;
    const auto *due = std::get_if<TermsToAccept>(&terms_);
    if (!link || !due)
        co_return;
    // A copy, because another check may replace terms_ during the awaits below and leave due
    // pointing at a value that is gone.
    const QList<TermsDocument> documents = due->documents;
    for (const TermsDocument &document : documents) {
        try {
            auto accepting = link->command(QStringLiteral("terms.accept"), acceptance(document, language));
            co_await accepting;
        } catch (const CallFailed &failure) {
            // A conflict is not passed on: the loop stops and the terms are asked for again below,
            // so the phase shows what the Head has now. Other codes reach the caller.
            if (failure.code() != "conflict")
                throw;
            break;
        }
    }
    auto asking = termsDue(link);
    TermsDue next = co_await asking;
    if (!alive)
        co_return;
    auto settling = settle(link, std::move(next));
    co_await settling;
}

QCoro::Task<std::optional<PreparedOwner>> KuvraController::prepared()
{
    auto vault = vault_;
    auto reading = vault->read(PreparedOwner::vaultKey);
    const std::optional<QString> stored = co_await reading;
    if (!stored)
        co_return std::nullopt;
    // The last argument makes parse return a discarded value instead of throwing, so that bad text
    // surfaces as the FormatError below. A missing entry is no error and gave nullopt above.
    const Json json = Json::parse(stored->toStdString(), nullptr, false);
    if (json.is_discarded())
        throw FormatError("The prepared owner keys are not JSON");
    co_return PreparedOwner::fromJson(json);
}

// Uses the prepared keys only when they are stored and the code is an owner's. In the other cases
// enrolPhone does the work and prepared keys stay where they are.
QCoro::Task<void> KuvraController::enrol(QString code)
{
    QPointer<KuvraController> alive(this);
    auto config = config_;
    auto vault = vault_;
    const EnrolmentOptions options{options_.link.clock};
    auto reading = prepared();
    const std::optional<PreparedOwner> owner = co_await reading;
    if (owner && ownerCode(code)) {
        auto enrolling = owner->enrol(code, config->keyStore, config->deviceLabel, options);
        ShellState state = co_await enrolling;
        // Removed only after the enrolment succeeded; if it throws, the prepared keys stay stored
        // for another try.
        auto removing = vault->remove(PreparedOwner::vaultKey);
        co_await removing;
        if (!alive)
            co_return;
        // Makes the next prepareOwner start afresh instead of handing out keys that are now in
        // use.
        preparing_.reset();
        auto keeping = keep(std::move(state));
        co_await keeping;
        co_return;
    }
    auto enrolling = enrolPhone(code, config->approvalKeys, config->keyStore, config->deviceLabel, options);
    ShellState state = co_await enrolling;
    if (!alive)
        co_return;
    auto keeping = keep(std::move(state));
    co_await keeping;
}

// Trades the short code at the relay for a full enrolment code, whose role decides the rest. A
// member is enrolled over the same channel, a staff code goes to becomeTill if the app has one,
// and other codes are refused.
QCoro::Task<void> KuvraController::joinWithShortCode(QString code)
{
    QPointer<KuvraController> alive(this);
    auto config = config_;
    if (!config->relay)
        throw StateError("This app has no relay for codes");
    Clock *clock = options_.link.clock;
    const JoinCode joinCode = JoinCode::parse(code);
    RelayOptions relayOptions;
    relayOptions.clock = clock;
    relayOptions.tls = options_.link.relayTls;
    auto opening = joinAtRelay(*config->relay, joinCode.joinPoint(), relayOptions);
    std::unique_ptr<RelayChannel> channel = co_await opening;
    auto joining = joinWithCode(std::move(channel), joinCode, JoinOptions{clock});
    JoinedByCode joined = co_await joining;
    const DeviceRole role = joined.code.role();
    if (role == DeviceRole::member) {
        // The channel moves into the enrolment, so this branch has to return before the close
        // below, which needs it.
        auto enrolling = enrolAsMemberOver(std::move(joined.channel), joined.code, config->keyStore,
                                           config->deviceLabel, EnrolmentOptions{clock});
        ShellState state = co_await enrolling;
        if (!alive)
            co_return;
        auto keeping = keep(std::move(state));
        co_await keeping;
        co_return;
    }
    // Neither a till nor a refused code uses the channel any further, so it is closed before the
    // two part ways.
    auto closing = joined.channel->close();
    co_await closing;
    if (role == DeviceRole::staff && config->becomeTill) {
        auto becoming = config->becomeTill(joined.code.toString());
        co_await becoming;
        co_return;
    }
    throw FormatError("A code for a " + roleName(role).toStdString());
}

// Begins a new enrolment. The stored back office, services and terms belong to the earlier one and
// are removed; otherwise the workspace would open with the wrong sections and perhaps with terms
// already cleared.
QCoro::Task<void> KuvraController::keep(ShellState state)
{
    QPointer<KuvraController> alive(this);
    auto vault = vault_;
    auto saving = state.save(*vault);
    co_await saving;
    auto removingBackOffice = vault->remove(backOfficeKey);
    co_await removingBackOffice;
    auto removingServes = vault->remove(servesKey);
    co_await removingServes;
    auto removingTerms = vault->remove(termsKey);
    co_await removingTerms;
    if (!alive)
        co_return;
    // No await lies between these resets and connect, so other coroutines do not see the new state
    // mixed with the old values.
    backOffice_ = false;
    serves_.reset();
    terms_ = TermsUnknown{};
    emitPhase(connect(std::move(state)));
}

QCoro::Task<void> KuvraController::save(ShellState state)
{
    // Set before the write is awaited, so that a change made meanwhile builds on this state and
    // not on the one before. After the await no member is used.
    phone_ = state;
    auto vault = vault_;
    auto saving = state.save(*vault);
    co_await saving;
}

QCoro::Task<void> KuvraController::keepApproval(ApprovalCertificate certificate)
{
    QPointer<KuvraController> alive(this);
    std::shared_ptr<ShellLink> link = link_;
    if (!link || !phone_)
        co_return;
    auto saving = save(phone_->copyWith({.enrolment = phone_->enrolment().withApproval(std::move(certificate))}));
    co_await saving;
    // If another link took over during the save, its own phase is already showing and this one
    // would bring the old link back.
    if (alive && alive->link_ == link)
        emitPhase(enrolled(link));
}

// A failed attempt is replaced at the next call, while a finished one keeps giving the same keys
// until enrol resets it.
QCoro::Task<PreparedOwner> KuvraController::prepareOwner()
{
    // Callers that come while the keys are being made wait for the same keys.
    if (!preparing_ || preparing_->failed())
        preparing_ = SharedResult<PreparedOwner>::fromTask(makePrepared());
    // A copy, so that a reset of preparing_ does not take the result away from a caller still
    // waiting.
    const SharedResult<PreparedOwner> preparing = *preparing_;
    auto waiting = preparing.wait();
    PreparedOwner owner = co_await waiting;
    co_return owner;
}

// Stored keys win over new ones, so they survive a restart. New keys are written to the vault
// before they are returned, so a caller does not get keys that were never stored.
QCoro::Task<PreparedOwner> KuvraController::makePrepared()
{
    auto config = config_;
    auto vault = vault_;
    auto reading = prepared();
    if (std::optional<PreparedOwner> stored = co_await reading)
        co_return *stored;
    auto making = PreparedOwner::make(config->approvalKeys, config->keyStore);
    PreparedOwner owner = co_await making;
    auto writing = vault->write(PreparedOwner::vaultKey, QString::fromStdString(owner.toJson().dump()));
    co_await writing;
    co_return owner;
}

// Undoes the enrolment in a fixed order: push is unregistered while the link still works, then the
// link is closed, the vault entries and members are cleared, and the backup copy and approval key
// are deleted. NotEnrolled is shown last.
QCoro::Task<void> KuvraController::leave()
{
    QPointer<KuvraController> alive(this);
    auto config = config_;
    auto vault = vault_;
    // Read now because phone_ is cleared before the approval key is removed under this id.
    const std::optional<QString> device =
        phone_ ? std::optional<QString>(phone_->deviceId()) : std::nullopt;

    if (std::shared_ptr<ShellLink> link = link_) {
        auto done = std::make_shared<FirstOf>();
        // The answer or five seconds, whichever comes first, ends the wait. The timer and the call
        // share done, so the later of the two finds it finished and has no effect.
        const std::unique_ptr<ScheduledTimer> limit =
            options_.link.clock->schedule(std::chrono::seconds(5), [done] { done->finish(); });
        detach(unregisterPush(link, done), "Unregistering push");
        auto waiting = done->wait();
        co_await waiting;
        if (!alive)
            co_return;
    }

    disposeWatcher();
    // Raised although no new link follows: it makes callbacks of the closing link stale, so they
    // cannot save an enrolment back into the vault while it is being emptied.
    ++linkGeneration_;
    // Emptied before the close is awaited, so coroutines still holding this link see that it is no
    // longer current.
    if (std::shared_ptr<ShellLink> link = std::exchange(link_, nullptr)) {
        auto closing = link->close();
        co_await closing;
        if (!alive)
            co_return;
    }

    // The state goes first: without it build gives NotEnrolled, even if one of the later removals
    // fails.
    auto removingState = vault->remove(ShellState::vaultKey);
    co_await removingState;
    auto removingBackOffice = vault->remove(backOfficeKey);
    co_await removingBackOffice;
    auto removingServes = vault->remove(servesKey);
    co_await removingServes;
    auto removingTerms = vault->remove(termsKey);
    co_await removingTerms;
    if (!alive)
        co_return;
    backOffice_ = false;
    serves_.reset();
    terms_ = TermsUnknown{};
    phone_.reset();

    if (config->backups) {
        // The enrolment is already gone at this point, so a failure here or with the approval key
        // is logged and leaving goes on.
        try {
            auto clearing = config->backups->clear();
            co_await clearing;
        } catch (const std::exception &failure) {
            qDebug().noquote() << QStringLiteral("The backup copy was not deleted: ") + QString::fromUtf8(failure.what());
        }
    }
    if (config->approvalKeys && device) {
        try {
            auto removing = config->approvalKeys->remove(*device);
            co_await removing;
        } catch (const std::exception &failure) {
            qDebug().noquote() << QStringLiteral("The approval key was not deleted: ") + QString::fromUtf8(failure.what());
        }
    }
    if (alive)
        emitPhase(NotEnrolled{});
}

// Gives default options; overriding this provider is how others reach the controller.
const Provider<KuvraControllerOptions> kuvraControllerOptionsProvider(
    "kuvraControllerOptionsProvider",
    [](ProviderContainer &) { return std::make_shared<KuvraControllerOptions>(); });

const Provider<KuvraController> kuvraControllerProvider(
    "kuvraControllerProvider", [](ProviderContainer &container) {
        // The configuration and vault providers fail until the app overrides them, so the
        // controller cannot be created earlier. The options are passed by value, so the controller
        // has its own copy.
        return std::make_shared<KuvraController>(container.read(kuvraConfigProvider),
                                                 container.read(kuvraVaultProvider),
                                                 *container.read(kuvraControllerOptionsProvider));
    });

} // namespace kuvra
