// The update feed from its server: reading it may refuse only with FormatError or TypeError, the
// item chosen for an expected release must really carry that version and signature (and no
// earlier item may), and an enclosure is either refused with a typed error or holds an https
// address and a length within the archive limit.
#include "renewer_plugin/update_errors.h"
#include "renewer_plugin/update_feed.h"
#include "renewer_plugin/update_settings.h"

#include "sync/errors.h"

#include <cstdlib>

using namespace kuvra;
using namespace kuvra::renewer;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

std::optional<QString> text(const json::Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return std::nullopt;
    return QString::fromStdString(object[key].get<std::string>());
}

bool qualifies(const json::Json &item, const ExpectedRelease &expected)
{
    const bool versionMatches =
        text(item, "displayVersion") == expected.version || text(item, "version") == expected.version;
    return versionMatches && item.is_object() && item.contains("enclosure")
        && text(item["enclosure"], "edSignature") == expected.edSignature;
}

void checkChoice(const UpdateFeed &feed, const ExpectedRelease &expected)
{
    const std::optional<std::size_t> chosen = bestValidUpdate(feed, expected);
    const std::size_t end = chosen ? *chosen : feed.items.size();
    require(end <= feed.items.size());
    for (std::size_t index = 0; index < end; ++index)
        require(!qualifies(feed.items[index], expected));
    if (!chosen)
        return;
    require(qualifies(feed.items[*chosen], expected));
    try {
        const ReleaseEnclosure release = readEnclosure(feed.items[*chosen]);
        require(isHttpsAddress(release.url));
        require(release.length >= 1 && release.length <= maxArchiveBytes);
        require(release.edSignature == expected.edSignature);
    } catch (const TypeError &) {
    } catch (const ReleaseRejected &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    UpdateFeed feed;
    try {
        feed = readUpdateFeed(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const FormatError &) {
        return 0;
    } catch (const TypeError &) {
        return 0;
    }
    require(!bestValidUpdate(feed, std::nullopt));
    checkChoice(feed, {QStringLiteral("2.1.0"), QStringLiteral("c2ln")});
    // Whatever the first item names, so that matches are found and not only missed.
    if (!feed.items.empty()) {
        const json::Json &first = feed.items.front();
        const json::Json enclosure =
            first.is_object() && first.contains("enclosure") ? first["enclosure"] : json::Json();
        checkChoice(feed, {text(first, "version").value_or(QString()),
                           text(enclosure, "edSignature").value_or(QString())});
    }
    return 0;
}
