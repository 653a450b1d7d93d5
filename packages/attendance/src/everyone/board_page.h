#pragma once

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

namespace kuvra {

class AttendanceBackend;

// Today's board as the page shows it: the Head's entries of those who punched today, in its
// order, and the active members of staff (owners aside) who have not, in the people list's order.
struct Board {
    std::vector<nlohmann::json> here;
    std::vector<std::pair<QString, QString>> absent;
};

// Who is at work now, who has clocked out and who has not clocked in today. The Head decides the
// day and who is in; the page only joins its board with the people list. Reads the attendance
// backend of its scope and reloads on every "attendance" notice.
class BoardPage final : public QWidget {
    Q_OBJECT
public:
    explicit BoardPage(QWidget *parent = nullptr);

    // TypeError when an answer is not of the shape the page reads.
    static QCoro::Task<Board> read(std::shared_ptr<AttendanceBackend> backend);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool placed_ = false;
};

} // namespace kuvra
