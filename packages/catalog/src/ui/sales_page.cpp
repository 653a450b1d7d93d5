/*
 * Shows one branch's sales for one day and keeps them current while the widget lives. The
 * constructor builds the day switcher and a three-page stack, then starts a notice loop, a date
 * timer and the first load. A notice, another branch and a newly chosen day all end in load(),
 * which gives each request a number. The coroutine behind it waits for the repository and drops
 * its outcome if a later request has started. The page around the report chooses the branch and
 * hands it down through setBranch().
 */
#include "sales_page.h"

#include "branch_picker.h"
#include "catalog_strings.h"
#include "ui/organisms/model_row_list.h"

#include "catalog/ports/catalog_repository.h"
#include "core/i18n/language.h"
#include "core/providers/provider_container.h"
#include "core/routing/page_stack.h"
#include "pos/domain/money.h"
#include "pos/presentation/widgets/pos_spinner.h"
#include "sync/detach.h"
#include "theme/material/app_theme.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/app_icon_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/organisms/app_card.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QListView>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kuvra {
namespace {

constexpr char16_t kChevronLeft = 0xE5CB;
constexpr char16_t kChevronRight = 0xE5CC;
constexpr int kBestSellers = 5;

// The values are page indexes of stack_, so their order must match the order of the addWidget
// calls in the constructor: spinner, failure text, report.
enum Page { loadingPage, failurePage, reportPage };

// Dates follow the language chosen in the app, not the locale of the system; anything but English
// gets the Indonesian form.
QLocale screenLocale()
{
    return appLanguage() == Language::english ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                                              : QLocale(QLocale::Indonesian, QLocale::Indonesia);
}

StyledText *text(const QString &name, StyledText::StyleOf style, QWidget *parent)
{
    auto *made = new StyledText(QString(), std::move(style), parent);
    made->setObjectName(name);
    return made;
}

StyledText::StyleOf body()
{
    return [](const AppTheme &theme) { return theme.textTheme.bodyMedium.withColor(theme.scheme.onSurfaceVariant); };
}

StyledText::StyleOf heading()
{
    return [](const AppTheme &theme) { return theme.textTheme.titleMedium.withColor(theme.scheme.onSurface); };
}

// Rethrows the error only to sort it by type. The pointer must not be null, which holds for the
// one caller: it passes current_exception() from inside a catch block.
QString failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// A list as tall as its rows: the page scrolls, not the list.
class FullList final : public QListView {
public:
    using QListView::QListView;
    // Counts on every row being RowDelegate::kHeight tall: 5 rows ask for 5 * kHeight + 2. Before
    // a model is set the count is 0, so the hint is still valid.
    QSize sizeHint() const override
    {
        const int rows = model() ? model()->rowCount() : 0;
        return QSize(QListView::sizeHint().width(), rows * RowDelegate::kHeight + 2);
    }
};

QListView *fullList(QWidget *parent, RowListModel *model, const QString &name)
{
    auto *view = new FullList(parent);
    // The rows are only read: nothing opens from them.
    setUpRowList(view, model, RowActions::none);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setObjectName(name);
    // The height hint depends on the row count, and a layout keeps the hint it was given until
    // told otherwise. Without this the list would keep the height of its earlier rows after a
    // reset.
    QObject::connect(model, &QAbstractItemModel::modelReset, view, [view] { view->updateGeometry(); });
    return view;
}

} // namespace

