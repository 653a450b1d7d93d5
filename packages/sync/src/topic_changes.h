#pragma once

#include "sync/broadcast.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace kuvra {

// The change notices of one topic: the sets that name it, and the empty sets that mean anything
// may have changed.
class TopicChanges {
public:
    TopicChanges(Broadcast<QSet<QString>>::Listener listener, QString topic);

    // The next such set; nothing once the link is closed or these changes are stopped.
    QCoro::Task<std::optional<QSet<QString>>> next();
    // Stops listening: a screen that goes ends its subscription without waiting for a notice.
    void stop();

private:
    std::shared_ptr<Broadcast<QSet<QString>>::Listener> listener_;
    QString topic_;
};

} // namespace kuvra
