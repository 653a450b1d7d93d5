#pragma once

#include "sync/topic_changes.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace kuvra {

// The words of a watched view's failure panel, from the string table of the view's package.
struct WatchedTexts {
    QString unreachable;
    QString tryAgain;
};

// A value loaded from the Head and shown through a builder, loaded again on every change notice
// and on "Try again". It subscribes and starts its first load when it is first shown. While a
// load runs the view keeps what it showed; only the latest load to start is ever shown, and a
// failure of any kind shows the panel with "Try again". A load that gives nothing shows the
// progress indicator. Going away ends the subscription; loads still running end unseen.
class WatchedView : public QWidget {
    Q_OBJECT
public:
    // Null: the load gave nothing.
    using Value = std::shared_ptr<const void>;
    using Load = std::function<QCoro::Task<Value>()>;
    using Subscribe = std::function<TopicChanges()>;
    using Build
        = std::function<QWidget *(QWidget *context, const Value &value, std::function<void()> reload)>;
    // Read each time the panel is made, so it follows the package's language.
    using Texts = std::function<WatchedTexts()>;

    WatchedView(Load load, Subscribe changes, Build build, Texts texts, QWidget *parent = nullptr);
    ~WatchedView() override;

    // Starts a new load; what is shown stays until it ends. Nothing once the view is gone.
    void reload();
    // The load of every later reload; the subscription stays as it is.
    void setLoad(Load load);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void start();
    QCoro::Task<void> run(quint64 generation);
    void present(const Value &value, std::exception_ptr failure);
    void replaceContent(QWidget *content);
    QWidget *progressView();
    QWidget *failureView();

    Load load_;
    Subscribe subscribe_;
    Build build_;
    Texts texts_;
    std::shared_ptr<TopicChanges> changes_;
    QVBoxLayout *layout_;
    QWidget *content_ = nullptr;
    bool showingProgress_ = false;
    quint64 started_ = 0;
    bool subscribed_ = false;
};

// A watched view of T. load gives nothing to keep the progress indicator showing.
template<typename T>
class Watched final : public WatchedView {
public:
    using Loader = std::function<QCoro::Task<std::optional<T>>()>;
    using Builder = std::function<QWidget *(QWidget *context, const T &value, std::function<void()> reload)>;

    Watched(Loader load, Subscribe changes, Builder builder, Texts texts, QWidget *parent = nullptr)
        : WatchedView(erase(std::move(load)), std::move(changes),
            [builder = std::move(builder)](QWidget *context, const Value &value, std::function<void()> reload) {
                return builder(context, *static_cast<const T *>(value.get()), std::move(reload));
            },
            std::move(texts), parent)
    {}

    void setLoader(Loader load) { setLoad(erase(std::move(load))); }

private:
    static Load erase(Loader load)
    {
        return [load = std::move(load)] { return erased(load); };
    }

    static QCoro::Task<Value> erased(Loader load)
    {
        auto loading = load();
        std::optional<T> value = co_await loading;
        if (!value)
            co_return Value();
        co_return std::make_shared<const T>(std::move(*value));
    }
};

} // namespace kuvra
