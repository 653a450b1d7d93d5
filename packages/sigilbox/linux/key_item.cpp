/*
 * Names stored keys and converts them to and from the JSON blob that the store keeps.
 * encodeKeyItem and decodeKeyItem are a pair and must agree on field names, version and scalar
 * length. Both make short-lived copies of the private scalar in ordinary memory, so the order of
 * copying and wiping matters in each.
 */
#include "key_item.h"

#include "key_error.h"
#include "sync/secret_bytes.h"

#include "sync/bytes.h"
#include "sync/json_read.h"

namespace kuvra::sigilbox {
namespace {

constexpr std::int64_t itemVersion = 1;
constexpr std::size_t scalarSize = 32;

} // namespace

QByteArray tagOf(const QString &alias)
{
    // The alias "device.x" becomes "app.kuvra.sigilbox.device.x". Changing the prefix would leave
    // keys already stored under the old tags unfound.
    return (QStringLiteral("app.kuvra.sigilbox.") + alias).toUtf8();
}

QString accessibilityFor(bool needsUser)
{
    return needsUser ? QStringLiteral("whenPasscodeSetThisDeviceOnly")
                     : QStringLiteral("afterFirstUnlockThisDeviceOnly");
}

QByteArray encodeKeyItem(const KeyItem &item)
{
    // A separate copy outside the secure vector, hence the wipe as soon as it is encoded. The
    // scalar must already be 32 bytes, since decodeKeyItem refuses another length.
    QByteArray scalar(reinterpret_cast<const char *>(item.scalar.data()), static_cast<qsizetype>(item.scalar.size()));
    QByteArray scalarText = bytes::toBase64(scalar);
    wipe(scalar);
    json::Json object = {
        {"version", itemVersion},
        {"scalar", std::string(scalarText.constData(), static_cast<std::size_t>(scalarText.size()))},
        {"needsUser", item.needsUser},
        {"accessibility", item.accessibility.toStdString()},
    };
    wipe(scalarText);
    std::string text = object.dump();
    // The JSON object holds its own copy of the scalar text, which can go only after dump() has
    // read it.
    wipe(object["scalar"].get_ref<std::string &>());
    QByteArray blob(text.data(), static_cast<qsizetype>(text.size()));
    wipe(text);
    return blob;
}

KeyItem decodeKeyItem(const QByteArray &blob)
{
    std::string scalarText;
    json::Json object;
    // The parsed copy of the scalar is wiped on every way out.
    auto forget = [&] {
        wipe(scalarText);
        // The object is still null when parsing failed, and "scalar" may be missing or not text,
        // so each is tested before the text is reached.
        if (object.is_object() && object.contains("scalar") && object["scalar"].is_string())
            wipe(object["scalar"].get_ref<std::string &>());
    };
    try {
        object = json::parse(blob);
        json::requireObject(object, "key item");
        // The version is read before the other fields, so a blob of another version is reported as
        // such and not as damaged.
        if (json::requireInt(object, "version") != itemVersion)
            throw KeyError::failed(QStringLiteral("The stored key has an unknown version"));
        KeyItem item;
        item.needsUser = json::requireBool(object, "needsUser");
        item.accessibility = QString::fromStdString(json::requireString(object, "accessibility"));
        scalarText = json::requireString(object, "scalar");
        QByteArray scalar = bytes::fromBase64(scalarText);
        wipe(scalarText);
        if (static_cast<std::size_t>(scalar.size()) != scalarSize) {
            wipe(scalar);
            throw KeyError::failed(QStringLiteral("The stored key is damaged"));
        }
        item.scalar.assign(scalar.begin(), scalar.end());
        wipe(scalar);
        forget();
        return item;
    } catch (const KeyError &) {
        // A KeyError passes on with its own message; the handler below gives other failures the
        // general one.
        forget();
        throw;
    } catch (const std::exception &) {
        forget();
        throw KeyError::failed(QStringLiteral("The stored key is damaged"));
    }
}

} // namespace kuvra::sigilbox
