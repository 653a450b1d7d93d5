#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QStackedLayout;

namespace kuvra {

class QrView;
class StyledText;

// Prepares the owner's keys for a company whose Head runs on its own server and shows them as
// an owner-keys code, to be scanned or copied by the device that sets up the server. The keys
// are asked for once, when the page is first shown; the controller keeps the same ones until an
// owner enrolment uses them. Its title is the window title, for the page stack it is pushed on.
class OwnerKeysPage final : public QWidget {
    Q_OBJECT
public:
    explicit OwnerKeysPage(QWidget *parent = nullptr);

    enum class State { preparing, ready, failed };
    State state() const { return state_; }
    // The owner-keys code once ready.
    const std::optional<QString> &code() const { return code_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> prepare();
    void copy();
    void back();

    bool started_ = false;
    State state_ = State::preparing;
    std::optional<QString> code_;
    QStackedLayout *keys_;
    StyledText *failure_;
    QrView *qr_;
};

} // namespace kuvra
