/*
 * Filters a broadcast of topic sets down to one topic, with next() and stop() sharing a single
 * listener.
 */
#include "topic_changes.h"

namespace kuvra {

TopicChanges::TopicChanges(Broadcast<QSet<QString>>::Listener listener, QString topic)
    : listener_(std::make_shared<Broadcast<QSet<QString>>::Listener>(std::move(listener))),
      topic_(std::move(topic))
{
}

QCoro::Task<std::optional<QSet<QString>>> TopicChanges::next()
{
    // Locals in the coroutine frame keep the listener and topic alive if this object is destroyed
    // during the wait.
    const auto listener = listener_;
    const QString topic = topic_;
    while (true) {
        auto next = listener->next();
        std::optional<QSet<QString>> topics = co_await next;
        if (!topics || topics->isEmpty() || topics->contains(topic))
            co_return topics;
    }
}

void TopicChanges::stop() { listener_->stop(); }

} // namespace kuvra
