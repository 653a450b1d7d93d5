/*
 * Shows the work locations and the attendance policy and lets a manager change both. readPlaces
 * turns one backend answer into Places, build makes the rows from it, and the controls start
 * detached tasks. Locations are edited in LocationForm, which sends its own command and closes
 * itself once that is done; the policy goes through savePolicy, either from HoursDialog or from
 * the checkbox. Both commands pass through send and guard. Widgets can go during a wait, so a task
 * that touches the page or form afterwards tests a QPointer first.
 */
#include "locations_page.h"

#include "attendance/clock/attendance_icons.h"
#include "attendance/everyone/coordinates.h"
#include "attendance/everyone/manager_page.h"
#include "attendance/position/position_source.h"
#include "attendance_strings.h"

#include "core/dialogs/await_dialog.h"
#include "core/providers/provider_scope.h"
#include "sync/detach.h"
#include "sync/json_read.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"
#include "ui/molecules/app_select.h"
#include "ui/section/guard.h"
#include "ui/section/section_list.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace kuvra {
namespace {

using Json = nlohmann::json;

// Handed to scrollingList because the add button lies over the bottom corner of the list.
constexpr int kFloatingButtonRoom = 88;
constexpr int kPadding = 24;
constexpr int kFormWidth = 420;
// Both the radius a new location starts with and the one sent when the radius text is not a whole
// number.
constexpr std::int64_t kDefaultRadius = 100;

const auto &texts() { return attendanceStrings().current(); }

QString branchName(const BranchNames &branches, const std::optional<QString> &id)
{
    if (id) {
        for (const auto &[branch, name] : branches) {
            if (branch == *id)
                return name;
        }
    }
    return texts().locations.allBranches;
}

bool knownBranch(const BranchNames &branches, const QString &id)
{
    return std::any_of(branches.begin(), branches.end(), [&](const auto &branch) { return branch.first == id; });
}

// A field with its unit after it.
QWidget *withUnit(AppField *field, const QString &unit)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(field, 1);
    QLabel *shown = plainLabel(unit, "unit");
    row->addWidget(shown, 0, Qt::AlignBottom);
    return box;
}

StyledText *smallText(const QString &text, const char *name, QWidget *parent)
{
    auto *shown = new StyledText(text, [](const AppTheme &theme) {
        return theme.textTheme.bodySmall.withColor(theme.scheme.onSurfaceVariant);
    }, parent);
    shown->setObjectName(QString::fromLatin1(name));
    return shown;
}

StyledText *dialogTitle(const QString &text, QWidget *parent)
{
    auto *title = new StyledText(text, [](const AppTheme &theme) {
        return theme.textTheme.titleLarge.withColor(theme.scheme.onSurface);
    }, parent);
    title->setObjectName(QStringLiteral("title"));
    return title;
}

// Writes guard's result to done. The bool must outlive the task: both callers keep it in their own
// coroutine frame and await the task there. name and arguments come by value because the sending
// outlasts the call.
QCoro::Task<void> send(QWidget *context, std::shared_ptr<AttendanceBackend> backend, QString name, Json arguments,
                       bool *done)
{
    auto guarded = guard(context, [backend, name, arguments]() -> QCoro::Task<void> {
        auto sending = backend->command(name, arguments);
        co_await sending;
    });
    *done = co_await guarded;
}

// Opens form window-modally; it goes once closed.
QCoro::Task<void> showForm(LocationForm *form)
{
    // The form deletes itself on accept or reject, so the pointer must not be used after the wait.
    form->setAttribute(Qt::WA_DeleteOnClose);
    auto asking = awaitDialog(form);
    co_await asking;
}

} // namespace

LocationsPage::LocationsPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("locationsPage"));
    everyone::pageColumn(this, texts().locations.title);
}

void LocationsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (std::exchange(placed_, true))
        return;
    QPointer<LocationsPage> self(this);
    everyone::placeWatched<Places>(this, static_cast<QVBoxLayout *>(layout()), everyone::backendOf(this), &readPlaces,
                                   [self](const Places &places, std::function<void()>) { return self->build(places); });
}

