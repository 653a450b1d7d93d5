#pragma once

#include "attendance/records/punch.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace kuvra {

class AttendanceBackend;
class Clock;

// One punch of everyone's list, with the person's name when the Head knows it.
struct NamedPunch {
    Punch punch;
    std::optional<QString> name;
};

// A manager's view of everyone's punches of the last seven days, those the Head flagged first.
// Its bar leads to the day's board and, under "More", to the manager's other attendance pages.
// Reads the attendance backend, the position source and the attendance clock of its scope.
class AttendancePage final : public QWidget {
    Q_OBJECT
public:
    explicit AttendancePage(QWidget *parent = nullptr);

    // Pushes page above this one, in a scope that hands it this page's backend and position
    // source.
    void open(QWidget *page);

    QMenu *moreMenu() const { return more_; }

    // Punches since seven days before now, read from the Head.
    static QCoro::Task<std::vector<NamedPunch>> read(std::shared_ptr<AttendanceBackend> backend,
                                                     std::shared_ptr<Clock> clock);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *build(const std::shared_ptr<const std::vector<NamedPunch>> &punches);

    QMenu *more_;
    bool placed_ = false;
};

} // namespace kuvra
