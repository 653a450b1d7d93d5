/*
 * Shows the user's requests as a list that reloads on the backend's notices, with a floating
 * button whose menu opens the two request forms. Watched drives the list: it loads through the
 * first lambda, listens to what the second returns and hands the loaded JSON to build(). Each
 * answer passes requireRequests before it is returned, and the row titles rely on that check. The
 * page and the forms get their backend from the provider scope that openMyRequests attaches.
 */
#include "my_requests_page.h"

#include "attendance/ports/attendance_frame.h"
#include "attendance/records/moment.h"
#include "attendance/requests/correction_form.h"
#include "attendance/requests/overtime_form.h"
#include "attendance/requests/request_texts.h"
#include "attendance_strings.h"

#include "core/providers/provider_scope.h"
#include "core/routing/page_stack.h"
#include "sync/json_read.h"
#include "ui/atoms/app_button.h"
#include "ui/section/section_list.h"
#include "ui/section/watched.h"

#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace kuvra {
namespace {

using Json = nlohmann::json;

constexpr int kButtonMargin = 16;
// Room under the last row, so that the floating button covers none.
constexpr int kRoomForButton = 88;

const auto &texts() { return attendanceStrings().current(); }

bool isOvertime(const Json &request) { return member(request, "kind") == "overtime"; }

// A kind other than "overtime" is titled as a correction, and a punch other than "in" as a
// clock-out. parseMoment throws on a malformed text; requireRequests has already parsed the same
// "at", so a bad one fails the load and not the drawing.
QString titleOf(const Json &request)
{
    const auto &words = texts().requests;
    if (isOvertime(request))
        return words.overtimeRow.arg(shownText(member(request, "at")), shownText(member(request, "minutes")));
    const QString punch = member(request, "punch") == "in" ? texts().clockIn : texts().clockOut;
    return words.correctionRow.arg(punch, when(parseMoment(shownText(member(request, "at")))));
}

QWidget *build(const Json &requests)
{
    QList<QWidget *> rows;
    if (requests.empty()) {
        QLabel *none = plainLabel(texts().requests.empty, "noRequests");
        none->setContentsMargins(16, 8, 16, 8);
        rows.append(none);
    }
    for (const Json &request : requests) {
        auto *row = new ListRow(titleOf(request),
                                requestStatusLabel(member(request, "status")) + separatorDot
                                    + shownText(member(request, "reason")),
                                nullptr, isOvertime(request) ? requestIcons::moreTime : requestIcons::editCalendar);
        row->setObjectName(QStringLiteral("requestRow"));
        rows.append(row);
    }
    return scrollingList(rows, kRoomForButton);
}

} // namespace

void openMyRequests(QWidget *context, std::shared_ptr<AttendanceBackend> backend)
{
    auto scope = ProviderScope::sharedOf(context)->child();
    // The override goes on a child scope, so the scope of context's page keeps its own backend.
    scope->overrideWithValue(attendanceBackendProvider, std::move(backend));
    auto *page = new MyRequestsPage;
    // The scope is attached after construction but before the page is pushed, so backend() finds
    // the override once the page is in use. The constructor therefore leaves the lookup to its
    // lambdas and does not do it directly.
    ProviderScope::attach(page, scope);
    pushPage(context, page);
}

void requireRequests(const Json &answer)
{
    if (!answer.is_array())
        throw TypeError("The requests are not a list but " + json::kindName(answer));
    for (const Json &request : answer) {
        json::requireObject(request, "A request");
        // An overtime request needs no check of its values, as its title shows them as text
        // without parsing. A request without a kind goes on to the checks below, because titleOf
        // would treat it as a correction.
        if (isOvertime(request))
            continue;
        if (!member(request, "at").is_string())
            throw TypeError("A correction's \"at\" is not a text");
        // Called only for its exception; the moment itself is dropped and parsed again for the
        // title.
        parseMoment(shownText(member(request, "at")));
    }
}

MyRequestsPage::MyRequestsPage(QWidget *parent) : QWidget(parent)
{
    const auto &words = texts().requests;
    setObjectName(QStringLiteral("myRequestsPage"));
    setWindowTitle(words.title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QPointer<MyRequestsPage> self(this);
    auto *watched = new Watched<Json>(
        [self]() -> QCoro::Task<std::optional<Json>> {
            if (!self)
                throw StateError("The requests page is gone");
            // The local shared pointer keeps the backend alive during the call even if the page
            // goes away. Nothing after the await touches the page.
            const auto backend = self->backend();
            auto asking = backend->call(QStringLiteral("attendance.myRequests"));
            Json answer = co_await asking;
            requireRequests(answer);
            co_return answer;
        },
        [self] {
            if (!self)
                throw StateError("The requests page is gone");
            return self->backend()->changes();
        },
        [](QWidget *, const Json &requests, std::function<void()>) { return build(requests); },
        attendancePanelTexts, this);
    watched->setObjectName(QStringLiteral("watched"));
    layout->addWidget(watched, 1);

    // The button is a child of the page but in no layout, so it floats over the list and
    // placeButton() has to position it.
    request_ = new AppButton(words.request, [self] {
        if (self)
            self->openMenu();
    }, AppButtonVariant::primary, AppButtonSize::large, this);
    request_->setObjectName(QStringLiteral("request"));
    request_->setIcon(requestIcons::add);
    placeButton();
}

std::shared_ptr<AttendanceBackend> MyRequestsPage::backend() const
{
    return ProviderScope::of(this).read(attendanceBackendProvider);
}

void MyRequestsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButton();
}

void MyRequestsPage::placeButton()
{
    // The size has to be settled first, as the position is counted back from the right and bottom
    // edges: on a 400 by 600 page, a 120 by 40 button lands at (264, 544). Raising it keeps it
    // above the list, which is its sibling.
    request_->adjustSize();
    request_->move(width() - request_->width() - kButtonMargin, height() - request_->height() - kButtonMargin);
    request_->raise();
}

void MyRequestsPage::openMenu()
{
    // Drops a menu left from an earlier press. menu_ is a QPointer, so it turns null by itself
    // once a closed menu is deleted, and this never touches a dead one.
    if (menu_)
        menu_->deleteLater();
    const auto &words = texts().requests;
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("requestMenu"));
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<MyRequestsPage> self(this);
    // The forms delete themselves when closed. open() returns at once, and window modality blocks
    // the page's window but not the application's other windows.
    auto open = [](QDialog *form) {
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->setWindowModality(Qt::WindowModal);
        form->open();
    };
    QAction *correction = menu_->addAction(words.correction);
    correction->setObjectName(QStringLiteral("correction"));
    connect(correction, &QAction::triggered, this, [self, open] {
        if (self)
            open(new CorrectionForm(self->backend(), self));
    });
    QAction *overtime = menu_->addAction(words.overtime);
    overtime->setObjectName(QStringLiteral("overtime"));
    connect(overtime, &QAction::triggered, this, [self, open] {
        if (self)
            open(new OvertimeForm(self->backend(), self));
    });
    menu_->popup(request_->mapToGlobal(QPoint(0, 0)));
}

} // namespace kuvra
