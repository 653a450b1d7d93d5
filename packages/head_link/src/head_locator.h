#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace kuvra {

// One address at which the Head may listen. The port is kept as parsed, wider than a TCP port,
// so that an out-of-range port fails its own try instead of wrapping round to another port.
struct HeadCandidate {
    QString host;
    std::int64_t port = 0;

    bool operator==(const HeadCandidate &) const = default;
};

inline constexpr std::int64_t defaultHeadPort = 7474;

// "host", "host:port", "[v6]" or "[v6]:port"; a bare IPv6 address is all host. A missing port,
// or a port part that is not a decimal integer, gives defaultPort.
HeadCandidate hostAndPort(const QString &text, std::int64_t defaultPort = defaultHeadPort);

// A source of Head addresses for the link to try.
class HeadLocator {
public:
    virtual ~HeadLocator() = default;
    virtual QCoro::Task<QList<HeadCandidate>> find() = 0;
    virtual QCoro::Task<void> stop() = 0;
};

// The addresses stored when the device enrolled; port serves those that name none.
class EnrolledHosts final : public HeadLocator {
public:
    explicit EnrolledHosts(QStringList hosts, std::int64_t port = defaultHeadPort);

    QCoro::Task<QList<HeadCandidate>> find() override;
    QCoro::Task<void> stop() override;

private:
    QStringList hosts_;
    std::int64_t port_;
};

} // namespace kuvra
