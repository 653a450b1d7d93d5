#pragma once

#include "head_link/shell_link.h"

#include "ui/section/watched.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace kuvra::approvals {

using WatchedView = ::kuvra::WatchedView;

// The approval screens' words of the failure panel: "Can't reach the head. Trying again…" and
// "Try again".
WatchedTexts approvalPanelTexts();

// The shared watched view with the approval screens' words; every load gives a value.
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
            approvalPanelTexts, parent)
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
