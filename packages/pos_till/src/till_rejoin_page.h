#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

namespace kuvra {

class AppButton;
class StyledText;
class TillSync;

// Shown while the company moves to a new key: how much of this till has not reached the Head,
// a Sync button, and the way out of the old company once everything is sent.
class TillRejoinPage final : public QWidget {
    Q_OBJECT
public:
    // Completes when the till has left the company and start-up has run again.
    using LeaveAction = std::function<QCoro::Task<void>()>;

    // sync must outlive the page.
    TillRejoinPage(TillSync &sync, LeaveAction leave, QWidget *parent = nullptr);

    std::optional<std::int64_t> unsent() const { return unsent_; }
    bool busy() const { return busy_; }

    // What the buttons run.
    QCoro::Task<void> syncNow();
    QCoro::Task<void> leave();

private:
    void refresh();

    TillSync *sync_;
    LeaveAction leave_;
    std::optional<std::int64_t> unsent_;
    bool busy_ = false;

    StyledText *status_;
    AppButton *syncButton_;
    AppButton *leaveButton_;
};

} // namespace kuvra