// day_ is initialised by today(), which reads clock_. Members are initialised in the order the
// class declares them, so clock_ must stay declared before day_.
SalesReportView::SalesReportView(std::shared_ptr<CatalogRepository> repository, AdminBranch branch, Clock &clock,
                                 QWidget *parent)
    : QWidget(parent), repository_(std::move(repository)), branch_(std::move(branch)), clock_(clock), day_(today())
{
    const auto &t = catalogStrings().current().reports;
    setObjectName(QStringLiteral("sales-report"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);

    auto *switcher = new QHBoxLayout;
    previous_ = new AppIconButton(kChevronLeft, [this] { showDay(day_.addDays(-1)); }, AppIconButtonVariant::ghost,
                                  t.previousDay, this);
    previous_->setObjectName(QStringLiteral("sales-previous"));
    switcher->addWidget(previous_);
    dayText_ = text(QStringLiteral("sales-day"), [](const AppTheme &theme) {
        return theme.textTheme.titleMedium.withColor(theme.scheme.onSurface);
    }, this);
    dayText_->setAlignment(Qt::AlignCenter);
    switcher->addWidget(dayText_, 1);
    // Made without an action, like the "Today" button below: showSwitcher() decides whether they
    // have one, and the constructor calls it before the first load. The previous-day button keeps
    // its action for good, as there is no earliest day.
    next_ = new AppIconButton(kChevronRight, {}, AppIconButtonVariant::ghost, t.nextDay, this);
    next_->setObjectName(QStringLiteral("sales-next"));
    switcher->addWidget(next_);
    todayButton_ = new AppButton(t.today, {}, AppButtonVariant::secondary, AppButtonSize::small, this);
    todayButton_->setObjectName(QStringLiteral("sales-today"));
    switcher->addWidget(todayButton_);
    layout->addLayout(switcher);

    stack_ = new QStackedWidget(this);
    auto *loading = new QWidget(stack_);
    auto *loadingLayout = new QVBoxLayout(loading);
    auto *spinner = new PosSpinner(32, loading);
    spinner->setObjectName(QStringLiteral("sales-progress"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter | Qt::AlignTop);
    stack_->addWidget(loading);
    failure_ = text(QStringLiteral("sales-failure"), body(), stack_);
    stack_->addWidget(failure_);

    auto *report = new QWidget(stack_);
    auto *reportLayout = new QVBoxLayout(report);
    reportLayout->setContentsMargins(0, 0, 0, 0);
    reportLayout->setSpacing(10);
    auto *cardBody = new QWidget;
    auto *cardLayout = new QVBoxLayout(cardBody);
    cardLayout->setSpacing(6);
    auto *label = text(QStringLiteral("sales-label"), body(), cardBody);
    label->setText(t.sales);
    cardLayout->addWidget(label);
    total_ = text(QStringLiteral("sales-total"), [](const AppTheme &theme) {
        return theme.textTheme.headlineMedium.withColor(theme.scheme.onSurface);
    }, cardBody);
    cardLayout->addWidget(total_);
    count_ = text(QStringLiteral("sales-count"), body(), cardBody);
    cardLayout->addWidget(count_);
    methods_ = text(QStringLiteral("sales-methods"), body(), cardBody);
    cardLayout->addWidget(methods_);
    reportLayout->addWidget(new AppCard(cardBody, {}, {}, 16, report));

    noSales_ = text(QStringLiteral("sales-none"), body(), report);
    noSales_->setAlignment(Qt::AlignCenter);
    noSales_->setText(t.noSales);
    reportLayout->addWidget(noSales_);

    salesPart_ = new QWidget(report);
    auto *salesLayout = new QVBoxLayout(salesPart_);
    salesLayout->setContentsMargins(0, 0, 0, 0);
    auto *best = text(QStringLiteral("sales-best-heading"), heading(), salesPart_);
    best->setText(t.bestSellers);
    salesLayout->addWidget(best);
    bestModel_ = new RowListModel(this);
    bestSellers_ = fullList(salesPart_, bestModel_, QStringLiteral("sales-best"));
    salesLayout->addWidget(bestSellers_);
    auto *transactions = text(QStringLiteral("sales-transactions-heading"), heading(), salesPart_);
    transactions->setText(t.transactions);
    salesLayout->addWidget(transactions);
    salesModel_ = new RowListModel(this);
    transactions_ = fullList(salesPart_, salesModel_, QStringLiteral("sales-list"));
    salesLayout->addWidget(transactions_);
    reportLayout->addWidget(salesPart_);
    reportLayout->addStretch(1);
    stack_->addWidget(report);
    layout->addWidget(stack_, 1);

    // Opened before the first load, so a notice that comes while that load is running can still
    // start another one. The loop shares ownership of the stream and outlasts this constructor as
    // a detached task.
    changes_ = std::make_shared<TopicChanges>(repository_->changes());
    detach(follow(this, changes_), "Sales report notices");
    showSwitcher();
    followTheDate();
    load();
}

// Stops the stream that follow() waits on. The loop holds its own reference, so the stream object
// stays alive until the loop has returned, even though the view's reference goes now.
SalesReportView::~SalesReportView()
{
    if (changes_)
        changes_->stop();
}

// Static, with a guarded pointer instead of this, because the loop may resume after the view is
// destroyed. The view is therefore checked after every wait and before it is used. An empty notice
// ends the loop, and what a notice contains is not looked at: each one simply loads again.
QCoro::Task<void> SalesReportView::follow(QPointer<SalesReportView> view, std::shared_ptr<TopicChanges> changes)
{
    while (true) {
        auto next = changes->next();
        const auto notice = co_await next;
        if (!notice || !view)
            co_return;
        view->load();
    }
}

// Only the id decides whether to load. A branch with the same id but other details replaces the
// stored one and leaves the report as it is.
void SalesReportView::setBranch(AdminBranch branch)
{
    const bool other = branch.id != branch_.id;
    branch_ = std::move(branch);
    if (other)
        load();
}

// Takes the day as given and loads even if it is the one already shown. The limit at today lies in
// the switcher's buttons, not here.
void SalesReportView::showDay(QDate day)
{
    day_ = day;
    showSwitcher();
    load();
}

// The clock counts milliseconds since the epoch, so the date depends on the local time zone: at
// UTC+7, 17:30 UTC on 1 March is already 00:30 on 2 March.
QDate SalesReportView::today() const
{
    return QDateTime::fromMSecsSinceEpoch(clock_.nowMs()).toLocalTime().date();
}

void SalesReportView::followTheDate()
{
    constexpr std::int64_t hourMs = 60 * 60 * 1000;
    const std::int64_t untilMidnight = today().addDays(1).startOfDay().toMSecsSinceEpoch() - clock_.nowMs();
    // At 23:30 the 1,800,000 ms left are used as they are; at 15:00 the nine hours left are cut to
    // 3,600,000 ms. The lower bound of 1 covers a midnight that passes between the two clock
    // readings above, which would make the difference zero or negative.
    const std::int64_t delay = std::clamp<std::int64_t>(untilMidnight, 1, hourMs);
    // The callback arms the next timer itself, which keeps the chain going. It refreshes the
    // switcher but does not load, since the day shown has not changed.
    dateTimer_ = clock_.schedule(std::chrono::milliseconds(delay), [this] {
        showSwitcher();
        followTheDate();
    });
}

// A null action is how a button is switched off here. With today at 5 March, showing 4 March gives
// both buttons an action and showing 5 March gives neither. If the clock has moved back and the
// day shown is now ahead of today, only "Today" has one, because its test is for inequality.
void SalesReportView::showSwitcher()
{
    const QDate current = today();
    dayText_->setText(screenLocale().toString(day_, QLocale::LongFormat));
    next_->setOnTap(day_ < current ? std::function<void()>([this] { showDay(day_.addDays(1)); }) : nullptr);
    todayButton_->setOnPressed(day_ != current ? std::function<void()>([this] { showDay(today()); }) : nullptr);
}

void SalesReportView::load()
{
    // The spinner is for the time before the first outcome only. After that the old report or
    // failure text stays in view during a load, so a notice does not make the page flicker.
    if (!shownSomething_)
        stack_->setCurrentIndex(loadingPage);
    // The new number makes every request still running out of date. Branch id and day are passed
    // by value, so a later change to the members cannot alter a request on its way.
    detach(request(++generation_, branch_.id, day_), "Sales report");
}

QCoro::Task<void> SalesReportView::request(quint64 generation, QString branchId, QDate day)
{
    // Both locals are taken before the wait: the pointer tells afterwards whether the view still
    // exists, and the repository reference keeps the repository alive if the view goes meanwhile.
    QPointer<SalesReportView> self(this);
    auto repository = repository_;
    std::optional<SalesReport> report;
    QString failure;
    try {
        report = co_await repository->salesReport(std::move(branchId), day);
    } catch (...) {
        // Kept for later instead of shown at once, so that a late failure passes the same check as
        // a late report.
        failure = failureText(std::current_exception());
    }
    // self must be tested first, as generation_ is a member of the view. Example: request 1 asks
    // for Monday, the user moves to Tuesday and request 2 starts; if Monday's answer comes last, 1
    // differs from 2 and it is dropped.
    if (!self || generation != generation_)
        co_return;
    if (report)
        showReport(*report);
    else
        showFailure(failure);
}

void SalesReportView::showFailure(const QString &text)
{
    // A failure counts as an outcome too: the next load leaves this message up instead of going
    // back to the spinner.
    shownSomething_ = true;
    failure_->setText(text);
    stack_->setCurrentIndex(failurePage);
}

void SalesReportView::showReport(const SalesReport &report)
{
    const auto &t = catalogStrings().current().reports;
    shownSomething_ = true;
    total_->setText(rupiah(report.total));
    count_->setText(t.transactionCount.arg(report.saleCount));
    // A method missing from the map reads as 0, so cash, card and QRIS are listed on every report,
    // in this fixed order.
    const auto method = [&report](const char *key) { return rupiah(report.byMethod.value(QString::fromLatin1(key), 0)); };
    methods_->setText(QStringList{QString(t.cash) + ' ' + method("cash"), QString(t.card) + ' ' + method("card"),
                                  QString(t.qris) + ' ' + method("qris")}
                          .join(QStringLiteral("   ")));
    const bool empty = report.sales.isEmpty();
    noSales_->setVisible(empty);
    salesPart_->setVisible(!empty);
    QList<ModelRow> best;
    QList<ModelRow> sales;
    if (!empty) {
        // Takes the first five in the order the report gives them, without sorting; with fewer
        // than five, mid() returns what there is.
        for (const TopProduct &top : report.topProducts.mid(0, kBestSellers))
            best.append(ModelRow{top.name, QString(), t.sold.arg(top.qty)});
        const QString separator = t.separator;
        sales.reserve(report.sales.size());
        for (const SaleSummary &sale : report.sales)
            sales.append(ModelRow{sale.number,
                                 sale.at.time().toString(QStringLiteral("HH:mm")) + separator + sale.cashierName
                                     + separator + sale.method,
                                 rupiah(sale.total)});
    }
    // Also done for a day without sales, when both lists are empty, so no rows of the previous
    // report remain in the hidden part.
    bestModel_->setRows(std::move(best));
    salesModel_->setRows(std::move(sales));
    stack_->setCurrentIndex(reportPage);
}

SalesPage::SalesPage(ProviderContainer &scope, Clock &clock, QWidget *parent)
    : QWidget(parent), repository_(scope.read(catalogRepositoryProvider))
{
    setObjectName(QStringLiteral("sales-page"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QWidget(this);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 10, 16, 10);
    auto *title = new StyledText(catalogStrings().current().sales.title, [](const AppTheme &theme) {
        return theme.textTheme.titleLarge.withColor(theme.scheme.onSurface);
    }, bar);
    title->setObjectName(QStringLiteral("sales-title"));
    title->setSingleLine(true);
    markPageTitle(title);
    barLayout->addWidget(title, 1, Qt::AlignVCenter);
    pickerSlot_ = new QWidget(bar);
    auto *slotLayout = new QHBoxLayout(pickerSlot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addWidget(pickerSlot_);
    layout->addWidget(bar);

    // Nothing has been chosen yet, so branchId_ is empty here. Without a branch the constructor
    // returns early: report_ and picker_ stay null, and report() gives callers null.
    const std::optional<AdminBranch> branch = pickBranch(repository_->branches(), branchId_);
    if (!branch) {
        auto *none = new StyledText(catalogStrings().current().noBranches, [](const AppTheme &theme) {
            return theme.textTheme.bodyLarge.withColor(theme.scheme.onSurfaceVariant);
        }, this);
        none->setObjectName(QStringLiteral("no-branches"));
        none->setAlignment(Qt::AlignCenter);
        layout->addWidget(none, 1);
        return;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent because the scroll area takes ownership in setWidget(). Its
    // constructor already loads this branch, and the setBranch() call that follows from
    // showBranch() loads nothing more while the id is the same.
    report_ = new SalesReportView(repository_, *branch, clock);
    scroll->setWidget(report_);
    layout->addWidget(scroll, 1);
    showBranch();
}

// Needs at least one branch, as the result of pickBranch() is dereferenced unchecked. The
// constructor gets here only after finding one; later calls come from the picker.
void SalesPage::showBranch()
{
    const AdminBranch branch = *pickBranch(repository_->branches(), branchId_);
    // This can run inside the old picker's own callback. Deleting it at once would destroy the
    // caller while it is still running, so the deletion waits for the event loop.
    if (picker_)
        picker_->deleteLater();
    picker_ = new BranchPicker(repository_->branches(), branch,
                               [this](const QString &id) {
                                   // Stored before showBranch() runs, which reads branchId_ to
                                   // find the branch and builds a new picker around it.
                                   branchId_ = id;
                                   showBranch();
                               },
                               pickerSlot_);
    picker_->setObjectName(QStringLiteral("branch-picker"));
    pickerSlot_->layout()->addWidget(picker_);
    report_->setBranch(branch);
}

} // namespace kuvra
