/*
 * Keeps the till's secrets in a secure store, with each operation a coroutine over one shared
 * State. A value that is made when missing goes through the state's queue: the public method
 * queues a step, which reads the entry and returns what it finds, or makes a value, waits for it
 * to be stored and only then returns it. Reading, saving and forgetting the enrolment go straight
 * to the store, outside that queue. Binary values are stored as base64 text, because the store is
 * given strings.
 */
#include "till_secrets.h"

#include "head_link/keychain_store.h"
#include "head_link/secure_store.h"

#include "sync/bytes.h"
#include "sync/json_read.h"
#include "sync/random_source.h"
#include "sync/serial_chain.h"
#include "sync/signing.h"
#include "sync/uuid.h"

namespace kuvra {

// The random source is held by address, so it must outlive every copy of the TillSecrets and every
// step still running.
struct TillSecrets::State {
    std::shared_ptr<SecureStore> store;
    HardwareSigilbox keys;
    RandomSource *random;
    // Without this queue two callers could both find an entry missing, and the second write would
    // replace a key the first had already been given.
    SerialChain made;
};

namespace {

// These names find what earlier runs stored. Under a changed name the old value is not found, and
// a new database or device key would be made in its place.
const QString enrolmentEntry = QStringLiteral("enrolment");
const QString companyIdEntry = QStringLiteral("company_id");
const QString databaseKeyEntry = QStringLiteral("db_key");
const QString keyAliasEntry = QStringLiteral("device_key_alias");
const QString keyPublicEntry = QStringLiteral("device_key_public");
const QString softwareKeyEntry = QStringLiteral("device_key");

constexpr qsizetype databaseKeyBytes = 32;

using State = TillSecrets::State;

// Takes the state by reference, so the caller must hold its shared pointer until this has been
// awaited.
QCoro::Task<std::optional<QString>> readEntry(State &state, const QString &name)
{
    auto reading = state.store->read(defaultStoreService, TillSecrets::keyOf(name));
    co_return co_await reading;
}

QCoro::Task<void> writeEntry(State &state, const QString &name, const QString &value)
{
    auto writing = state.store->write(defaultStoreService, TillSecrets::keyOf(name), value);
    co_await writing;
}

QByteArray decoded(const QString &base64)
{
    return bytes::fromBase64(base64.toStdString());
}

QString encoded(const QByteArray &data)
{
    return QString::fromLatin1(bytes::toBase64(data));
}

// The pointer is taken by value so that the coroutine itself keeps the state alive while it is
// suspended.
QCoro::Task<QString> companyIdStep(std::shared_ptr<State> state)
{
    auto reading = readEntry(*state, companyIdEntry);
    if (std::optional<QString> stored = co_await reading)
        co_return *stored;
    const QString made = uuidV4(*state->random);
    auto writing = writeEntry(*state, companyIdEntry, made);
    co_await writing;
    co_return made;
}

QCoro::Task<QByteArray> databaseKeyStep(std::shared_ptr<State> state)
{
    auto reading = readEntry(*state, databaseKeyEntry);
    if (const std::optional<QString> stored = co_await reading)
        co_return decoded(*stored);
    const QByteArray made = state->random->bytes(databaseKeyBytes);
    // The write is awaited before the key is handed out: if storing fails, the caller gets the
    // failure and not a key that the next run could not find.
    auto writing = writeEntry(*state, databaseKeyEntry, encoded(made));
    co_await writing;
    co_return made;
}

// Looks for a plug-in key first, then for a software key, and makes a new one only when neither is
// stored.
QCoro::Task<std::shared_ptr<DeviceSigner>> deviceKeyStep(std::shared_ptr<State> state, QString deviceId)
{
    auto readingAlias = readEntry(*state, keyAliasEntry);
    const std::optional<QString> alias = co_await readingAlias;
    auto readingPublic = readEntry(*state, keyPublicEntry);
    const std::optional<QString> publicKey = co_await readingPublic;
    // Both entries are needed to open the key. An alias alone, as a stop between the two writes
    // below leaves it, counts as no key.
    if (alias && publicKey)
        co_return state->keys.open(deviceId, PlatformKeyRef{*alias}, decoded(*publicKey));

    auto readingScalar = readEntry(*state, softwareKeyEntry);
    if (const std::optional<QString> scalar = co_await readingScalar)
        co_return std::make_shared<P256SoftwareKey>(P256SoftwareKey::fromPrivateScalar(deviceId, decoded(*scalar)));

    auto creating = state->keys.create(deviceId);
    DeviceKeyPair created = co_await creating;
    // A platform key leaves only its alias and public key in the store, while a software key has
    // to store its private scalar to be rebuilt later.
    if (const auto *platform = created.ref.as<PlatformKeyRef>()) {
        auto writingAlias = writeEntry(*state, keyAliasEntry, platform->alias);
        co_await writingAlias;
        auto writingPublic = writeEntry(*state, keyPublicEntry, encoded(created.signer->publicKey()));
        co_await writingPublic;
    } else if (const auto *software = created.ref.as<SoftwareKeyRef>()) {
        auto writingScalar = writeEntry(*state, softwareKeyEntry, encoded(software->scalar));
        co_await writingScalar;
    }
    co_return created.signer;
}

} // namespace

TillSecrets::TillSecrets() : TillSecrets(std::make_shared<KeychainStore>(), HardwareSigilbox()) {}

TillSecrets::TillSecrets(std::shared_ptr<SecureStore> store, HardwareSigilbox keys)
    : TillSecrets(std::move(store), std::move(keys), RandomSource::secure())
{
}

TillSecrets::TillSecrets(std::shared_ptr<SecureStore> store, HardwareSigilbox keys, RandomSource &random)
    : state_(std::make_shared<State>(State{std::move(store), std::move(keys), &random, {}}))
{
}

QString TillSecrets::keyOf(const QString &name)
{
    return prefix + QLatin1Char('.') + name;
}

QCoro::Task<std::optional<DeviceEnrolment>> TillSecrets::enrolment() const
{
    // This copy lives in the coroutine's own frame, so the work can finish after the TillSecrets
    // it was called on is gone. The other methods do the same.
    const auto state = state_;
    auto reading = readEntry(*state, enrolmentEntry);
    const std::optional<QString> stored = co_await reading;
    if (!stored)
        co_return std::nullopt;
    co_return DeviceEnrolment::fromJson(json::parse(stored->toUtf8()));
}

QCoro::Task<void> TillSecrets::saveEnrolment(DeviceEnrolment enrolment) const
{
    const auto state = state_;
    auto writing = writeEntry(*state, enrolmentEntry, QString::fromStdString(enrolment.toJson().dump()));
    co_await writing;
}

// The database key and the device key stay. If the first removal fails, the company id is left in
// place too.
QCoro::Task<void> TillSecrets::forgetEnrolment() const
{
    const auto state = state_;
    auto removingEnrolment = state->store->remove(defaultStoreService, keyOf(enrolmentEntry));
    co_await removingEnrolment;
    auto removingCompany = state->store->remove(defaultStoreService, keyOf(companyIdEntry));
    co_await removingCompany;
}

QCoro::Task<QString> TillSecrets::companyId() const
{
    const auto state = state_;
    // The step may start later than this call, when those before it have ended, so the lambda
    // carries its own pointer to the state.
    auto running = state->made.run<QString>([state] { return companyIdStep(state); });
    co_return co_await running;
}

QCoro::Task<QByteArray> TillSecrets::databaseKey() const
{
    const auto state = state_;
    auto running = state->made.run<QByteArray>([state] { return databaseKeyStep(state); });
    co_return co_await running;
}

QCoro::Task<std::shared_ptr<DeviceSigner>> TillSecrets::deviceKey(QString deviceId) const
{
    const auto state = state_;
    auto running = state->made.run<std::shared_ptr<DeviceSigner>>(
        [state, deviceId] { return deviceKeyStep(state, deviceId); });
    co_return co_await running;
}

} // namespace kuvra
