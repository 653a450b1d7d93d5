/*
 * Shows managers three tabs, for requests, leave types and holidays, each a list fetched from the
 * Head and turned into rows. Each tab hands placeWatched a loading coroutine and a function that
 * builds widgets from the loaded value; the Watched view also gets the backend's change notices.
 * Loaders throw TypeError when an answer is not a list, so builders can iterate what they get.
 * Edits go out through forms, dialogs and commands, and no handler here touches the rows on show.
 */
#include "leave_admin_page.h"

#include "leave_frame.h"
#include "leave_page.h"
#include "leave_strings.h"
#include "leave_texts.h"
#include "leave_type.h"
#include "type_form.h"

#include "core/dialogs/await_dialog.h"
#include "core/providers/provider_scope.h"
#include "sync/detach.h"
#include "sync/json_read.h"
#include "ui/pickers/date_picker.h"
#include "ui/section/guard.h"
#include "ui/section/long_list.h"

#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

namespace kuvra::leave {
namespace {

using Json = nlohmann::json;

// Looks the backend up anew at each use, because a page may get its scope only after construction,
// as in LeavePage::openAdministration.
std::shared_ptr<LeaveBackend> backendOf(const QWidget *widget)
{
    return ProviderScope::of(widget).read(leaveBackendProvider);
}

// Returns the very object it was given, so the check can stand in a loop header as in loadTypes;
// the result lives no longer than that object.
const Json &requireList(const Json &answer, const char *what)
{
    if (!answer.is_array())
        throw TypeError(std::string(what) + " is not a list but " + json::kindName(answer));
    return answer;
}

// A tab holding one watched view over the Head.
template<typename T, typename Load, typename Build>
void placeWatched(QWidget *tab, const char *name, Load load, Build build)
{
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QWidget> self(tab);
    // The lambdas are stored and can run after the tab was deleted, so they hold a QPointer and
    // throw StateError instead of using a dead widget.
    auto *watched = new Watched<T>(
        [self, load]() -> QCoro::Task<std::optional<T>> {
            if (!self)
                throw StateError("The leave tab is gone");
            auto loading = load(backendOf(self));
            co_return co_await loading;
        },
        [self] {
            if (!self)
                throw StateError("The leave tab is gone");
            return backendOf(self)->changes();
        },
        [build](QWidget *context, const T &value, std::function<void()>) { return build(context, value); },
        panelTexts);
    watched->setObjectName(QString::fromLatin1(name));
    layout->addWidget(watched);
}

struct RequestsAndTypes {
    // Shared: the list's rows read it while they come into view.
    std::shared_ptr<const Json> requests;
    // From type id to shown name; a type whose id is not text has no entry.
    std::map<std::string, QString> typeNames;
};

QCoro::Task<RequestsAndTypes> loadRequests(std::shared_ptr<LeaveBackend> backend)
{
    auto askingRequests = backend->call(QStringLiteral("leave.requests"), Json::object());
    Json requests = co_await askingRequests;
    // Must come before requireRequests: iterating a null answer visits nothing, so that check
    // alone would let null through.
    requireList(requests, "The leave requests");
    requireRequests(requests);
    auto askingTypes = backend->call(QStringLiteral("leave.types"), Json::object());
    const Json types = co_await askingTypes;
    requireList(types, "The leave types");
    RequestsAndTypes value{std::make_shared<const Json>(std::move(requests)), {}};
    // A repeated id keeps the name listed last. A request whose type has no entry shows the raw id
    // instead.
    for (const Json &type : types) {
        const Json &id = valueAt(type, "id");
        if (id.is_string())
            value.typeNames[id.get<std::string>()] = shownText(valueAt(type, "name"));
    }
    co_return value;
}

QWidget *buildRequests(const RequestsAndTypes &value)
{
    if (value.requests->empty()) {
        QLabel *none = plainLabel(leaveStrings().current().noRequests, "noRequests");
        none->setAlignment(Qt::AlignCenter);
        return none;
    }
    // Captured by value since the list calls this after buildRequests has returned: the JSON is
    // shared, while the map of names is copied.
    auto title = [value](int at) {
        const Json &request = (*value.requests)[std::size_t(at)];
        const Json &typeId = valueAt(request, "type");
        QString typeName = shownText(typeId);
        // get<std::string> throws for other kinds, so an id that is not text skips the lookup.
        if (typeId.is_string()) {
            const auto found = value.typeNames.find(typeId.get<std::string>());
            if (found != value.typeNames.end())
                typeName = found->second;
        }
        return personOf(request) + dot + typeName;
    };
    auto makeRow = [value, title](int at) -> QWidget * {
        const auto &strings = leaveStrings().current();
        const Json &request = (*value.requests)[std::size_t(at)];
        const QString when = shownText(valueAt(request, "start")) + dash + shownText(valueAt(request, "end"));
        // Reading half_days without a check relies on requireRequests having run in loadRequests;
        // a value of 3 is shown as 1½.
        const QString days = strings.days.arg(halfDaysText(request.at("half_days").get<std::int64_t>()));
        auto *row = new ListRow(title(at), when + dot + days + dot + statusLabel(valueAt(request, "status")));
        row->setObjectName(QStringLiteral("requestRow"));
        return row;
    };
    // makeRow carries its own copy of title, so moving title away here does not empty the one it
    // uses.
    return longList(int(value.requests->size()), std::move(makeRow), std::move(title));
}

// One malformed entry fails the whole load, because LeaveType::fromJson throws on it.
QCoro::Task<std::vector<LeaveType>> loadTypes(std::shared_ptr<LeaveBackend> backend)
{
    auto asking = backend->call(QStringLiteral("leave.types"), Json::object());
    const Json answer = co_await asking;
    std::vector<LeaveType> types;
    for (const Json &type : requireList(answer, "The leave types"))
        types.push_back(LeaveType::fromJson(type));
    co_return types;
}

// Names only what departs from the plain case: a paid type in use with 25 days gives the days text
// alone, an unpaid one adds a second part. A count below 1 reads as no limit.
QString typeDetails(const LeaveType &type)
{
    const auto &strings = leaveStrings().current().admin;
    QStringList parts{type.daysPerYear < 1 ? QString(strings.noLimit)
                                           : strings.daysAYear.arg(QString::number(type.daysPerYear))};
    if (!type.paid)
        parts.append(strings.unpaid);
    if (!type.active)
        parts.append(strings.notInUse);
    return parts.join(dot);
}

QCoro::Task<Json> loadHolidays(std::shared_ptr<LeaveBackend> backend)
{
    auto asking = backend->call(QStringLiteral("leave.holidays"), Json::object());
    Json answer = co_await asking;
    requireList(answer, "The holidays");
    co_return answer;
}

} // namespace

LeaveAdminPage::LeaveAdminPage(QWidget *parent) : QWidget(parent)
{
    const auto &strings = leaveStrings().current().admin;
    setObjectName(QStringLiteral("leaveAdminPage"));
    setWindowTitle(strings.everyonesLeave);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("tabs"));
    tabs_->addTab(new RequestsTab, strings.requests);
    tabs_->addTab(new TypesTab, strings.types);
    tabs_->addTab(new HolidaysTab, strings.holidays);
    tabs_->setCurrentIndex(0);
    layout->addWidget(tabs_);
}

