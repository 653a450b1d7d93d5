/*
 * Shows worked time per day and person for a period, with export requests and past exports below,
 * and lets the user export or download CSV. A watched reader fetches the three lists into one
 * immutable value, from which the page body is built. Choosing a period changes the range and
 * reloads; exports and downloads go out as commands and end in the CSV dialog. The range is shared
 * by reading, building and exporting, and is filled on first use. Coroutines and callbacks hold a
 * guarded pointer where they need the page after a wait.
 */
#include "report_page.h"

#include "attendance/everyone/manager_page.h"
#include "attendance/ports/attendance_clock.h"
#include "attendance/ports/attendance_frame.h"
#include "attendance/report/csv_dialog.h"
#include "attendance/requests/request_texts.h"
#include "attendance_strings.h"

#include "core/providers/provider_scope.h"
#include "core/routing/page_stack.h"
#include "sync/detach.h"
#include "sync/json_read.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/app_icon_button.h"
#include "ui/molecules/app_snack_bar.h"
#include "ui/pickers/date_picker.h"
#include "ui/section/guard.h"
#include "ui/section/long_list.h"
#include "ui/section/section_list.h"
#include "ui/section/watched.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace kuvra {
namespace {

using Json = nlohmann::json;

const auto &texts() { return attendanceStrings().current().report; }

QString text(const Json &object, const char *key) { return QString::fromStdString(json::requireString(object, key)); }

// Checks that the answer is a list of objects before a caller reads the first field. It returns
// the same reference it was given, so the answer must outlive the loop over it.
const Json &requireList(const Json &answer, const char *what)
{
    if (!answer.is_array())
        throw TypeError(std::string(what) + " are not a list but " + json::kindName(answer));
    for (const Json &item : answer)
        json::requireObject(item, what);
    return answer;
}

// One row with a missing or wrong field throws and fails the whole list; no partial report is
// shown.
std::vector<ReportRow> readRows(const Json &answer)
{
    std::vector<ReportRow> rows;
    for (const Json &row : requireList(answer, "The report rows"))
        rows.push_back({text(row, "day"), text(row, "name"), json::requireInt(row, "minutes"),
                        json::requireInt(row, "flagged")});
    return rows;
}

std::vector<ExportDone> readExports(const Json &answer)
{
    std::vector<ExportDone> exports;
    for (const Json &done : requireList(answer, "The exports")) {
        // The person's id is read, and so required, only when the name is missing or null.
        const std::optional<std::string> name = json::optionalString(done, "name");
        exports.push_back({name ? QString::fromStdString(*name) : text(done, "person"), text(done, "from"),
                           text(done, "to"), parseMoment(text(done, "at"))});
    }
    return exports;
}

std::vector<ExportAsk> readAsks(const Json &answer)
{
    std::vector<ExportAsk> asks;
    for (const Json &ask : requireList(answer, "The export asks")) {
        // The id stays raw JSON because it is only handed back in the download command, whatever
        // kind it has.
        ExportAsk read{json::requireField(ask, "id"), text(ask, "from"), text(ask, "to"), text(ask, "status"),
                       std::nullopt};
        // An approved request must carry its end moment, or reading fails here. askState relies on
        // that when it dereferences the value unchecked.
        if (read.status == u"approved")
            read.until = parseMoment(text(ask, "until"));
        asks.push_back(std::move(read));
    }
    return asks;
}

// A status that is none of the four named here shows as waiting.
QString askState(const ExportAsk &ask)
{
    const auto &states = texts().askStatus;
    if (ask.status == u"approved")
        return states.approved.arg(when(*ask.until));
    if (ask.status == u"refused")
        return states.refused;
    if (ask.status == u"taken")
        return states.taken;
    if (ask.status == u"expired")
        return states.expired;
    return states.waiting;
}

QDateTime localTime(std::int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime); }

} // namespace

