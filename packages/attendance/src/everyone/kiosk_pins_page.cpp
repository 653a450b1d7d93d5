/*
 * Lists the staff with whether each has a kiosk PIN, and sends the commands that set or delete
 * one. read joins the people list with the kiosk roster into a KioskPins, from which build makes a
 * row per person, with a menu for those who have a branch. A menu choice starts a detached task:
 * setting first waits for PinDialog, deleting goes straight to say, which sends the command under
 * guard. The page or the dialog can go while setPin waits, so it holds both through QPointer and
 * tests them before going on.
 */
#include "kiosk_pins_page.h"

#include "attendance/clock/attendance_icons.h"
#include "attendance/everyone/manager_page.h"
#include "attendance_strings.h"

#include "core/dialogs/await_dialog.h"
#include "sync/detach.h"
#include "sync/json_read.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/app_icon_button.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"
#include "ui/section/guard.h"
#include "ui/section/section_list.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>

namespace kuvra {
namespace {

using Json = nlohmann::json;

constexpr int kMenuItemHeight = 48;
constexpr int kPadding = 24;
constexpr int kWidth = 360;

const auto &texts() { return attendanceStrings().current(); }

using json::valueAt;

QString textOf(const Json &value) { return QString::fromStdString(value.get<std::string>()); }

} // namespace

KioskPinsPage::KioskPinsPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("kioskPinsPage"));
    everyone::pageColumn(this, texts().pins.title);
}

void KioskPinsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show places the list, in the layout that comes from the constructor's
    // pageColumn call.
    if (std::exchange(placed_, true))
        return;
    QPointer<KioskPinsPage> self(this);
    everyone::placeWatched<KioskPins>(this, static_cast<QVBoxLayout *>(layout()), everyone::backendOf(this), &read,
                                      [self](const KioskPins &pins, std::function<void()>) { return self->build(pins); });
}

// Calls the backend twice in turn and fills pins only once both answers are in; an exception on
// the way leaves no half-filled result.
QCoro::Task<KioskPins> KioskPinsPage::read(std::shared_ptr<AttendanceBackend> backend)
{
    auto listing = backend->call(QStringLiteral("people.list"));
    const Json people = co_await listing;
    json::requireObject(people, "The people list");
    auto rostering = backend->call(QStringLiteral("attendance.kioskRoster"));
    const Json roster = co_await rostering;
    if (!roster.is_array())
        throw TypeError("The kiosk roster is not a list but " + json::kindName(roster));

    KioskPins pins;
    for (const Json &person : json::requireArrayField(people, "people")) {
        json::requireObject(person, "A person");
        if (valueAt(person, "active") != true)
            continue;
        const Json &roles = json::requireArrayField(person, "roles");
        if (std::find(roles.begin(), roles.end(), Json("owner")) != roles.end())
            continue;
        const Json &branch = valueAt(person, "branch");
        // A branch that is not text is kept as nullopt rather than refused, and build shows that
        // person without a menu.
        pins.people.push_back({branch.is_string() ? std::optional<QString>(textOf(branch)) : std::nullopt,
                               QString::fromStdString(json::requireString(person, "id")),
                               QString::fromStdString(json::requireString(person, "name"))});
    }
    for (const Json &entry : roster) {
        json::requireObject(entry, "A kiosk roster entry");
        // Order does not matter here and a repeated person counts once, since build only asks
        // whether an id is in the set.
        pins.withPin.insert(QString::fromStdString(json::requireString(entry, "person")));
    }
    for (const auto &[id, name] : json::requireObjectField(people, "branches").items()) {
        if (!name.is_string())
            throw TypeError("The name of branch " + id + " is not text but " + json::kindName(name));
        pins.branches[QString::fromStdString(id)] = textOf(name);
    }
    co_return pins;
}

// Makes all rows anew from one KioskPins. A person without a PIN in branch "b1", named North, gets
// the subtitle "North · " followed by words.noPin; a branch id without a name shows "?".
QWidget *KioskPinsPage::build(const KioskPins &pins)
{
    const auto &words = texts().pins;
    QList<QWidget *> rows;
    QLabel *explanation = plainLabel(words.explanation, "explanation");
    explanation->setWordWrap(true);
    explanation->setContentsMargins(16, 12, 16, 12);
    rows.append(explanation);

    QPointer<KioskPinsPage> self(this);
    for (const PinPerson &person : pins.people) {
        if (!person.branch) {
            auto *row = new ListRow(person.name, words.noBranch);
            row->setObjectName(QStringLiteral("personRow"));
            // No branch means no menu, so no PIN command can start from this row.
            row->setEnabled(false);
            rows.append(row);
            continue;
        }
        const bool hasPin = pins.withPin.contains(person.id);
        const auto branch = pins.branches.find(*person.branch);
        const QString subtitle = (branch == pins.branches.end() ? QStringLiteral("?") : branch->second)
                                 + QStringLiteral(" · ") + (hasPin ? words.hasPin : words.noPin);

        auto *menuButton = new AppIconButton(attendanceIcons::moreVertical, {}, AppIconButtonVariant::ghost);
        menuButton->setObjectName(QStringLiteral("personMenu"));
        menuButton->setAccessibleName(person.name);
        // As a child of the button, the menu is destroyed together with it.
        auto *menu = new QMenu(menuButton);
        menu->setObjectName(QStringLiteral("personActions"));
        menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: %1px; }").arg(kMenuItemHeight));
        QAction *set = menu->addAction(words.setPin);
        set->setObjectName(QStringLiteral("set"));
        // person is copied into the function, because pins is only borrowed for the length of
        // build and the click comes later.
        connect(set, &QAction::triggered, this, [self, person] {
            if (self)
                detach(self->setPin(person), "Setting a kiosk PIN");
        });
        if (hasPin) {
            QAction *clear = menu->addAction(words.deletePin);
            clear->setObjectName(QStringLiteral("clear"));
            connect(clear, &QAction::triggered, this, [self, id = person.id] {
                if (self)
                    detach(self->say(QStringLiteral("attendance.clearKioskPin"), Json{{"person", id.toStdString()}}),
                           "Deleting a kiosk PIN");
            });
        }
        QPointer<AppIconButton> button(menuButton);
        // popup returns at once, unlike exec. Testing button covers menu too, as the menu is its
        // child. The menu opens at the button's lower left corner.
        menuButton->setOnTap([button, menu] {
            if (button)
                menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        });

        auto *row = new ListRow(person.name, subtitle, menuButton);
        row->setObjectName(QStringLiteral("personRow"));
        rows.append(row);
    }
    return scrollingList(rows);
}

