#pragma once

#include "core/providers/change_notifier.h"

#include "sync/detach.h"
#include "sync/errors.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <variant>

namespace kuvra {

// A value that is loading, loaded, or failed to load.
template<typename T>
class AsyncValue {
public:
    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value) { return AsyncValue(std::move(value)); }
    static AsyncValue error(std::exception_ptr failure) { return AsyncValue(std::move(failure)); }

    bool isLoading() const { return std::holds_alternative<std::monostate>(state_); }
    bool hasValue() const { return std::holds_alternative<T>(state_); }
    bool hasError() const { return std::holds_alternative<std::exception_ptr>(state_); }

    // The value; rethrows the failure, or a StateError while loading.
    const T &value() const
    {
        if (const T *v = std::get_if<T>(&state_))
            return *v;
        if (hasError())
            std::rethrow_exception(std::get<std::exception_ptr>(state_));
        throw StateError("The value is still loading");
    }

    std::exception_ptr error() const { return hasError() ? std::get<std::exception_ptr>(state_) : nullptr; }

    // The failure's text form ("Name: message" for the app's own errors).
    QString errorText() const
    {
        if (!hasError())
            return QString();
        try {
            std::rethrow_exception(std::get<std::exception_ptr>(state_));
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
            return QStringLiteral("Unknown error");
        }
    }

private:
    AsyncValue() = default;
    explicit AsyncValue(T value) : state_(std::move(value)) {}
    explicit AsyncValue(std::exception_ptr failure) : state_(std::move(failure)) {}

    std::variant<std::monostate, T, std::exception_ptr> state_;
};

// Loads a value with a coroutine and tells its listeners as the state moves between loading,
// data and error. invalidate() loads again; the answer of a load that has been superseded, or
// that ends after the notifier is gone, is dropped.
template<typename T>
class AsyncNotifier : public ChangeNotifier {
public:
    using Loader = std::function<QCoro::Task<T>()>;

    explicit AsyncNotifier(Loader load, QObject *parent = nullptr) : ChangeNotifier(parent), load_(std::move(load))
    {
        start();
    }

    const AsyncValue<T> &state() const { return state_; }

    void invalidate()
    {
        state_ = AsyncValue<T>::loading();
        notifyListeners();
        start();
    }

private:
    void start() { detach(run(++generation_), "AsyncNotifier load"); }

    QCoro::Task<void> run(quint64 generation)
    {
        QPointer<ChangeNotifier> alive(this);
        // The copy keeps the loader's captures alive for the whole load, even if the notifier goes.
        Loader load = load_;
        AsyncValue<T> outcome = AsyncValue<T>::loading();
        try {
            outcome = AsyncValue<T>::data(co_await load());
        } catch (...) {
            outcome = AsyncValue<T>::error(std::current_exception());
        }
        if (!alive || generation != generation_)
            co_return;
        state_ = std::move(outcome);
        notifyListeners();
    }

    Loader load_;
    AsyncValue<T> state_ = AsyncValue<T>::loading();
    quint64 generation_ = 0;
};

} // namespace kuvra
