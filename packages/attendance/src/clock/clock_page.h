#pragma once

#include "attendance/records/punch.h"
#include "attendance/records/punch_draft.h"
#include "attendance/records/work_rules.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kuvra {

class AppButton;
class PunchOutbox;
struct PunchRefusal;
template<typename T>
class Watched;

// What the clock page shows: whether the user is at work, the policy for the next clock action,
// the Head's punches in its order and the drafts still waiting, oldest first.
struct ClockValue {
    bool clockedIn = false;
    AttendancePolicy policy;
    std::vector<Punch> punches;
    std::vector<PunchDraft> waiting;
};

// The attendance section's page: the user's status, one button to clock in or out, and the
// user's punches, those still waiting on this device first. It reads the attendance backend,
// the attendance store and the position source of its provider scope. A clock action stores
// the punch on this device before anything goes to the Head, so the page never waits on the
// Head to keep a punch; waiting punches are handed over at every load and after every action.
// F5 loads again.
class ClockPage final : public QWidget {
    Q_OBJECT
public:
    explicit ClockPage(QWidget *parent = nullptr);
    ~ClockPage() override;

    bool busy() const { return busy_; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<std::optional<ClockValue>> read();
    // True when the punch was stored and handed on as far as the Head allowed.
    QCoro::Task<bool> clock(QString kind, AttendancePolicy policy);
    QCoro::Task<void> flush();
    QCoro::Task<bool> consented();
    QCoro::Task<void> clockThenReload(QString kind, AttendancePolicy policy, std::function<void()> reload);

    // "Everyone" and "Work locations", for a manager.
    void addManagerButtons();
    QWidget *build(const ClockValue &value, std::function<void()> reload);
    void setBusy(bool busy);
    std::shared_ptr<PunchOutbox> outbox();

    Watched<ClockValue> *watched_ = nullptr;
    std::shared_ptr<PunchOutbox> outbox_;
    bool busy_ = false;
    QPointer<AppButton> clockButton_;
    std::function<void()> clockAction_;
};

} // namespace kuvra