QString workedText(std::int64_t minutes)
{
    // Floor division keeps the minutes in 0..59 whatever the sign.
    std::int64_t hours = minutes / 60;
    // For -90, division gives -1 hour and -30 minutes; the correction makes that -2 hours and 30
    // minutes, and -120 + 30 is -90 again. 135 gives 2 and 15 without it.
    std::int64_t rest = minutes % 60;
    if (rest < 0) {
        rest += 60;
        --hours;
    }
    return texts().worked.arg(hours).arg(rest);
}

ReportPage::ReportPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reportPage"));
    setWindowTitle(texts().title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Becomes null when the page is destroyed, so callbacks that run later can tell and leave the
    // page alone.
    QPointer<ReportPage> self(this);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 16, 0);
    bar->addStretch(1);
    auto *exportButton = new AppIconButton(requestIcons::download, [self] {
        if (self)
            detach(self->exportCsv(), "Exporting attendance");
    }, AppIconButtonVariant::ghost, texts().exportCsv, this);
    exportButton->setObjectName(QStringLiteral("export"));
    bar->addWidget(exportButton);
    layout->addLayout(bar);

    using Shared = std::shared_ptr<const ReportValue>;
    // The value travels as a shared pointer to const, so row builders can keep it alive and read
    // it without copying the lists.
    watched_ = new Watched<Shared>(
        [self]() -> QCoro::Task<std::optional<Shared>> {
            if (!self)
                throw StateError("The report page is gone");
            auto reading = self->read();
            ReportValue value = co_await reading;
            co_return std::make_shared<const ReportValue>(std::move(value));
        },
        [self] {
            if (!self)
                throw StateError("The report page is gone");
            return self->backend()->changes();
        },
        [self](QWidget *, const Shared &value, std::function<void()>) -> QWidget * {
            return self ? self->build(value) : new QWidget;
        },
        attendancePanelTexts, this);
    watched_->setObjectName(QStringLiteral("watched"));
    layout->addWidget(watched_, 1);
}

// Looked up at each use, not stored in the constructor, because openReport attaches the page's
// scope only after the page is constructed.
std::shared_ptr<AttendanceBackend> ReportPage::backend() const
{
    return ProviderScope::of(this).read(attendanceBackendProvider);
}

// The first call sets the range from the first of the current month to now; on 15 December that is
// 1 to 15 December. Later calls return the same range until pickPeriod replaces it. Only the dates
// are sent.
Json ReportPage::period()
{
    if (!range_) {
        const QDateTime now = localTime(ProviderScope::of(this).read(attendanceClockProvider)->nowMs());
        const QDate first(now.date().year(), now.date().month(), 1);
        range_ = {QDateTime(first, QTime(0, 0), Qt::LocalTime), now};
    }
    return Json{{"from", dayText(range_->first.date()).toStdString()},
                {"to", dayText(range_->second.date()).toStdString()}};
}

// The three requests run one after another, and a failure in one throws away the whole value. The
// page itself is used only before the first wait; after that the coroutine works with its own
// locals.
QCoro::Task<ReportValue> ReportPage::read()
{
    const auto backend = this->backend();
    const Json arguments = period();
    ReportValue value;
    auto reporting = backend->call(QStringLiteral("attendance.report"), arguments);
    value.rows = readRows(co_await reporting);
    auto listingExports = backend->call(QStringLiteral("attendance.exports"));
    value.exports = readExports(co_await listingExports);
    auto listingAsks = backend->call(QStringLiteral("attendance.exportAsks"));
    value.asks = readAsks(co_await listingAsks);
    co_return value;
}

