#pragma once

#include "head_link/shell_link.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

class QVBoxLayout;

namespace kuvra::approvals {

// A value loaded from the Head and shown through a builder, loaded again on every change notice
// and on "Try again". The first load and the subscription start when the view is first shown.
// While a load runs the view keeps what it showed; only the latest load to start is ever shown,
// and a failure of any kind shows "Can't reach the head. Trying again…" with "Try again". Going
// away ends the subscription.
class WatchedView : public QWidget {
    Q_OBJECT
public:
    using Value = std::shared_ptr<const void>;
    using Load = std::function<QCoro::Task<Value>()>;
    using Subscribe = std::function<TopicChanges()>;
    using Build
        = std::function<QWidget *(QWidget *context, const Value &value, std::function<void()> reload)>;

    WatchedView(Load load, Subscribe changes, Build build, QWidget *parent = nullptr);
    ~WatchedView() override;

    // Starts a new load; what is shown stays until it ends.
    void reload();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void start();
    QCoro::Task<void> run(quint64 generation);
    void show(const Value &value, std::exception_ptr failure);
    void replaceContent(QWidget *content);
    QWidget *failureView();

    Load load_;
    Subscribe subscribe_;
    Build build_;
    std::shared_ptr<TopicChanges> changes_;
    QVBoxLayout *layout_;
    QWidget *content_ = nullptr;
    quint64 started_ = 0;
    bool subscribed_ = false;
};

template<typename T>
class Watched final : public WatchedView {
public:
    using Builder = std::function<QWidget *(QWidget *context, const T &value, std::function<void()> reload)>;

    Watched(
        std::function<QCoro::Task<T>()> load, Subscribe changes, Builder builder, QWidget *parent = nullptr)
        : WatchedView([load] { return erased(load); }, std::move(changes),
            [builder](QWidget *context, const Value &value, std::function<void()> reload) {
                return builder(context, *static_cast<const T *>(value.get()), std::move(reload));
            },
            parent)
    {}

private:
    static QCoro::Task<Value> erased(std::function<QCoro::Task<T>()> load)
    {
        auto loading = load();
        T value = co_await loading;
        co_return std::make_shared<const T>(std::move(value));
    }
};

} // namespace kuvra::approvals
