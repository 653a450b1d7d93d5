/*
 * Turns the JSON answers about people into plain values, and turns roles, branches and failures
 * into text for the screens. readDirectory and readPersonRecord send the calls and hand the parts
 * of each answer to the fromJson functions, which throw at a field of the wrong kind, so a caller
 * gets a whole value or an exception. Both coroutines take their parameters by value, since they
 * outlive the expression that started them. A caller that catches an exception can pass it to
 * whyNot, which leaves refused calls to why.
 */
#include "person.h"

#include "people_strings.h"

#include "sync/json_read.h"

#include <QCoro/QCoroTimer>

#include <chrono>

namespace kuvra::people {
namespace {

using Json = nlohmann::json;

// People read from a directory between two turns of the event loop.
constexpr std::size_t kPeopleASlice = 1000;

// Serves both as the test and as the length to cut in describeRoles; roles_dialog.cpp holds a copy
// that must stay the same.
const QString managerPrefix = QStringLiteral("manager@");
const QString separator = QStringLiteral(" \u00b7 ");

std::optional<QString> optionalText(const Json &object, const char *key)
{
    const auto text = json::optionalString(object, key);
    if (!text)
        return std::nullopt;
    return QString::fromStdString(*text);
}

QString text(const std::string &value) { return QString::fromStdString(value); }

// A default-made Json is null, so toJson writes the key with null instead of leaving it out.
Json orNull(const std::optional<QString> &value) { return value ? Json(value->toStdString()) : Json(); }

} // namespace

Person Person::fromJson(const Json &value)
{
    json::requireObject(value, "A person");
    Person person;
    person.id = text(json::requireString(value, "id"));
    person.name = optionalText(value, "name").value_or(QString());
    person.phone = optionalText(value, "phone");
    person.email = optionalText(value, "email");
    person.branch = optionalText(value, "branch");
    // Looked up with find because [] on a const object without the key is undefined; absent and
    // null both leave the list empty.
    const auto roles = value.find("roles");
    if (roles != value.end() && !roles->is_null()) {
        if (!roles->is_array())
            throw TypeError("A person's \"roles\" is not a list but " + json::kindName(*roles));
        // A role sent as the number 7 becomes the text "7", and toJson later writes it as text.
        for (const Json &role : *roles)
            person.roles.append(role.is_string() ? text(role.get<std::string>()) : text(role.dump()));
    }
    person.active = json::optionalBool(value, "active").value_or(true);
    person.joined = optionalText(value, "joined");
    person.left = optionalText(value, "left");
    return person;
}

Json Person::toJson() const
{
    Json roleList = Json::array();
    for (const QString &role : roles)
        roleList.push_back(role.toStdString());
    Json value = Json::object();
    value["id"] = id.toStdString();
    value["name"] = name.toStdString();
    value["phone"] = orNull(phone);
    value["email"] = orNull(email);
    value["branch"] = orNull(branch);
    value["roles"] = roleList;
    value["active"] = active;
    value["joined"] = orNull(joined);
    value["left"] = orNull(left);
    return value;
}

Phone Phone::fromJson(const Json &value)
{
    json::requireObject(value, "A phone");
    Phone phone;
    phone.device = text(json::requireString(value, "device"));
    const auto revoked = value.find("revoked");
    // Compares JSON values without converting, so 1 or "true" reads as not revoked instead of
    // throwing.
    phone.revoked = revoked != value.end() && *revoked == true;
    const auto role = value.find("role");
    if (role != value.end() && role->is_string())
        phone.role = text(role->get<std::string>());
    return phone;
}

Branches branchesFromJson(const Json &value)
{
    if (!value.is_object())
        throw TypeError("The branches are not an object but " + json::kindName(value));
    // The map sorts by id, so screens that walk it list branches by id, not in the answer's order.
    Branches branches;
    for (const auto &[id, name] : value.items()) {
        if (!name.is_string())
            throw TypeError("A branch's name is not text but " + json::kindName(name));
        branches.insert(text(id), text(name.get<std::string>()));
    }
    return branches;
}

QList<Phone> phonesFromJson(const Json &value)
{
    if (!value.is_array())
        throw TypeError("The phones are not a list but " + json::kindName(value));
    QList<Phone> phones;
    for (const Json &phone : value)
        phones.append(Phone::fromJson(phone));
    return phones;
}

QCoro::Task<Directory> readDirectory(std::shared_ptr<PeopleBackend> backend)
{
    auto asking = backend->call(QStringLiteral("people.list"), Json::object());
    Json answer = co_await asking;
    json::requireObject(answer, "The people list");
    Directory directory;
    // Refers into answer, which must therefore stay unchanged until the loop below ends.
    const Json &people = json::requireArrayField(answer, "people");
    directory.people.reserve(qsizetype(people.size()));
    // A large company is read a slice at a time, letting the window draw in between.
    std::size_t read = 0;
    for (const Json &person : people) {
        directory.people.append(Person::fromJson(person));
        // With 2500 people it pauses after 1000 and 2000; the zero-length sleep comes back through
        // the event loop, so waiting events can run.
        if (++read % kPeopleASlice == 0) {
            auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await turn;
        }
    }
    directory.branches = branchesFromJson(json::requireField(answer, "branches"));
    // And let go of the answer a slice at a time as well.
    auto &items = answer.at("people").get_ref<Json::array_t &>();
    // Cuts from the end, where nothing has to move: 2500 items go to 1500, then 500, and the rest
    // go with the answer.
    while (items.size() > kPeopleASlice) {
        items.resize(items.size() - kPeopleASlice);
        auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await turn;
    }
    co_return directory;
}

QCoro::Task<PersonRecord> readPersonRecord(std::shared_ptr<PeopleBackend> backend, QString personId)
{
    auto asking = backend->call(QStringLiteral("people.get"), Json{{"id", personId.toStdString()}});
    const Json answer = co_await asking;
    json::requireObject(answer, "The person's record");
    PersonRecord record;
    record.person = Person::fromJson(json::requireField(answer, "person"));
    record.phones = phonesFromJson(json::requireField(answer, "phones"));
    // The branches are taken from the whole directory, so a failure here fails the record although
    // person and phones are already read.
    auto listing = readDirectory(backend);
    const Directory directory = co_await listing;
    record.branches = directory.branches;
    co_return record;
}

QString describeRoles(const QStringList &roles, const Branches &branches)
{
    const auto &strings = peopleStrings().current().roles;
    QStringList labels;
    // For "manager@b7" the part after the prefix, "b7", is the key looked up. Matching is exact,
    // so "Owner" would be shown as it stands.
    for (const QString &role : roles) {
        if (role == QLatin1String("owner"))
            labels.append(strings.owner);
        else if (role == QLatin1String("admin"))
            labels.append(strings.admin);
        else if (role.startsWith(managerPrefix))
            labels.append(strings.manager + branches.value(role.mid(managerPrefix.size()), QStringLiteral("?")));
        else
            labels.append(role);
    }
    return labels.join(separator);
}

// A listed branch with an empty name also gives "", so the result cannot tell listed from
// unlisted; PersonPage::build asks contains as well.
QString branchNameOf(const std::optional<QString> &branch, const Branches &branches)
{
    return branch ? branches.value(*branch) : QString();
}

QString why(const CallFailed &failure)
{
    const auto &strings = peopleStrings().current();
    const QString message = QString::fromStdString(failure.message());
    if (failure.code() == "forbidden")
        return strings.errors.notAllowed + message;
    if (failure.code() == "closed")
        return strings.unreachable;
    return message;
}

// Rethrows to sort the failure by its type, so failure must not be null. CallFailed stands first
// so that why words it even where it is also a KuvraError.
QString whyNot(std::exception_ptr failure)
{
    const auto &strings = peopleStrings().current();
    try {
        std::rethrow_exception(failure);
    } catch (const CallFailed &refusal) {
        return why(refusal);
    } catch (const KuvraError &error) {
        // The key plug-in's failures are known by name: this package does not depend on it.
        const std::string &name = error.name();
        if (name == "DeviceKeyCancelled")
            return strings.errors.notConfirmed;
        if (name == "DeviceKeyUnavailable" || name == "PlatformError")
            return strings.errors.cannotSign;
        if (name == "FormatError" || name == "TypeError")
            return strings.errors.badAnswer;
    } catch (...) {
    }
    return strings.unreachable;
}

} // namespace kuvra::people