// Describes the page as parts, each with a count, a widget builder and a text. The builders
// capture the shared value, since they may run after this function has returned.
QWidget *ReportPage::build(const std::shared_ptr<const ReportValue> &value)
{
    const auto &words = texts();
    QPointer<ReportPage> self(this);
    std::vector<LongList::Part> parts;

    // Called for its side effect: it fills the range, which the next line dereferences.
    period();
    const QString shownPeriod = mediumDate(range_->first.date()) + separatorDash + mediumDate(range_->second.date());
    parts.push_back(LongList::one(
        [self, shownPeriod]() -> QWidget * {
            auto *pick = new AppButton(texts().period, [self] {
                if (self)
                    detach(self->pickPeriod(), "Picking the report's period");
            }, AppButtonVariant::ghost, AppButtonSize::small);
            pick->setObjectName(QStringLiteral("period"));
            auto *periodRow = new ListRow(shownPeriod, QString(), pick, requestIcons::dateRange);
            periodRow->setObjectName(QStringLiteral("periodRow"));
            return periodRow;
        },
        shownPeriod));

    if (value->rows.empty()) {
        parts.push_back(LongList::one(
            [] {
                QLabel *none = plainLabel(texts().empty, "noAttendance");
                none->setContentsMargins(16, 8, 16, 8);
                return none;
            },
            words.empty));
    }
    // Used for both the visible row and the part's text, so the two cannot drift apart. The index
    // comes from the part's count, and at() throws if it is ever out of range.
    auto rowTitle = [value](int at) {
        const ReportRow &row = value->rows.at(std::size_t(at));
        return row.day + separatorDot + row.name;
    };
    parts.push_back({int(value->rows.size()),
                     [value, rowTitle](int at) -> QWidget * {
                         const ReportRow &row = value->rows.at(std::size_t(at));
                         QString worked = workedText(row.minutes);
                         // The flagged count is added to the worked time only when there is
                         // something to check.
                         if (row.flagged != 0)
                             worked += separatorDot + texts().toCheck.arg(row.flagged);
                         auto *line = new ListRow(rowTitle(at), worked);
                         line->setObjectName(QStringLiteral("reportRow"));
                         return line;
                     },
                     rowTitle});

    const auto title = [](const QString &text, const char *name) {
        return LongList::headingPart([text, name] { return everyone::titleRow(text, name); }, text);
    };
    // With no requests the divider and heading are left out too, whereas the export history below
    // keeps its heading even when empty.
    if (!value->asks.empty()) {
        parts.push_back(LongList::one(divider));
        parts.push_back(title(words.exportRequests, "exportRequests"));
        auto askTitle = [value](int at) {
            const ExportAsk &ask = value->asks.at(std::size_t(at));
            return ask.from + separatorDash + ask.to;
        };
        parts.push_back({int(value->asks.size()),
                         [self, value, askTitle](int at) -> QWidget * {
                             const ExportAsk &ask = value->asks.at(std::size_t(at));
                             // Stays null for a request that is not approved, and the row then has
                             // no button.
                             AppButton *download = nullptr;
                             if (ask.status == u"approved") {
                                 // The id is copied into the handler, because the reference to the
                                 // request is gone once the builder returns.
                                 download = new AppButton(texts().download, [self, id = ask.id] {
                                     if (self)
                                         detach(self->download(id), "Downloading an export");
                                 }, AppButtonVariant::tint, AppButtonSize::small);
                                 download->setObjectName(QStringLiteral("download"));
                             }
                             auto *line = new ListRow(askTitle(at), askState(ask), download);
                             line->setObjectName(QStringLiteral("askRow"));
                             return line;
                         },
                         askTitle});
    }

    parts.push_back(LongList::one(divider));
    parts.push_back(title(words.exportHistory, "exportHistory"));
    auto doneTitle = [value](int at) {
        const ExportDone &done = value->exports.at(std::size_t(at));
        return done.who + separatorDot + done.from + separatorDash + done.to;
    };
    parts.push_back({int(value->exports.size()),
                     [value, doneTitle](int at) -> QWidget * {
                         auto *line = new ListRow(doneTitle(at), when(value->exports.at(std::size_t(at)).at));
                         line->setObjectName(QStringLiteral("exportRow"));
                         return line;
                     },
                     doneTitle});
    return longList(std::move(parts), 16);
}

