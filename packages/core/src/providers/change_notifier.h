#pragma once

#include <QObject>

namespace kuvra {

// Observable state: screens connect to changed() and rebuild from what they read.
class ChangeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void notifyListeners() { emit changed(); }

signals:
    void changed();
};

// One value; changed() fires when a different value is set.
template<typename T>
class ValueNotifier : public ChangeNotifier {
public:
    explicit ValueNotifier(T value, QObject *parent = nullptr) : ChangeNotifier(parent), value_(std::move(value)) {}

    const T &value() const { return value_; }

    void setValue(T value)
    {
        if (value == value_)
            return;
        value_ = std::move(value);
        notifyListeners();
    }

private:
    T value_;
};

} // namespace kuvra
