/*
 * Builds a person's leave page and reads the data behind it. read turns the one answer of
 * "leave.me" into a checked LeaveOverview, which the Watched view shares with build; build lays it
 * out as parts of one long list, whose rows are made from the overview as needed. Since those rows
 * read half_days without a further check, the checking has to happen in read. Asking for leave
 * reads the overview afresh for the form, and the administration page is given the same backend
 * through a scope of its own.
 */
#include "leave_page.h"

#include "ask_form.h"
#include "leave_admin_page.h"
#include "leave_frame.h"
#include "leave_strings.h"
#include "leave_texts.h"

#include "core/providers/provider_scope.h"
#include "core/routing/page_stack.h"
#include "ui/section/long_list.h"
#include "sync/detach.h"
#include "sync/json_read.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kuvra::leave {
namespace {

using Json = nlohmann::json;

void requireObjects(const Json &list, const char *what)
{
    for (const Json &item : list)
        if (!item.is_object())
            throw TypeError(std::string(what) + " is not an object but " + json::kindName(item));
}

// Takes the first type whose id matches; an id that is not text or not listed is shown itself.
// get_ref throws for other kinds, so the is_string test must come first.
QString typeName(const std::vector<LeaveType> &types, const Json &typeId)
{
    for (const LeaveType &type : types)
        if (typeId.is_string() && type.id.toStdString() == typeId.get_ref<const std::string &>())
            return type.name;
    return shownText(typeId);
}

} // namespace

// Checks that every entry is an object before looking up a field. The row builders of both pages
// later read half_days unchecked and rely on this.
void requireRequests(const Json &requests)
{
    requireObjects(requests, "A leave request");
    for (const Json &request : requests)
        json::requireInt(request, "half_days");
}

LeavePage::LeavePage(QWidget *parent) : QWidget(parent)
{
    const auto &strings = leaveStrings().current();
    setObjectName(QStringLiteral("leavePage"));
    setWindowTitle(strings.leave);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    header_ = new QWidget;
    auto *bar = new QHBoxLayout(header_);
    bar->setContentsMargins(16, 8, 8, 8);
    bar->addWidget(plainLabel(strings.leave, "pageTitle"), 1);
    layout->addWidget(header_);

    QPointer<LeavePage> self(this);
    // Shared: the list's rows read the overview while they come into view.
    using Shared = std::shared_ptr<const LeaveOverview>;
    auto *watched = new Watched<Shared>(
        [self]() -> QCoro::Task<std::optional<Shared>> {
            if (!self)
                throw StateError("The leave page is gone");
            // read is static and holds its own backend pointer, so the page may go while it waits.
            auto reading = read(self->backend());
            LeaveOverview overview = co_await reading;
            co_return std::make_shared<const LeaveOverview>(std::move(overview));
        },
        [self] {
            if (!self)
                throw StateError("The leave page is gone");
            return self->backend()->changes();
        },
        [self](QWidget *, const Shared &overview, std::function<void()>) { return self->build(overview); },
        panelTexts);
    watched->setObjectName(QStringLiteral("leaveWatched"));
    layout->addWidget(watched, 1);

    // The footer lies outside the watched view, so the button for asking stays whatever state the
    // load is in.
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 8, 16, 16);
    footer->addStretch(1);
    auto *ask = new QPushButton(QStringLiteral("+ ") + strings.askForLeave);
    ask->setObjectName(QStringLiteral("askForLeave"));
    ask->setAccessibleName(strings.askForLeave);
    connect(ask, &QPushButton::clicked, this, [self] {
        if (self)
            detach(self->askForLeave(), "Asking for leave");
    });
    footer->addWidget(ask);
    layout->addLayout(footer);
}

QCoro::Task<LeaveOverview> LeavePage::read(std::shared_ptr<LeaveBackend> backend)
{
    auto asking = backend->call(QStringLiteral("leave.me"), Json::object());
    const Json answer = co_await asking;
    json::requireObject(answer, "The leave overview");
    LeaveOverview overview;
    for (const Json &type : json::requireArrayField(answer, "types"))
        overview.types.push_back(LeaveType::fromJson(type));
    const Json &balances = json::requireObjectField(answer, "balances");
    for (const auto &[id, halfDays] : balances.items()) {
        // Balances are counted in half days, so 25 stands for 12½ days. A value that asInt does
        // not take fails the whole read, with the type's id in the message.
        const auto value = json::asInt(halfDays);
        if (!value)
            throw TypeError("The balance of " + id + " is not an integer but " + json::kindName(halfDays));
        overview.balances.insert(QString::fromStdString(id), *value);
    }
    overview.requests = json::requireArrayField(answer, "requests");
    requireRequests(overview.requests);
    overview.holidays = json::requireArrayField(answer, "holidays");
    requireObjects(overview.holidays, "A holiday");
    co_return overview;
}

std::shared_ptr<LeaveBackend> LeavePage::backend() const
{
    return ProviderScope::of(this).read(leaveBackendProvider);
}

void LeavePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // exchange sets headed_ on the first show and returns true on later ones, so the button is
    // added at most once and canManage is asked once. This waits for the show because the scope
    // need not be attached during construction.
    if (std::exchange(headed_, true) || !backend()->canManage())
        return;
    auto *manage = new QToolButton;
    manage->setObjectName(QStringLiteral("administrationAction"));
    setIcon(manage, icons::group, leaveStrings().current().admin.everyonesLeave);
    connect(manage, &QToolButton::clicked, this, &LeavePage::openAdministration);
    header_->layout()->addWidget(manage);
}

QWidget *LeavePage::build(const std::shared_ptr<const LeaveOverview> &overview)
{
    const auto &strings = leaveStrings().current();
    std::vector<LongList::Part> parts;
    // Rows are indexed without gaps, so the types with an allowance are gathered first: of types
    // with 25, 0 and 10 days it holds the first and third, at 0 and 1. The pointers lead into
    // overview->types and are valid only while the overview lives.
    auto balanced = std::make_shared<std::vector<const LeaveType *>>();
    for (const LeaveType &type : overview->types)
        if (type.daysPerYear > 0)
            balanced->push_back(&type);
    parts.push_back({int(balanced->size()),
                     [overview, balanced](int at) -> QWidget * {
                         const LeaveType &type = *balanced->at(std::size_t(at));
                         // A type the Head sent no balance for shows 0 days left.
                         auto *row = new ListRow(
                             type.name, QString(),
                             plainLabel(leaveStrings().current().daysLeft.arg(
                                            halfDaysText(overview->balances.value(type.id, 0))),
                                        "rowEnd"),
                             icons::beach);
                         row->setObjectName(QStringLiteral("balanceRow"));
                         row->setProperty("typeId", type.id);
                         return row;
                     },
                     [balanced](int at) { return balanced->at(std::size_t(at))->name; }});

    parts.push_back(LongList::one(divider));
    parts.push_back(LongList::headingPart([] { return heading(leaveStrings().current().myRequests, "myRequests"); },
                                          strings.myRequests));
    // The text is a part of its own; the requests part below then has a count of 0 and adds no
    // rows.
    if (overview->requests.empty()) {
        parts.push_back(LongList::one(
            [] {
                QLabel *none = plainLabel(leaveStrings().current().noRequests, "noRequests");
                none->setContentsMargins(16, 8, 16, 8);
                return none;
            },
            strings.noRequests));
    }
    // Used both inside the row and as the part's title function, so the two cannot differ.
    auto requestTitle = [overview](int at) {
        const Json &request = overview->requests[std::size_t(at)];
        return typeName(overview->types, valueAt(request, "type")) + dot + shownText(valueAt(request, "start")) + dash
               + shownText(valueAt(request, "end"));
    };
    parts.push_back({int(overview->requests.size()),
                     [overview, requestTitle](int at) -> QWidget * {
                         const Json &request = overview->requests[std::size_t(at)];
                         const QString days = leaveStrings().current().days.arg(
                             halfDaysText(request.at("half_days").get<std::int64_t>()));
                         auto *row = new ListRow(requestTitle(at), days + dot + statusLabel(valueAt(request, "status")));
                         row->setObjectName(QStringLiteral("requestRow"));
                         return row;
                     },
                     requestTitle});

    // Without holidays the divider and heading go too, whereas the requests keep their heading
    // over an empty list.
    if (!overview->holidays.empty()) {
        parts.push_back(LongList::one(divider));
        parts.push_back(LongList::headingPart([] { return heading(leaveStrings().current().holidays, "holidays"); },
                                              strings.holidays));
        parts.push_back({int(overview->holidays.size()),
                         [overview](int at) -> QWidget * {
                             const Json &holiday = overview->holidays[std::size_t(at)];
                             auto *row = new ListRow(shownText(valueAt(holiday, "name")), QString(),
                                                     plainLabel(shownText(valueAt(holiday, "day")), "rowEnd"));
                             row->setObjectName(QStringLiteral("holidayRow"));
                             return row;
                         },
                         [overview](int at) { return shownText(valueAt(overview->holidays[std::size_t(at)], "name")); }});
    }
    return longList(std::move(parts), 16);
}

// Reads the overview again instead of using the one on show, so the form offers the types as they
// are now. The backend is fetched before the wait, because the page may be gone after it.
QCoro::Task<void> LeavePage::askForLeave()
{
    QPointer<LeavePage> self(this);
    const auto backend = this->backend();
    LeaveOverview overview;
    try {
        auto reading = read(backend);
        overview = co_await reading;
    } catch (const std::exception &) {
        // The page shows its own state of the Head; the form simply does not open.
        co_return;
    }
    // While the read ran, the page may have been deleted or hidden; the form must not open over a
    // page the person has left.
    if (!self || !self->isVisible())
        co_return;
    openAskForm(self, backend, std::move(overview.types));
}

void LeavePage::openAdministration()
{
    // The child scope gives the new page the very backend this page uses. It is attached before
    // pushPage, since the tabs look their backend up through it when they load.
    auto scope = ProviderScope::sharedOf(this)->child();
    scope->overrideWithValue(leaveBackendProvider, backend());
    auto *page = new LeaveAdminPage;
    ProviderScope::attach(page, scope);
    pushPage(this, page);
}

} // namespace kuvra::leave