// Serves both the watched list and addLocation, and so takes the backend as its argument and uses
// nothing of the page.
QCoro::Task<Places> LocationsPage::readPlaces(std::shared_ptr<AttendanceBackend> backend)
{
    auto reading = backend->call(QStringLiteral("attendance.locations"));
    const Json answer = co_await reading;
    json::requireObject(answer, "The work locations");
    Places places;
    for (const Json &location : json::requireArrayField(answer, "locations"))
        places.locations.push_back(WorkLocation::fromJson(location));
    for (const auto &[id, name] : json::requireObjectField(answer, "branches").items()) {
        if (!name.is_string())
            throw TypeError("The name of branch " + id + " is not text but " + json::kindName(name));
        // nlohmann::json keeps object keys sorted, so the branches, and the form's choices after
        // them, come in order of id and not of name.
        places.branches.emplace_back(QString::fromStdString(id), QString::fromStdString(name.get<std::string>()));
    }
    places.policy = AttendancePolicy::fromJson(json::requireObjectField(answer, "policy"));
    co_return places;
}

// Makes everything anew from one Places. The functions given to the controls copy what they need
// out of places, which is only borrowed for this call, and hold the page through a QPointer.
QWidget *LocationsPage::build(const Places &places)
{
    const auto &words = texts().locations;
    QPointer<LocationsPage> self(this);
    QList<QWidget *> rows;
    if (places.locations.empty()) {
        QLabel *empty = plainLabel(words.empty, "empty");
        empty->setContentsMargins(16, 16, 16, 16);
        rows.append(empty);
    }
    for (const WorkLocation &location : places.locations) {
        QStringList details{branchName(places.branches, location.branch), words.radius.arg(location.radiusM)};
        if (!location.active)
            details << words.notInUse;
        auto *row = new ListRow(location.name, details.join(QStringLiteral(" · ")), nullptr, attendanceIcons::place);
        row->setObjectName(QStringLiteral("locationRow"));
        row->setProperty("locationId", location.id);
        if (location.active) {
            const BranchNames branches = places.branches;
            row->setOnTap([self, branches, location] {
                if (!self)
                    return;
                detach(showForm(new LocationForm(branches, location, self)), "The location form");
            });
        } else {
            row->setEnabled(false);
        }
        rows.append(row);
    }
    rows.append(divider());

    const AttendancePolicy policy = places.policy;
    auto *change = new AppButton(words.change, [self, policy] {
        if (self)
            detach(self->changeHours(policy), "Changing the limit for attendance sent late");
    }, AppButtonVariant::ghost);
    change->setObjectName(QStringLiteral("change"));
    auto *limit = new ListRow(words.offlineLimit, words.hours.arg(policy.offlineLimitHours), change);
    limit->setObjectName(QStringLiteral("limitRow"));
    rows.append(limit);

    auto *requireLocation = new QCheckBox(words.requireLocation);
    requireLocation->setObjectName(QStringLiteral("requireLocation"));
    // Set before the connect below, so that showing the loaded value does not send a command.
    requireLocation->setChecked(policy.requireLocation);
    requireLocation->setContentsMargins(16, 8, 16, 8);
    QPointer<QCheckBox> box(requireLocation);
    // With requireLocation false, a click arrives with on true: the box goes back to unchecked,
    // and a policy with the loaded hours and true is sent.
    connect(requireLocation, &QCheckBox::toggled, this, [self, box, policy](bool on) {
        // The switch shows the loaded policy until the Head's notice reloads the page.
        if (box) {
            // Without the blocker, setting the box back would emit toggled again and send a second
            // command.
            const QSignalBlocker quiet(box);
            box->setChecked(policy.requireLocation);
        }
        if (self)
            detach(self->savePolicy({policy.offlineLimitHours, on}), "Saving the attendance policy");
    });
    auto *switchRow = new QWidget;
    auto *switchLayout = new QHBoxLayout(switchRow);
    switchLayout->setContentsMargins(16, 8, 16, 8);
    switchLayout->addWidget(requireLocation);
    rows.append(switchRow);

    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    // List and button share one grid cell; the button is added later and so lies on top, kept to
    // the bottom right by its alignment.
    grid->addWidget(scrollingList(rows, kFloatingButtonRoom), 0, 0);
    auto *add = new AppButton(words.add, [self] {
        if (self)
            detach(self->addLocation(), "Adding a work location");
    });
    add->setIcon(attendanceIcons::addLocation);
    add->setObjectName(QStringLiteral("addLocation"));
    auto *corner = new QWidget;
    auto *cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 0, 16, 16);
    cornerLayout->addWidget(add);
    grid->addWidget(corner, 0, 0, Qt::AlignRight | Qt::AlignBottom);
    return content;
}

