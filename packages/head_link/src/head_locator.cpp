/*
 * Turns address texts into host and port candidates, and serves the hosts stored at enrolment as a
 * locator. EnrolledHosts::find parses its list afresh on each call through hostAndPort, which
 * leaves the port digits to parseInteger. No range check happens here, so a negative or huge port
 * reaches whoever tries the candidate.
 */
#include "head_locator.h"

#include <limits>
#include <optional>

namespace kuvra {
namespace {

// A decimal integer with an optional sign. Digits beyond what 64 bits hold still count as a
// number, saturated, so that they end as an out-of-range port rather than the default one.
std::optional<std::int64_t> parseInteger(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    std::int64_t value = 0;
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // The bound is tested before multiplying, so nothing overflows: 922337203685477580
        // followed by 7 gives exactly the limit, followed by 8 it saturates. Once there the value
        // stays there, though a later non-digit still rejects the text.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return negative ? -value : value;
}

std::int64_t portOr(QStringView text, std::int64_t fallback)
{
    return parseInteger(text).value_or(fallback);
}

} // namespace

HeadCandidate hostAndPort(const QString &text, std::int64_t defaultPort)
{
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']', 1);
        // Without a closing bracket the text falls through to the colon count below.
        if (close > 0) {
            const QString host = text.mid(1, close - 1);
            const QStringView rest = QStringView(text).mid(close + 1);
            if (rest.startsWith(u':'))
                return {host, portOr(rest.mid(1), defaultPort)};
            return {host, defaultPort};
        }
    }
    if (text.count(u':') == 1) {
        const qsizetype colon = text.indexOf(u':');
        return {text.left(colon), portOr(QStringView(text).mid(colon + 1), defaultPort)};
    }
    return {text, defaultPort};
}

EnrolledHosts::EnrolledHosts(QStringList hosts, std::int64_t port)
    : hosts_(std::move(hosts)), port_(port)
{
}

QCoro::Task<QList<HeadCandidate>> EnrolledHosts::find()
{
    QList<HeadCandidate> candidates;
    for (const QString &text : hosts_)
        candidates.append(hostAndPort(text, port_));
    co_return candidates;
}

QCoro::Task<void> EnrolledHosts::stop()
{
    co_return;
}

} // namespace kuvra
