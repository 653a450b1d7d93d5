#pragma once

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace kuvra {

class ShellLink;

namespace phone {

// Who viewed reports or exported data, and from which device; read once per opening.
class AccessLog final : public QWidget {
    Q_OBJECT
public:
    explicit AccessLog(std::shared_ptr<ShellLink> link, QWidget *parent = nullptr);

    // Who an entry names: its "name", else the head's own screen when its person is its
    // device (two absent values count as the same), else its person.
    static QString who(const nlohmann::json &entry);

private:
    QCoro::Task<void> entries();

    std::shared_ptr<ShellLink> link_;
    QVBoxLayout *body_;
};

} // namespace phone
} // namespace kuvra