QCoro::Task<void> LocationsPage::addLocation()
{
    QPointer<LocationsPage> self(this);
    Places places;
    try {
        // The form offers the branches as they are now, not as the list last loaded them.
        auto reading = readPlaces(everyone::backendOf(this));
        places = co_await reading;
    } catch (const std::exception &) {
        co_return;
    }
    // The read takes time, and a page left in the meantime must not bring up a dialog.
    if (!self || !self->isVisible())
        co_return;
    auto showing = showForm(new LocationForm(places.branches, std::nullopt, self));
    co_await showing;
}

// loaded is the policy the list was built from. Its requireLocation is sent back unchanged beside
// the new hours, the mirror of what the checkbox does.
QCoro::Task<void> LocationsPage::changeHours(AttendancePolicy loaded)
{
    QPointer<LocationsPage> self(this);
    // Not opened by showForm, which would have it delete itself: the hours are read after it
    // closes, and deleteLater follows that.
    QPointer<HoursDialog> dialog = new HoursDialog(loaded.offlineLimitHours, this);
    auto asking = awaitDialog(dialog);
    const int answer = co_await asking;
    // Cancelling, a vanished dialog and text that is no whole number all end as nothing, and then
    // no command is sent: "12" gives 12, "12h" gives nothing.
    const std::optional<std::int64_t> hours = answer == QDialog::Accepted && dialog ? dialog->hours() : std::nullopt;
    if (dialog)
        dialog->deleteLater();
    if (!self || !self->isVisible() || !hours)
        co_return;
    auto saving = self->savePolicy({*hours, loaded.requireLocation});
    co_await saving;
}

QCoro::Task<void> LocationsPage::savePolicy(AttendancePolicy policy)
{
    bool done = false;
    auto sending = send(this, everyone::backendOf(this), QStringLiteral("attendance.savePolicy"),
                        Json{{"policy", policy.toJson()}}, &done);
    co_await sending;
}

