#include "attendance_page.h"

#include "attendance/clock/attendance_icons.h"
#include "attendance/clock/punch_tile.h"
#include "attendance/everyone/board_page.h"
#include "attendance/everyone/kiosk_pins_page.h"
#include "attendance/everyone/locations_page.h"
#include "attendance/everyone/manager_page.h"
#include "attendance/ports/attendance_clock.h"
#include "attendance/records/record_fields.h"
#include "attendance/report/report_page.h"
#include "attendance_strings.h"

#include "core/providers/provider_scope.h"
#include "sync/json_read.h"
#include "ui/atoms/app_icon_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/section/section_list.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

namespace kuvra {
namespace {

using Json = nlohmann::json;

constexpr std::int64_t kWeekMs = 604'800'000;

const auto &texts() { return attendanceStrings().current(); }

// One entry of the "More" menu: its label, its name and the page it opens.
struct MoreItem {
    QString label;
    const char *name;
    std::function<QWidget *()> page;
};

} // namespace

AttendancePage::AttendancePage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("attendancePage"));
    const everyone::PageColumn column = everyone::pageColumn(this, texts().title);

    QPointer<AttendancePage> self(this);
    auto *board = new AppIconButton(attendanceIcons::group, [self] {
        if (self)
            self->open(new BoardPage);
    }, AppIconButtonVariant::ghost, texts().board.title, this);
    board->setObjectName(QStringLiteral("board"));
    column.actions->addWidget(board);

    const std::vector<MoreItem> items{
        {texts().report.title, "report", [] { return new ReportPage; }},
        {texts().pins.title, "pins", [] { return new KioskPinsPage; }},
        {texts().locations.title, "locations", [] { return new LocationsPage; }},
    };
    more_ = new QMenu(this);
    more_->setObjectName(QStringLiteral("moreMenu"));
    for (const MoreItem &item : items) {
        QAction *action = more_->addAction(item.label);
        action->setObjectName(QString::fromLatin1(item.name));
        connect(action, &QAction::triggered, this, [self, page = item.page] {
            if (self)
                self->open(page());
        });
    }
    auto *more = new AppIconButton(attendanceIcons::moreVertical, {}, AppIconButtonVariant::ghost, texts().more, this);
    more->setObjectName(QStringLiteral("more"));
    QPointer<AppIconButton> button(more);
    more->setOnTap([self, button] {
        if (self && button)
            self->more_->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
    column.actions->addWidget(more);
}

void AttendancePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (std::exchange(placed_, true))
        return;
    // The scope is read once the page is in place: its opener attaches it around the page.
    auto clock = ProviderScope::of(this).read(attendanceClockProvider);
    QPointer<AttendancePage> self(this);
    everyone::placeWatched<std::vector<NamedPunch>>(
        this, static_cast<QVBoxLayout *>(layout()), everyone::backendOf(this),
        [clock](std::shared_ptr<AttendanceBackend> backend) { return read(std::move(backend), clock); },
        [self](const std::vector<NamedPunch> &punches, std::function<void()>) { return self->build(punches); });
}

void AttendancePage::open(QWidget *page) { everyone::openAbove(this, page); }

QCoro::Task<std::vector<NamedPunch>> AttendancePage::read(std::shared_ptr<AttendanceBackend> backend,
                                                           std::shared_ptr<Clock> clock)
{
    // The week runs back from this load, not from when the page opened.
    const QString since = writeMoment(momentFromMs(clock->nowMs() - kWeekMs));
    auto calling = backend->call(QStringLiteral("attendance.punches"), Json{{"since", since.toStdString()}});
    const Json answer = co_await calling;
    if (!answer.is_array())
        throw TypeError("The punches are not a list but " + json::kindName(answer));
    std::vector<NamedPunch> punches;
    for (const Json &element : answer) {
        json::requireObject(element, "A punch");
        punches.push_back({Punch::fromJson(element), records::optionalText(element, "name")});
    }
    co_return punches;
}

QWidget *AttendancePage::build(const std::vector<NamedPunch> &punches)
{
    QList<QWidget *> rows;
    if (punches.empty()) {
        auto *empty = plainLabel(texts().emptyWeek, "empty");
        empty->setContentsMargins(16, 16, 16, 16);
        rows.append(empty);
    }
    const auto tile = [](const NamedPunch &named) {
        return new PunchTile(named.punch, named.name.value_or(named.punch.person), false);
    };
    const auto flagged = std::count_if(punches.begin(), punches.end(),
                                       [](const NamedPunch &named) { return !named.punch.flags.empty(); });
    if (flagged > 0) {
        rows.append(everyone::titleRow(texts().toCheck.arg(flagged), "toCheck"));
        for (const NamedPunch &named : punches) {
            if (!named.punch.flags.empty())
                rows.append(tile(named));
        }
        rows.append(everyone::tallDivider());
    }
    for (const NamedPunch &named : punches) {
        if (named.punch.flags.empty())
            rows.append(tile(named));
    }
    return scrollingList(rows);
}

} // namespace kuvra
