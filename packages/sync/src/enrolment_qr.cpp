/*
 * Turns an enrolment code into JSON text and back. parse checks the fields one by one and finishes
 * in the constructor, which checks token length and port again for codes built directly. toString
 * leaves out a default port, and parse fills it in.
 */
#include "enrolment_qr.h"

#include "bytes.h"
#include "canonical_json.h"
#include "errors.h"
#include "json_read.h"

namespace kuvra {
namespace {

using Json = nlohmann::json;

[[noreturn]] void notACode()
{
    throw FormatError("Not an enrolment code");
}

// The result points into object, so it is valid only while object lives unchanged.
const std::string &textField(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        notACode();
    return found->get_ref<const std::string &>();
}

} // namespace

EnrolmentQr::EnrolmentQr(QString company, QByteArray root, QString head, QStringList addrs,
                         QByteArray token, DeviceRole role, int sessionPort)
    : company_(std::move(company)), root_(std::move(root)), head_(std::move(head)),
      addrs_(std::move(addrs)), token_(std::move(token)), role_(role), sessionPort_(sessionPort)
{
    // parse tests the same limits beforehand, so bad text gives a FormatError and only a direct
    // caller sees these ArgumentErrors.
    if (token_.size() != 32)
        throw ArgumentError("A token is 32 bytes", "token");
    if (sessionPort_ < 1 || sessionPort_ > 65535)
        throw ArgumentError("Not a port", "sessionPort", std::to_string(sessionPort_));
}

EnrolmentQr EnrolmentQr::parse(const QString &text)
{
    const Json json = json::parse(text.toUtf8());
    if (!json.is_object())
        notACode();
    const auto t = json.find("t");
    const auto v = json.find("v");
    // asInt gives an empty optional for a value it cannot read as an integer, and that never
    // equals 1.
    if (t == json.end() || *t != "enrol" || v == json.end() || json::asInt(*v) != 1)
        notACode();

    const QString company = QString::fromStdString(textField(json, "company"));
    const QByteArray root = bytes::fromBase64Url(textField(json, "root"));
    const QString head = QString::fromStdString(textField(json, "head"));
    const auto addrsField = json.find("addrs");
    if (addrsField == json.end() || !addrsField->is_array())
        notACode();
    QStringList addrs;
    for (const Json &address : *addrsField) {
        if (!address.is_string())
            notACode();
        addrs.append(QString::fromStdString(address.get<std::string>()));
    }
    const QByteArray token = bytes::fromBase64Url(textField(json, "token"));
    if (token.size() != 32)
        notACode();

    // A missing role, or one that is not text, leaves staff; text that names no known role refuses
    // the code.
    DeviceRole role = DeviceRole::staff;
    const auto roleField = json.find("role");
    if (roleField != json.end() && roleField->is_string()) {
        const auto named = roleFromName(QString::fromStdString(roleField->get<std::string>()));
        if (!named)
            notACode();
        role = *named;
    }

    int sessionPort = defaultSessionPort;
    const auto sp = json.find("sp");
    if (sp != json.end()) {
        const std::optional<std::int64_t> port = json::asInt(*sp);
        // A port outside TCP's range could only ever fail later, and less clearly.
        if (!port || *port < 1 || *port > 65535)
            notACode();
        // Narrowed only after the range check: 4294967297 would otherwise typically wrap to port 1
        // and pass.
        sessionPort = int(*port);
    }
    return EnrolmentQr(company, root, head, addrs, token, role, sessionPort);
}

QString EnrolmentQr::toString() const
{
    Json addrs = Json::array();
    for (const QString &address : addrs_)
        addrs.push_back(address.toStdString());
    Json json = {
        {"v", 1},
        {"t", "enrol"},
        {"company", company_.toStdString()},
        {"root", bytes::toStdString(bytes::toBase64Url(root_))},
        {"head", head_.toStdString()},
        {"addrs", addrs},
        {"token", bytes::toStdString(bytes::toBase64Url(token_))},
        {"role", roleName(role_).toStdString()},
    };
    // A code for port 7474 carries no "sp", so changing defaultSessionPort would change the
    // meaning of codes already issued.
    if (sessionPort_ != defaultSessionPort)
        json["sp"] = sessionPort_;
    return QString::fromStdString(canonicalJson(json));
}

} // namespace kuvra