// Edits location when given one and otherwise adds a new one; location_ decides the title, the
// checkbox, the starting texts and whether an id is sent. Texts are set only after save_ exists,
// because a change in name or coordinates calls refresh, which uses it.
LocationForm::LocationForm(BranchNames branches, std::optional<WorkLocation> location, QWidget *parent)
    : QDialog(parent), branches_(std::move(branches)), location_(std::move(location))
{
    const auto &words = texts().locations;
    setObjectName(QStringLiteral("locationForm"));
    setWindowTitle(location_ ? words.edit : words.add);
    setMinimumWidth(kFormWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(8);
    layout->addWidget(dialogTitle(windowTitle(), this));

    AppField::Options options;
    options.autofocus = true;
    options.onChanged = [this](const QString &) { refresh(); };
    name_ = new AppField(words.name, options, this);
    name_->setObjectName(QStringLiteral("name"));
    layout->addWidget(name_);

    // onChanged stays for the second field, as canSave depends on both texts; only the name takes
    // the focus.
    options.autofocus = false;
    point_ = new AppField(words.coordinates, options, this);
    point_->setObjectName(QStringLiteral("coordinates"));
    layout->addWidget(point_);
    layout->addWidget(smallText(words.coordinatesHelp, "coordinatesHelp", this));

    // No consent is asked here: the manager is placing a work location, not clocking in.
    if (ProviderScope::of(this).read(positionSourceProvider)) {
        auto *here = new AppButton(words.useThisPhone, [this] { detach(useThisPhone(), "Reading this phone's location"); },
                                   AppButtonVariant::ghost, AppButtonSize::medium, this);
        here->setIcon(attendanceIcons::myLocation);
        here->setObjectName(QStringLiteral("useThisPhone"));
        layout->addWidget(here, 0, Qt::AlignLeft);
    }

    AppField::Options radiusOptions;
    // No onChanged here: the radius has no part in canSave.
    radiusOptions.keyboardType = Qt::ImhDigitsOnly;
    radius_ = new AppField(words.radiusLabel, radiusOptions, this);
    radius_->setObjectName(QStringLiteral("radius"));
    layout->addWidget(withUnit(radius_, words.metres));

    branch_ = location_ ? location_->branch : std::nullopt;
    QList<std::optional<QString>> choices{std::nullopt};
    for (const auto &[id, name] : branches_)
        choices.append(id);
    // A branch the list does not know stays chosen, unseen, until another is picked.
    std::optional<std::optional<QString>> shown;
    // The outer optional says whether the select shows a choice, the inner one which, an empty
    // inner one being all branches. For "b9" missing from the list, shown stays empty while
    // branch_ keeps "b9" and location sends it.
    if (!branch_ || knownBranch(branches_, *branch_))
        shown = branch_;
    auto *select = new AppSelect<std::optional<QString>>(
        shown, choices, [this](const std::optional<QString> &picked) {
            // branch_ is what gets sent; the select is told separately so that it shows the same.
            // branchSelect_ is set just below, before anyone can pick.
            branch_ = picked;
            static_cast<AppSelect<std::optional<QString>> *>(branchSelect_)->setValue(picked);
        },
        words.branch, [this](const std::optional<QString> &id) { return branchName(branches_, id); }, QString(), this);
    select->setObjectName(QStringLiteral("branch"));
    branchSelect_ = select;
    layout->addWidget(select);

    if (location_) {
        // Made only when editing. Without it location sends active as true.
        active_ = new QCheckBox(words.inUse, this);
        active_->setObjectName(QStringLiteral("inUse"));
        active_->setChecked(location_->active);
        layout->addWidget(active_);
    }

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new AppButton(texts().cancel, [this] { reject(); }, AppButtonVariant::ghost,
                                 AppButtonSize::medium, this);
    cancel->setObjectName(QStringLiteral("cancel"));
    actions->addWidget(cancel);
    save_ = new AppButton(texts().save, {}, AppButtonVariant::primary, AppButtonSize::medium, this);
    save_->setObjectName(QStringLiteral("save"));
    actions->addWidget(save_);
    layout->addLayout(actions);

    if (location_) {
        name_->setText(location_->name);
        // 7000000 and -7257500 become "7.0, -7.2575", a form parseCoordinates accepts, so an
        // existing location can be saved without retyping them.
        point_->setText(degreesText(location_->latE6) + QStringLiteral(", ") + degreesText(location_->lngE6));
        radius_->setText(QString::number(location_->radiusM));
    } else {
        radius_->setText(QString::number(kDefaultRadius));
    }
    refresh();
}

// The name counts only if something is left after trimming, and busy_ holds off a second save
// while one is under way.
bool LocationForm::canSave() const
{
    return !busy_ && !name_->text().trimmed().isEmpty() && parseCoordinates(point_->text()).has_value();
}

// Puts the fields together for the command. The zeros for lat_e6 and lng_e6 are not reached from
// save, which starts only when the coordinates parse. No branch is sent as JSON null.
Json LocationForm::location() const
{
    const auto point = parseCoordinates(point_->text());
    Json sent{{"name", name_->text().toStdString()},
              {"lat_e6", point ? point->first : 0},
              {"lng_e6", point ? point->second : 0},
              {"radius_m", parseWholeNumber(radius_->text()).value_or(kDefaultRadius)},
              {"branch", branch_ ? Json(branch_->toStdString()) : Json()},
              {"active", active_ ? active_->isChecked() : true}};
    // A new location has no id to send.
    if (location_)
        sent["id"] = location_->id.toStdString();
    return sent;
}

void LocationForm::refresh()
{
    // Has to run after a change to the name, the coordinates or busy_. The press tests canSave
    // again before starting save.
    save_->setOnPressed(canSave() ? std::function<void()>([this] {
        if (canSave())
            detach(save(), "Saving a work location");
    })
                                  : std::function<void()>());
}

QCoro::Task<void> LocationForm::save()
{
    QPointer<LocationForm> self(this);
    // Must come before refresh, which reads it through canSave and so takes the button's action
    // away.
    busy_ = true;
    refresh();
    bool done = false;
    try {
        auto sending = send(this, ProviderScope::of(this).read(attendanceBackendProvider),
                            QStringLiteral("attendance.saveLocation"), Json{{"location", location()}}, &done);
        co_await sending;
    } catch (...) {
        // Cancelling during the wait can delete the form, so busy_ is reset only if it is still
        // there; the exception goes on to detach either way.
        if (self) {
            self->busy_ = false;
            self->refresh();
        }
        throw;
    }
    if (!self)
        co_return;
    busy_ = false;
    // A command that guard did not report as done leaves the form open with Save back, so the
    // manager can try again.
    if (done && isVisible())
        accept();
    else
        refresh();
}

// Replaces the coordinates text with the device's position. Without a source or a fix, or when the
// reading throws, the typed text stays as it is.
QCoro::Task<void> LocationForm::useThisPhone()
{
    QPointer<LocationForm> self(this);
    auto source = ProviderScope::of(this).read(positionSourceProvider);
    if (!source)
        co_return;
    std::optional<PositionFix> fix;
    try {
        auto reading = source->current();
        fix = co_await reading;
    } catch (const std::exception &) {
        co_return;
    }
    if (!self || !fix)
        co_return;
    point_->setText(degreesText(fix->latE6) + QStringLiteral(", ") + degreesText(fix->lngE6));
    refresh();
}

HoursDialog::HoursDialog(std::int64_t hours, QWidget *parent) : QDialog(parent)
{
    const auto &words = texts().locations;
    setObjectName(QStringLiteral("hoursDialog"));
    setWindowTitle(words.offlineLimit);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(8);
    layout->addWidget(dialogTitle(words.offlineLimit, this));
    AppField::Options options;
    options.autofocus = true;
    options.keyboardType = Qt::ImhDigitsOnly;
    // Enter does the same as Save. Neither checks the text; that is left to hours, once the dialog
    // has closed.
    options.onSubmitted = [this](const QString &) { accept(); };
    hours_ = new AppField(QString(), options, this);
    hours_->setObjectName(QStringLiteral("hours"));
    hours_->setText(QString::number(hours));
    layout->addWidget(withUnit(hours_, words.hoursUnit));

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new AppButton(texts().cancel, [this] { reject(); }, AppButtonVariant::ghost,
                                 AppButtonSize::medium, this);
    cancel->setObjectName(QStringLiteral("cancel"));
    actions->addWidget(cancel);
    auto *save = new AppButton(texts().save, [this] { accept(); }, AppButtonVariant::primary,
                               AppButtonSize::medium, this);
    save->setObjectName(QStringLiteral("save"));
    actions->addWidget(save);
    layout->addLayout(actions);
}

// Nothing when the text is not a whole number or does not fit 64 bits; changeHours then sends no
// command.
std::optional<std::int64_t> HoursDialog::hours() const { return parseWholeNumber(hours_->text()); }

} // namespace kuvra
