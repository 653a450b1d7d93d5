#pragma once

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace kuvra {

class AppButton;
class ShellLink;
class StyledText;
template<typename T> class AppSelect;

namespace phone {

class TopicWatch;

// A one-time sign-in code for the back office, as the Head hands it out.
struct Code {
    QString code;
    QDateTime expires; // local time

    // TypeError unless "code" and "expires" are texts; FormatError for an expiry that is not
    // ISO-8601.
    static Code fromJson(const nlohmann::json &json);
    // The first four characters, "-", then the rest; a code shorter than four shows whole.
    QString shown() const;
};

// One code in large, copyable type with the time it is valid until. handOver words the line for
// a code that is handed to someone else.
class CodeCard final : public QWidget {
    Q_OBJECT
public:
    CodeCard(const Code &code, bool handOver, QWidget *parent = nullptr);
};

// A person who may be invited.
struct Invitee {
    QString id;
    QString name;
    bool operator==(const Invitee &) const = default;
};

} // namespace phone

// A sign-in code for the back office for the person holding this phone. Every opening asks the
// Head for a new code; "New code" asks again once the last ask has finished.
class BrowserCodePage final : public QWidget {
    Q_OBJECT
public:
    explicit BrowserCodePage(std::shared_ptr<ShellLink> link, QWidget *parent = nullptr);

private:
    void offer();
    QCoro::Task<void> runOffer(std::uint64_t offer);

    std::shared_ptr<ShellLink> link_;
    QVBoxLayout *slot_;
    AppButton *newCode_;
    std::uint64_t offers_ = 0;
};

// A sign-in code for a colleague without a phone: an owner or admin picks the person, the owner
// approves on their phone, and the code appears here once. Refreshes on "approval" and
// "notices" changes, on every reconnection and after every invite; at most one refresh runs and
// at most one more waits.
class BrowserInvitePage final : public QWidget {
    Q_OBJECT
public:
    explicit BrowserInvitePage(std::shared_ptr<ShellLink> link, QWidget *parent = nullptr);
    ~BrowserInvitePage() override;

private:
    struct Invite {
        QString id;
        QString name;
        QString status;
    };

    QCoro::Task<void> readPeople();
    QCoro::Task<void> refresh();
    QCoro::Task<void> refreshOnce();
    QCoro::Task<void> ask(QString person);
    QCoro::Task<void> followConnection();
    void showPeople(const QList<phone::Invitee> &people);
    void rebuild();

    std::shared_ptr<ShellLink> link_;
    QList<Invite> asks_;
    std::vector<std::pair<phone::Code, QString>> codes_;
    std::optional<QString> error_;
    bool busy_ = false;
    bool running_ = false;
    bool again_ = false;
    QVBoxLayout *peopleSlot_;
    AppSelect<phone::Invitee> *person_ = nullptr;
    StyledText *errorLabel_;
    QVBoxLayout *codesColumn_;
    QVBoxLayout *asksColumn_;
    std::vector<std::unique_ptr<phone::TopicWatch>> watches_;
    std::function<void()> stopConnection_;
};

} // namespace kuvra