RequestsTab::RequestsTab(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("requestsTab"));
    placeWatched<RequestsAndTypes>(this, "requestsWatched", loadRequests,
                                   [](QWidget *, const RequestsAndTypes &value) { return buildRequests(value); });
}

TypesTab::TypesTab(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("typesTab"));
    QPointer<TypesTab> self(this);
    placeWatched<std::vector<LeaveType>>(this, "typesWatched", loadTypes,
        [self](QWidget *, const std::vector<LeaveType> &types) -> QWidget * {
            QList<QWidget *> rows;
            for (const LeaveType &type : types) {
                auto *row = new ListRow(type.name, typeDetails(type));
                row->setObjectName(QStringLiteral("typeRow"));
                row->setProperty("typeId", type.id);
                // The handler keeps a copy of the type, since the reference is only good during
                // this build; the form opens with the values as they were loaded.
                row->setOnTap([self, type] {
                    if (self)
                        openTypeForm(self, backendOf(self), type);
                });
                rows.append(row);
            }
            // Added after the loop, so this row is there even when the Head lists no types.
            auto *add = new ListRow(leaveStrings().current().admin.addLeaveType, QString(), nullptr, icons::add);
            add->setObjectName(QStringLiteral("addLeaveType"));
            add->setOnTap([self] {
                if (self)
                    openTypeForm(self, backendOf(self), std::nullopt);
            });
            rows.append(add);
            return scrollingList(rows);
        });
}

