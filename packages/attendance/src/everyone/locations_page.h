#pragma once

#include "attendance/records/work_rules.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;

namespace kuvra {

class AppButton;
class AppField;
class AttendanceBackend;
class AppSelectBase;

// Branch names by id, in the order the form offers them.
using BranchNames = std::vector<std::pair<QString, QString>>;

// What the locations page shows: the branches, the work locations in the Head's order and the
// company's attendance policy.
struct Places {
    BranchNames branches;
    std::vector<WorkLocation> locations;
    AttendancePolicy policy;
};

// Where a manager keeps the company's work locations and its attendance policy. Nothing is kept
// here: every read asks the Head, every change is a signed command, and the page shows a change
// once the Head's notice reloads it. Reads the attendance backend and the position source of its
// scope; the forms it opens see the same.
class LocationsPage final : public QWidget {
    Q_OBJECT
public:
    explicit LocationsPage(QWidget *parent = nullptr);

    // TypeError when the answer lacks "locations", "branches" or "policy" of the right kind.
    static QCoro::Task<Places> readPlaces(std::shared_ptr<AttendanceBackend> backend);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *build(const Places &places);
    QCoro::Task<void> addLocation();
    QCoro::Task<void> changeHours(AttendancePolicy loaded);
    QCoro::Task<void> savePolicy(AttendancePolicy policy);

    bool placed_ = false;
};

// Adds a work location or edits one. It closes itself once the Head took the change and stays
// open, with everything typed, when it refused.
class LocationForm final : public QDialog {
    Q_OBJECT
public:
    // location: the one to edit, or none for a new one.
    LocationForm(BranchNames branches, std::optional<WorkLocation> location, QWidget *parent = nullptr);

    // A name that is not blank and coordinates that read.
    bool canSave() const;
    // What "Save" sends as "location".
    nlohmann::json location() const;

private:
    void refresh();
    QCoro::Task<void> save();
    QCoro::Task<void> useThisPhone();

    BranchNames branches_;
    std::optional<WorkLocation> location_;
    std::optional<QString> branch_;
    AppField *name_;
    AppField *point_;
    AppField *radius_;
    AppSelectBase *branchSelect_;
    QCheckBox *active_ = nullptr;
    AppButton *save_;
    bool busy_ = false;
};

// Asks for the limit for attendance sent late, in hours. Its answer is the text read as an
// integer, or nothing when cancelled or when the text is not one.
class HoursDialog final : public QDialog {
    Q_OBJECT
public:
    explicit HoursDialog(std::int64_t hours, QWidget *parent = nullptr);

    std::optional<std::int64_t> hours() const;

private:
    AppField *hours_;
};

} // namespace kuvra
