#pragma once

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace kuvra {

class ShellLink;

// The terms line of a person's page: whether the person accepted the Head's current terms, and
// when ("Accepted terms version 3, 5/3/2025", a local date), or that the current version is not
// accepted yet. It asks the Head ("terms.people") once, when it is made, and shows nothing while
// it waits, when the call fails or when the answer is not what it expects.
class PersonTermsLine final : public QWidget {
    Q_OBJECT
public:
    PersonTermsLine(std::shared_ptr<ShellLink> link, QString personId, QWidget *parent = nullptr);

    // The line's text; empty while nothing shows.
    QString text() const { return text_; }

    // The text for an answer of "terms.people"; none when the answer is not a map with a text
    // "version" and a list "people".
    static std::optional<QString> textFor(const nlohmann::json &answer, const QString &personId);

private:
    QCoro::Task<void> load(std::shared_ptr<ShellLink> link);

    QString personId_;
    QString text_;
};

} // namespace kuvra
