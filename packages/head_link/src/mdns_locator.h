#pragma once

#include "head_link/dns_sd_browser.h"
#include "head_link/head_locator.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace kuvra {

inline const QString headServiceType = QStringLiteral("_kuvra-head._tcp");

// Head addresses announced on the local network. The browse starts on the first find and keeps
// running, so what it learns reaches later finds.
class MdnsHeadLocator final : public HeadLocator {
public:
    // Without a factory, browses through the machine's Avahi daemon.
    explicit MdnsHeadLocator(DnsSdBrowserFactory factory = {});
    ~MdnsHeadLocator() override;
    MdnsHeadLocator(const MdnsHeadLocator &) = delete;
    MdnsHeadLocator &operator=(const MdnsHeadLocator &) = delete;

    QCoro::Task<QList<HeadCandidate>> find() override;
    QCoro::Task<void> stop() override;

    bool browsing() const { return discovery_ != nullptr; }

private:
    void start();
    void stopNow();
    void resolved(const QString &name, const QStringList &addresses, int port);
    void lost(const QString &name);

    DnsSdBrowserFactory factory_;
    std::unique_ptr<DnsSdBrowser> discovery_;
    // Service names with their address, in the order they were first resolved.
    std::vector<std::pair<QString, HeadCandidate>> found_;
};

} // namespace kuvra
