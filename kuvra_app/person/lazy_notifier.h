#pragma once

#include "kuvra_people/kuvra_config.h"

#include "sync/shared_result.h"

#include <functional>
#include <memory>
#include <optional>

namespace kuvra {

// A notifier that makes the real one only when something first needs it: the workspace's taps
// or the notice watcher. Everyone who asks meanwhile waits for that same one, so exactly one
// real notifier is made.
class LazyNotifier final : public KuvraNotifier {
public:
    using Factory = std::function<QCoro::Task<std::shared_ptr<KuvraNotifier>>()>;

    explicit LazyNotifier(Factory create);

    Taps taps() override;
    Wakes wakes() override;
    QCoro::Task<std::optional<QString>> pushToken() override;
    QCoro::Task<void> show(QList<NoticeEntry> notices) override;

    // The real notifier, made on the first call.
    SharedResult<std::shared_ptr<KuvraNotifier>> notifier();

private:
    Factory create_;
    std::optional<SharedResult<std::shared_ptr<KuvraNotifier>>> notifier_;
};

} // namespace kuvra
