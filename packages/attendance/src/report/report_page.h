#pragma once

#include "attendance/ports/attendance_backend.h"
#include "attendance/records/moment.h"

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kuvra {

template<typename T>
class Watched;

// One person's day in the report.
struct ReportRow {
    QString day;
    QString name;
    std::int64_t minutes = 0;
    // Punches of the day that need checking.
    std::int64_t flagged = 0;
};

// An export someone made: who (their name, or their id without one), the period and when.
struct ExportDone {
    QString who;
    QString from;
    QString to;
    Moment at;
};

// An ask for an export that waits for, or had, the owner's decision.
struct ExportAsk {
    nlohmann::json id;
    QString from;
    QString to;
    QString status;
    // Until when an approved ask can be downloaded.
    std::optional<Moment> until;
};

struct ReportValue {
    std::vector<ReportRow> rows;
    std::vector<ExportDone> exports;
    std::vector<ExportAsk> asks;
};

// The time worked as the report shows it: whole hours and the minutes left over (0 to 59).
QString workedText(std::int64_t minutes);

// The attendance of a period, person by person and day by day, the asks for CSV exports and the
// exports done. The period starts as this month up to now; "Period" picks another, which loads
// at once. The export button asks the Head for the period's CSV, which may first need the
// owner's approval; the CSV is only shown for copying, never written to a file or a log. Reads
// its backend from attendanceBackendProvider.
class ReportPage final : public QWidget {
    Q_OBJECT
public:
    explicit ReportPage(QWidget *parent = nullptr);

    std::shared_ptr<AttendanceBackend> backend() const;
    // {"from", "to"}: the period's first and last local days.
    nlohmann::json period();

    QCoro::Task<void> pickPeriod();
    QCoro::Task<void> exportCsv();
    QCoro::Task<void> download(nlohmann::json ask);

private:
    QCoro::Task<ReportValue> read();
    QWidget *build(const std::shared_ptr<const ReportValue> &value);
    // What the Head answered to an export or a download: its CSV in a dialog, or why it cannot
    // be read in a snack bar.
    void showCsv(const nlohmann::json &answer);
    // The command's answer once the Head took it; nothing after a refusal, which is shown.
    QCoro::Task<std::optional<nlohmann::json>> send(QString name, nlohmann::json arguments);

    // The period, set at its first use: local start and end.
    std::optional<std::pair<QDateTime, QDateTime>> range_;
    // Shared: the list's rows read the value while they come into view.
    Watched<std::shared_ptr<const ReportValue>> *watched_ = nullptr;
};

// Pushes the report page over context's page, in a scope that supplies backend.
void openReport(QWidget *context, std::shared_ptr<AttendanceBackend> backend);

} // namespace kuvra