HolidaysTab::HolidaysTab(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("holidaysTab"));
    QPointer<HolidaysTab> self(this);
    placeWatched<Json>(this, "holidaysWatched", loadHolidays, [self](QWidget *, const Json &holidays) -> QWidget * {
        const auto &strings = leaveStrings().current().admin;
        QList<QWidget *> rows{plainLabel(strings.holidaysNote, "holidaysNote")};
        rows.front()->setContentsMargins(16, 8, 16, 8);
        for (const Json &holiday : holidays) {
            // A copy of the raw JSON value: the click comes long after the loop, and the Head gets
            // back exactly the day it listed, not the text shown.
            const Json day = valueAt(holiday, "day");
            auto *remove = new QToolButton;
            remove->setObjectName(QStringLiteral("deleteHoliday"));
            setIcon(remove, icons::bin, strings.remove);
            // The button is the connection's context, so the handler goes when the row is
            // destroyed.
            QObject::connect(remove, &QToolButton::clicked, remove, [self, day] {
                if (self)
                    detach(self->removeHoliday(day), "Deleting a holiday");
            });
            auto *row = new ListRow(shownText(valueAt(holiday, "name")), shownText(day), remove);
            row->setObjectName(QStringLiteral("holidayRow"));
            rows.append(row);
        }
        auto *add = new ListRow(strings.addHoliday, QString(), nullptr, icons::add);
        add->setObjectName(QStringLiteral("addHoliday"));
        add->setOnTap([self] {
            if (self)
                detach(self->addHoliday(), "Adding a holiday");
        });
        rows.append(add);
        return scrollingList(rows);
    });
}

// Asks for a day, then a name, then sends both. After each dialog the tab is checked again,
// because it can be deleted or hidden while the coroutine waits; cancelling either step sends
// nothing.
QCoro::Task<void> HolidaysTab::addHoliday()
{
    QPointer<HolidaysTab> self(this);
    // Everything from the scope is read before the first wait, while this is sure to exist.
    auto &scope = ProviderScope::of(this);
    const auto clock = scope.read(leaveClockProvider);
    const auto picker = scope.read(datePickerProvider);
    const auto backend = backendOf(this);
    const QDate now = today(*clock);
    // With today in 2030 the range runs from 2029-01-01 to 2032-01-01.
    auto picking = picker->pickDate(this, now, QDate(now.year() - 1, 1, 1), QDate(now.year() + 2, 1, 1));
    const std::optional<QDate> day = co_await picking;
    if (!self || !self->isVisible() || !day)
        co_return;

    // The dialog is a child of the tab and dies with it, so it is held by a QPointer and may be
    // null after the wait.
    QPointer<NameDialog> dialog = new NameDialog(self);
    auto asking = awaitDialog(dialog);
    const int answer = co_await asking;
    const QString name = answer == QDialog::Accepted && dialog ? dialog->name() : QString();
    if (dialog)
        dialog->deleteLater();
    if (!self || !self->isVisible() || answer != QDialog::Accepted || name.isEmpty())
        co_return;

    const Json arguments{{"day", leaveDayText(*day).toStdString()}, {"name", name.toStdString()}};
    auto guarded = guard(self, [backend, arguments]() -> QCoro::Task<void> {
        auto saving = backend->command(QStringLiteral("leave.saveHoliday"), arguments);
        co_await saving;
    });
    // No row is added here: the new holiday appears when the tab loads again on the notice of the
    // change.
    co_await guarded;
}

// The day is taken by value, so it lives in the coroutine's frame; a reference could dangle once
// the button's handler is gone.
QCoro::Task<void> HolidaysTab::removeHoliday(Json day)
{
    const auto backend = backendOf(this);
    auto guarded = guard(this, [backend, day]() -> QCoro::Task<void> {
        auto removing = backend->command(QStringLiteral("leave.removeHoliday"), Json{{"day", day}});
        co_await removing;
    });
    co_await guarded;
}

} // namespace kuvra::leave
