#pragma once

#include "catalog/domain/admin_records.h"
#include "catalog/domain/sales_report.h"
#include "sync/clock.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QListView;
class QStackedWidget;
class QVBoxLayout;

namespace kuvra {

class AppButton;
class AppIconButton;
class BranchPicker;
class CatalogRepository;
class ProviderContainer;
class RowListModel;
class StyledText;
class TopicChanges;

// One branch's sales of one day, with a day switcher. Loads again on every "pos" notice and when
// given another branch (the day is kept). Only the latest request's outcome is shown; what was
// shown stays until it arrives.
//
// Today is the local date on the clock, followed as it changes: past midnight the day shown
// stays, and the next-day and "Today" buttons offer the new day.
class SalesReportView final : public QWidget {
    Q_OBJECT
public:
    // The clock must outlive the view.
    SalesReportView(std::shared_ptr<CatalogRepository> repository, AdminBranch branch,
                    Clock &clock = Clock::system(), QWidget *parent = nullptr);
    ~SalesReportView() override;

    void setBranch(AdminBranch branch);
    QDate day() const { return day_; }
    void showDay(QDate day);

    QListView *bestSellers() const { return bestSellers_; }
    QListView *transactions() const { return transactions_; }

private:
    void load();
    QCoro::Task<void> request(quint64 generation, QString branchId, QDate day);
    static QCoro::Task<void> follow(QPointer<SalesReportView> view, std::shared_ptr<TopicChanges> changes);
    QDate today() const;
    // Lays the switcher out again at the next local midnight, and at least once an hour in case
    // the clock or the time zone has moved meanwhile.
    void followTheDate();
    void showSwitcher();
    void showReport(const SalesReport &report);
    void showFailure(const QString &text);

    std::shared_ptr<CatalogRepository> repository_;
    AdminBranch branch_;
    Clock &clock_;
    std::unique_ptr<ScheduledTimer> dateTimer_;
    QDate day_;
    quint64 generation_ = 0;
    bool shownSomething_ = false;
    std::shared_ptr<TopicChanges> changes_;

    AppIconButton *previous_;
    AppIconButton *next_;
    AppButton *todayButton_;
    StyledText *dayText_;
    QStackedWidget *stack_;
    StyledText *failure_;
    StyledText *total_;
    StyledText *count_;
    StyledText *methods_;
    QWidget *salesPart_;
    StyledText *noSales_;
    RowListModel *bestModel_;
    RowListModel *salesModel_;
    QListView *bestSellers_;
    QListView *transactions_;
};

// The sales section's page: the branch picker (its own choice, apart from the catalog page's) over
// the report of the chosen branch.
class SalesPage final : public QWidget {
    Q_OBJECT
public:
    SalesPage(ProviderContainer &scope, Clock &clock = Clock::system(), QWidget *parent = nullptr);

    SalesReportView *report() const { return report_; }

private:
    void showBranch();

    std::shared_ptr<CatalogRepository> repository_;
    std::optional<QString> branchId_;
    QWidget *pickerSlot_ = nullptr;
    BranchPicker *picker_ = nullptr;
    SalesReportView *report_ = nullptr;
};

} // namespace kuvra