// Offers days from 1 January 2020 up to today by the attendance clock, starting from the current
// range. A cancelled picker, or a page closed meanwhile, changes nothing.
QCoro::Task<void> ReportPage::pickPeriod()
{
    QPointer<ReportPage> self(this);
    auto &scope = ProviderScope::of(this);
    const auto picker = scope.read(datePickerProvider);
    const QDate today = localTime(scope.read(attendanceClockProvider)->nowMs()).date();
    // Makes sure there is a range to preselect, even if nothing has been read yet.
    period();
    auto picking = picker->pickDateRange(this, DateRange{range_->first.date(), range_->second.date()},
                                         QDate(2020, 1, 1), today);
    const std::optional<DateRange> picked = co_await picking;
    if (!self || !picked)
        co_return;
    // Both ends are set to midnight; the last day still counts as chosen, since period sends dates
    // without a time.
    self->range_ = {QDateTime(picked->first, QTime(0, 0), Qt::LocalTime),
                    QDateTime(picked->last, QTime(0, 0), Qt::LocalTime)};
    // The new range reaches the screen only through a fresh read, which takes its arguments from
    // period.
    self->watched_->reload();
}

// Runs a command under guard and gives its answer, or none when guard reports that it did not
// succeed. Name and arguments are taken by value so that they live in the coroutine's frame across
// the wait.
QCoro::Task<std::optional<Json>> ReportPage::send(QString name, Json arguments)
{
    const auto backend = this->backend();
    // Shared with the guarded coroutine, which has no return value of its own and leaves the
    // answer here.
    auto answer = std::make_shared<Json>();
    auto guarded = guard(this, [backend, name, arguments, answer]() -> QCoro::Task<void> {
        auto sending = backend->command(name, arguments);
        *answer = co_await sending;
    });
    const bool done = co_await guarded;
    if (!done)
        co_return std::nullopt;
    co_return *answer;
}

// Exports the period now shown. The answer is either a notice that the export is held or the CSV
// itself. If the page is gone or hidden by the time it arrives, the answer is dropped and no
// dialog opens.
QCoro::Task<void> ReportPage::exportCsv()
{
    QPointer<ReportPage> self(this);
    auto sending = send(QStringLiteral("attendance.export"), period());
    const std::optional<Json> answer = co_await sending;
    if (!self || !answer || !self->isVisible())
        co_return;
    // Has to come before showCsv, which demands "csv" and "rows" and would report a held export as
    // a malformed answer.
    if (answer->is_object() && answer->contains("pending")) {
        showAppSnackBar(self, texts().exportHeld);
        co_return;
    }
    self->showCsv(*answer);
}

// Fetches the CSV of an approved request, sending back the id exactly as it was received. Unlike
// exportCsv, it expects the CSV straight away.
QCoro::Task<void> ReportPage::download(Json ask)
{
    QPointer<ReportPage> self(this);
    auto sending = send(QStringLiteral("attendance.download"), Json{{"ask", ask}});
    const std::optional<Json> answer = co_await sending;
    if (!self || !answer || !self->isVisible())
        co_return;
    self->showCsv(*answer);
}

void openReport(QWidget *context, std::shared_ptr<AttendanceBackend> backend)
{
    // The child scope replaces the backend for this page alone and leaves the opener's scope
    // unchanged.
    auto scope = ProviderScope::sharedOf(context)->child();
    scope->overrideWithValue(attendanceBackendProvider, std::move(backend));
    auto *page = new ReportPage;
    // Attached before the page is pushed, so that its first lookup of the backend already finds
    // the override.
    ProviderScope::attach(page, scope);
    pushPage(context, page);
}

// Reads both fields before making the dialog, so a malformed answer ends in a snack bar with the
// error's message and never in a half-filled dialog.
void ReportPage::showCsv(const Json &answer)
{
    QString csv;
    std::int64_t rows = 0;
    try {
        json::requireObject(answer, "The export");
        csv = text(answer, "csv");
        rows = json::requireInt(answer, "rows");
    } catch (const TypeError &error) {
        showAppSnackBar(this, QString::fromStdString(error.message()));
        return;
    }
    // The page as parent gives the dialog its clipboard lookup and also destroys it if the page
    // goes first. Since open returns at once and no pointer is kept, the dialog is set to delete
    // itself on closing.
    auto *dialog = new CsvDialog(std::move(csv), rows, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

} // namespace kuvra
