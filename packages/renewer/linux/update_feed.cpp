/*
 * Turns the feed's bytes into a list of raw JSON items, picks the one that matches the release
 * asked for, and reads its download details. Control runs in that order: readUpdateFeed,
 * bestValidUpdate, readEnclosure. The middle step passes over malformed items quietly, while the
 * last throws on the first bad field. The index it returns is a position in that feed's own items,
 * so it must be used with the same feed.
 */
#include "update_feed.h"

#include "update_errors.h"
#include "update_settings.h"

namespace kuvra::renewer {
namespace {

// The text under key, when the object holds text there.
std::optional<QString> textField(const json::Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get_ref<const std::string &>());
}

bool versionMatches(const json::Json &item, const QString &version)
{
    // A missing or non-text field gives an empty optional, which equals no QString, not even an
    // empty one. An item with displayVersion "2.1" and version "210" matches either text.
    return textField(item, "displayVersion") == version || textField(item, "version") == version;
}

} // namespace

UpdateFeed readUpdateFeed(QByteArrayView bytes)
{
    // Checked before parsing, so an oversized feed costs no parser work or memory. Exactly 1048576
    // bytes still passes.
    if (bytes.size() > maxFeedBytes)
        throw FormatError("The feed is larger than " + std::to_string(maxFeedBytes) + " bytes");
    const json::Json feed = json::parse(std::string_view(bytes.data(), std::size_t(bytes.size())));
    json::requireObject(feed, "The feed");
    const json::Json &items = json::requireArrayField(feed, "items");
    return {items.get<std::vector<json::Json>>()};
}

std::optional<std::size_t> bestValidUpdate(const UpdateFeed &feed, const std::optional<ExpectedRelease> &expected)
{
    if (!expected)
        return std::nullopt;
    for (std::size_t index = 0; index < feed.items.size(); ++index) {
        const json::Json &item = feed.items[index];
        if (!versionMatches(item, expected->version))
            continue;
        const auto enclosure = item.is_object() ? item.find("enclosure") : item.end();
        if (!item.is_object() || enclosure == item.end())
            continue;
        const std::optional<QString> signature = textField(*enclosure, "edSignature");
        // A version match with another signature does not end the search: a later item with the
        // same version can still be chosen.
        if (signature && *signature == expected->edSignature)
            return index;
    }
    return std::nullopt;
}

ReleaseEnclosure readEnclosure(const json::Json &item)
{
    const json::Json &enclosure = json::requireObjectField(json::requireObject(item, "The feed item"), "enclosure");
    ReleaseEnclosure release;
    release.url = QUrl(QString::fromStdString(json::requireString(enclosure, "url")), QUrl::StrictMode);
    // Strict parsing leaves a malformed address invalid instead of repairing it, so it is refused
    // here as well.
    if (!isHttpsAddress(release.url))
        throw ReleaseRejected("The release's address is not an https address");
    release.length = json::requireInt(enclosure, "length");
    if (release.length < 1 || release.length > maxArchiveBytes)
        throw ReleaseRejected("The release's length is not between 1 and " + std::to_string(maxArchiveBytes)
                              + " bytes");
    release.edSignature = QString::fromStdString(json::requireString(enclosure, "edSignature"));
    return release;
}

} // namespace kuvra::renewer