// Takes person by value, since the task goes on after the menu action that started it has
// returned.
QCoro::Task<void> KioskPinsPage::setPin(PinPerson person)
{
    QPointer<KioskPinsPage> self(this);
    QPointer<PinDialog> dialog = new PinDialog(person.name, this);
    auto asking = awaitDialog(dialog);
    const int answer = co_await asking;
    // The text has to be taken before the dialog is deleted, and only if it still exists: as a
    // child of the page it may have gone during the wait.
    const QString pin = answer == QDialog::Accepted && dialog ? dialog->pin() : QString();
    if (dialog)
        dialog->deleteLater();
    // If the page has been closed or hidden meanwhile, the typed PIN is dropped and nothing is
    // sent.
    if (!self || !self->isVisible() || answer != QDialog::Accepted)
        co_return;
    auto saying = self->say(QStringLiteral("attendance.setKioskPin"),
                            Json{{"person", person.id.toStdString()}, {"pin", pin.toStdString()}});
    co_await saying;
}

QCoro::Task<void> KioskPinsPage::say(QString command, Json arguments)
{
    auto backend = everyone::backendOf(this);
    // The function holds its own copies of backend, command and arguments, so it does not need the
    // page while the command is under way.
    auto guarded = guard(this, [backend, command, arguments]() -> QCoro::Task<void> {
        auto sending = backend->command(command, arguments);
        co_await sending;
    });
    co_await guarded;
}

PinDialog::PinDialog(const QString &name, QWidget *parent) : QDialog(parent)
{
    const auto &words = texts().pins;
    setObjectName(QStringLiteral("pinDialog"));
    setWindowTitle(words.dialogTitle + name);
    setFixedWidth(kWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(8);
    auto *title = new StyledText(words.dialogTitle + name, [](const AppTheme &theme) {
        return theme.textTheme.titleLarge.withColor(theme.scheme.onSurface);
    }, this);
    title->setObjectName(QStringLiteral("title"));
    layout->addWidget(title);

    AppField::Options options;
    options.autofocus = true;
    // Only a hint to on-screen keyboards; other input can still bring letters, so valid checks the
    // text.
    options.keyboardType = Qt::ImhDigitsOnly;
    options.onChanged = [this](const QString &) { refresh(); };
    pin_ = new AppField(words.pinLabel, options, this);
    pin_->setObjectName(QStringLiteral("pin"));
    // Cuts typed or pasted text at six characters, which leaves valid to catch too few characters
    // and anything but digits.
    pin_->lineEdit()->setMaxLength(maxLength);
    layout->addWidget(pin_);
    auto *under = new QHBoxLayout;
    auto *help = new StyledText(words.help, [](const AppTheme &theme) {
        return theme.textTheme.bodySmall.withColor(theme.scheme.onSurfaceVariant);
    }, this);
    help->setObjectName(QStringLiteral("help"));
    under->addWidget(help, 1);
    counter_ = new StyledText(QString(), [](const AppTheme &theme) {
        return theme.textTheme.bodySmall.withColor(theme.scheme.onSurfaceVariant);
    }, this);
    counter_->setObjectName(QStringLiteral("counter"));
    counter_->setAlignment(Qt::AlignRight);
    under->addWidget(counter_);
    layout->addLayout(under);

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
    // Comes last because refresh uses pin_, counter_ and save_. With the field still empty it
    // writes "0/6" and leaves Save without an action.
    refresh();
}

QString PinDialog::pin() const { return pin_->text(); }

bool PinDialog::valid() const
{
    // Anchored at the very end: "$" alone would also take a PIN followed by a line break.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4,6}")));
    return pattern.match(pin_->text()).hasMatch();
}

void PinDialog::refresh()
{
    counter_->setText(QStringLiteral("%1/%2").arg(pin_->text().size()).arg(maxLength));
    // "123" takes the action away and "1234" puts it back. The press tests valid again, so this
    // path reaches accept only with a PIN that fits.
    save_->setOnPressed(valid() ? std::function<void()>([this] {
        if (valid())
            accept();
    })
                                : std::function<void()>());
}

} // namespace kuvra
