#pragma once

#include "catalog/domain/admin_records.h"

#include "head_link/shell_link.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>

namespace kuvra {

// A list loaded from the Head, loaded again on every change notice: idle until listen(), which
// follows the notices and starts the first load at once (so nothing is sent before). Each
// notice starts one more load; loads are not queued, and only the outcome of the latest load to
// start is delivered, so a list that a later load has overtaken never shows after it. A failed
// load is delivered through failed() and the stream goes on; it never ends by itself. Deleting
// it stops following the notices, and outcomes still on their way are dropped.
class CatalogWatch : public QObject {
    Q_OBJECT
public:
    using Subscribe = std::function<TopicChanges()>;

    ~CatalogWatch() override;

    // Only once: a second listen() is StateError "The stream already has a listener".
    void listen();

signals:
    void failed(std::exception_ptr error);

protected:
    using Value = std::shared_ptr<const void>;
    using Load = std::function<QCoro::Task<Value>()>;

    CatalogWatch(Load load, Subscribe changes);
    virtual void deliver(const Value &value) = 0;

    template<typename T>
    static Load erased(std::function<QCoro::Task<T>()> load)
    {
        return [load = std::move(load)]() -> QCoro::Task<Value> {
            auto loading = load();
            T value = co_await loading;
            co_return std::make_shared<const T>(std::move(value));
        };
    }

private:
    static QCoro::Task<void> follow(QPointer<CatalogWatch> watch, std::shared_ptr<TopicChanges> changes);
    void startLoad();
    QCoro::Task<void> run(quint64 generation);

    Load load_;
    Subscribe subscribe_;
    std::shared_ptr<TopicChanges> changes_;
    quint64 started_ = 0;
    bool listening_ = false;
};

class ProductWatch final : public CatalogWatch {
    Q_OBJECT
public:
    ProductWatch(std::function<QCoro::Task<QList<AdminProduct>>()> load, Subscribe changes);

signals:
    void products(const QList<kuvra::AdminProduct> &products);

protected:
    void deliver(const Value &value) override;
};

class CashierWatch final : public CatalogWatch {
    Q_OBJECT
public:
    CashierWatch(std::function<QCoro::Task<QList<AdminCashier>>()> load, Subscribe changes);

signals:
    void cashiers(const QList<kuvra::AdminCashier> &cashiers);

protected:
    void deliver(const Value &value) override;
};

} // namespace kuvra
