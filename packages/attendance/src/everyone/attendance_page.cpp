/*
 * Lists the punches of the last seven days, flagged ones first, and leads on to the board, report,
 * kiosk PIN and location pages. The constructor makes only the bar and its menu; the first show
 * takes the clock and the backend from the scope and places a watched view that loads through read
 * and draws through build. The punches travel as a shared, unchanging vector, because the rows
 * look them up by index after build has returned.
 */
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
#include "ui/section/long_list.h"
#include "ui/section/section_list.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

namespace kuvra {
namespace {

using Json = nlohmann::json;

// Seven days in milliseconds: 7 × 24 × 3,600,000.
constexpr std::int64_t kWeekMs = 604'800'000;

const auto &texts() { return attendanceStrings().current(); }

// One entry of the "More" menu: its label, its name and the page it opens.
struct MoreItem {
    QString label;
    const char *name;
    // A factory rather than a widget, so each choice from the menu opens a new page and nothing is
    // built before it is needed.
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
        // The factory is copied into the handler because the items vector ends with the
        // constructor.
        connect(action, &QAction::triggered, this, [self, page = item.page] {
            if (self)
                self->open(page());
        });
    }
    // Created without an action, since its tap handler needs a pointer to the button itself and is
    // set once that exists.
    auto *more = new AppIconButton(attendanceIcons::moreVertical, {}, AppIconButtonVariant::ghost, texts().more, this);
    more->setObjectName(QStringLiteral("more"));
    QPointer<AppIconButton> button(more);
    more->setOnTap([self, button] {
        // The point (0, height) is the button's lower left corner, so the menu opens directly
        // beneath it.
        if (self && button)
            self->more_->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
    column.actions->addWidget(more);
}

void AttendancePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Sets the flag and returns its old value in one step, so later show events do not place a
    // second view.
    if (std::exchange(placed_, true))
        return;
    // The scope is read once the page is in place: its opener attaches it around the page.
    auto clock = ProviderScope::of(this).read(attendanceClockProvider);
    QPointer<AttendancePage> self(this);
    // Shared: the list's rows read the punches while they come into view.
    using Shared = std::shared_ptr<const std::vector<NamedPunch>>;
    everyone::placeWatched<Shared>(
        this, static_cast<QVBoxLayout *>(layout()), everyone::backendOf(this),
        [clock](std::shared_ptr<AttendanceBackend> backend) -> QCoro::Task<Shared> {
            auto reading = read(std::move(backend), clock);
            std::vector<NamedPunch> punches = co_await reading;
            co_return std::make_shared<const std::vector<NamedPunch>>(std::move(punches));
        },
        [self](const Shared &punches, std::function<void()>) { return self->build(punches); });
}

void AttendancePage::open(QWidget *page) { everyone::openAbove(this, page); }

QCoro::Task<std::vector<NamedPunch>> AttendancePage::read(std::shared_ptr<AttendanceBackend> backend,
                                                           std::shared_ptr<Clock> clock)
{
    // The week runs back from this load, not from when the page opened.
    const QString since = writeMoment(momentFromMs(clock->nowMs() - kWeekMs));
    auto calling = backend->call(QStringLiteral("attendance.punches"), Json{{"since", since.toStdString()}});
    const Json answer = co_await calling;
    // The answer must be a bare array; anything else fails the load with an error that names the
    // kind found.
    if (!answer.is_array())
        throw TypeError("The punches are not a list but " + json::kindName(answer));
    std::vector<NamedPunch> punches;
    for (const Json &element : answer) {
        json::requireObject(element, "A punch");
        // The name may be missing; the rows then fall back to the punch's person field.
        punches.push_back({Punch::fromJson(element), records::optionalText(element, "name")});
    }
    co_return punches;
}

QWidget *AttendancePage::build(const std::shared_ptr<const std::vector<NamedPunch>> &punches)
{
    if (punches->empty()) {
        auto *empty = plainLabel(texts().emptyWeek, "empty");
        empty->setContentsMargins(16, 16, 16, 16);
        return scrollingList({empty});
    }
    // The flagged punches first under their count and a divider, then the others.
    auto flagged = std::make_shared<std::vector<int>>();
    auto others = std::make_shared<std::vector<int>>();
    // Sorts indices instead of copying punches and keeps the loaded order within each group. If
    // only the second of three punches has flags, flagged holds 1 and others holds 0 and 2.
    for (std::size_t at = 0; at < punches->size(); ++at)
        (punches->at(at).punch.flags.empty() ? others : flagged)->push_back(int(at));
    // Makes a list part from one group of indices. Its callbacks turn a row number into an index
    // and then into a punch, and they hold both vectors alive through their shared pointers.
    const auto part = [punches](std::shared_ptr<std::vector<int>> shown) {
        return LongList::Part{int(shown->size()),
                              [punches, shown](int at) -> QWidget * {
                                  const NamedPunch &named = punches->at(std::size_t(shown->at(std::size_t(at))));
                                  // Never marked as waiting, since these punches come from the
                                  // Head, so a flagged one shows its icon.
                                  return new PunchTile(named.punch, named.name.value_or(named.punch.person), false);
                              },
                              [punches, shown](int at) {
                                  const NamedPunch &named = punches->at(std::size_t(shown->at(std::size_t(at))));
                                  return named.name.value_or(named.punch.person);
                              }};
    };
    std::vector<LongList::Part> parts;
    // Without flagged punches the heading and the divider are left out too, and the list starts
    // with the ordinary rows.
    if (!flagged->empty()) {
        const QString toCheck = texts().toCheck.arg(qlonglong(flagged->size()));
        parts.push_back(LongList::headingPart([toCheck] { return everyone::titleRow(toCheck, "toCheck"); }, toCheck));
        parts.push_back(part(flagged));
        parts.push_back(LongList::one(everyone::tallDivider));
    }
    parts.push_back(part(others));
    return longList(std::move(parts));
}

} // namespace kuvra
