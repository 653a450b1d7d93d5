#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

// The rules for carrying the back-office console's HTTP traffic over the link as the call
// "console.fetch": which paths may go, which headers may cross in either direction, and how the
// Head's answer is checked. They keep the page from reaching anything but the console, and keep
// credentials, hop-by-hop headers and the Head's private headers from crossing.
namespace kuvra {

// Headers as they arrive, in order, each name with all its values.
using RawHeaders = QList<QPair<QString, QStringList>>;
// Headers that may pass: lower-case name to one text.
using ConsoleHeaders = QMap<QString, QString>;

enum class HeaderSide { request, response };

// True only for "/head" or a path below "/head/" of printable ASCII whose segments,
// percent-decoded strictly as UTF-8, are neither "." nor ".." and hold no slash or backslash.
bool isConsolePath(const QString &path);

// The headers that may pass on the given side: hop-by-hop headers, those named by "connection",
// the side's credential and framing headers, the Head's own "x-head-" headers, malformed names
// and over-long or control-character values are left out; at most 64 names are kept.
ConsoleHeaders passableHeaders(const RawHeaders &headers, HeaderSide side);

struct ConsoleRequest {
    QString method;
    QString path;
    QString query;
    ConsoleHeaders headers;
    QByteArray body;

    // The arguments of "console.fetch".
    nlohmann::json toArgs() const;
};

struct ConsoleResponse {
    static constexpr int maxBodyBytes = 8 * 1024 * 1024;
    // The standard base64 length of maxBodyBytes.
    static constexpr int maxBodyText = 11184812;

    int status = 0;
    ConsoleHeaders headers;
    QByteArray body;

    // FormatError "Not an answer from the console", "Expected headers", "Expected a body" or
    // "The body is too large", or the body's base64 error.
    static ConsoleResponse fromResult(const nlohmann::json &answer);
};

} // namespace kuvra
