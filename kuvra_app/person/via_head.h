#pragma once

#include "head_link/shell_link.h"
#include "sync/errors.h"

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace kuvra {

// A section's backend port over the person link: calls and commands go to the link unchanged
// (the link signs commands), the notices are the link's for the port's topic, and canManage is
// fixed when the backend is made. It adds nothing, so the link's failures reach the page as they
// are. A backend that a per-link table keeps holds its link weakly, so the table never keeps a
// link alive; once the link is gone its calls fail as a closed session does.
template<typename Port>
class ViaHead final : public Port {
public:
    ViaHead(std::shared_ptr<ShellLink> link, bool canManage) : strong_(link), weak_(link), canManage_(canManage) {}

    static std::shared_ptr<ViaHead> holdingWeakly(const std::shared_ptr<ShellLink> &link, bool canManage)
    {
        auto backend = std::make_shared<ViaHead>(link, canManage);
        backend->strong_.reset();
        return backend;
    }

    // The link is held until the answer comes, also by a backend that holds it weakly.
    QCoro::Task<nlohmann::json> call(QString name, nlohmann::json arguments = nlohmann::json::object()) override
    {
        const std::shared_ptr<ShellLink> held = link();
        auto answer = held->call(std::move(name), std::move(arguments));
        co_return co_await answer;
    }
    QCoro::Task<nlohmann::json> command(QString name, nlohmann::json arguments) override
    {
        const std::shared_ptr<ShellLink> held = link();
        auto answer = held->command(std::move(name), std::move(arguments));
        co_return co_await answer;
    }
    TopicChanges changes() override { return link()->changesOf(QString::fromLatin1(Port::topic)); }
    bool canManage() const override { return canManage_; }

private:
    std::shared_ptr<ShellLink> link() const
    {
        if (auto held = weak_.lock())
            return held;
        throw CallFailed("closed", "The session has ended");
    }

    std::shared_ptr<ShellLink> strong_;
    std::weak_ptr<ShellLink> weak_;
    bool canManage_;
};

} // namespace kuvra
