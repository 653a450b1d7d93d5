#pragma once

#include "sync/json_read.h"

#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <optional>
#include <vector>

// The update feed: {"items": [{"version", "displayVersion", "enclosure": {"url", "length",
// "edSignature"}}]}. Reading checks the frame only; each item is judged when it is looked at, so
// one odd item does not spoil the others.
namespace kuvra::renewer {

inline constexpr qint64 maxFeedBytes = 1 << 20;
inline constexpr qint64 maxArchiveBytes = qint64(1) << 30;

// The release the app asked for.
struct ExpectedRelease {
    QString version;
    QString edSignature;
};

struct UpdateFeed {
    std::vector<json::Json> items;
};

// FormatError for more than maxFeedBytes or text that is not JSON; TypeError when it is not an
// object whose "items" is an array.
UpdateFeed readUpdateFeed(QByteArrayView bytes);

// The first item, in feed order, whose display version or else version text equals the expected
// version and whose enclosure's "edSignature" text equals the expected signature. Versions are
// never ordered: a newer item is not preferred. Nothing when nothing was asked for or nothing
// qualifies.
std::optional<std::size_t> bestValidUpdate(const UpdateFeed &feed, const std::optional<ExpectedRelease> &expected);

// Where the chosen release's archive is and how long it is.
struct ReleaseEnclosure {
    QUrl url;
    qint64 length = 0;
    QString edSignature;
};

// ReleaseRejected unless "url" is an absolute https address and "length" an integer from 1 to
// maxArchiveBytes; TypeError for a missing or mistyped field.
ReleaseEnclosure readEnclosure(const json::Json &item);

} // namespace kuvra::renewer
