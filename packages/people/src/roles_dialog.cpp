/*
 * Edits a person's roles and sends the new list as a whole. "admin" and the manager of each listed
 * branch are ticks kept in roles_; other roles are typed as text parted by commas. chosen joins
 * the two, and save sends the result through the guard and closes the dialog on success. The
 * dialog works on its own copies of the person and the branches, so a reload of the page behind it
 * changes nothing here.
 */
#include "roles_dialog.h"

#include "people_frame.h"
#include "people_strings.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"

#include "sync/detach.h"
#include "theme/material/app_theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace kuvra::people {
namespace {

using Json = nlohmann::json;

const QString admin = QStringLiteral("admin");
// Must match the prefix that describeRoles in person.cpp reads.
const QString managerPrefix = QStringLiteral("manager@");

bool isPositional(const QString &role) { return role == admin || role.startsWith(managerPrefix); }

} // namespace

RolesDialog::RolesDialog(std::shared_ptr<PeopleBackend> backend, Person person, Branches branches, QWidget *parent)
    : QDialog(parent), backend_(std::move(backend)), person_(std::move(person)), branches_(std::move(branches))
{
    const auto &strings = peopleStrings().current();
    setObjectName(QStringLiteral("rolesDialog"));
    setWindowTitle(strings.rolesForm.rolesFor.arg(person_.name));
    QStringList others;
    // Has to run before the ticks are made, as check reads roles_. From {"admin", "cashier",
    // "manager@b1"} roles_ gets all three and the text field only "cashier".
    for (const QString &role : std::as_const(person_.roles)) {
        if (!roles_.contains(role))
            roles_.append(role);
        if (!isPositional(role))
            others.append(role);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(8);
    auto *title = new StyledText(windowTitle(), [](const AppTheme &theme) { return theme.textTheme.titleLarge; });
    title->setObjectName(QStringLiteral("rolesTitle"));
    layout->addWidget(title);
    layout->addWidget(check(admin, strings.roles.admin));
    // A manager role for a branch not listed gets no tick, but stays in roles_ and is sent again
    // by save.
    for (auto branch = branches_.cbegin(); branch != branches_.cend(); ++branch)
        layout->addWidget(check(managerPrefix + branch.key(), strings.roles.manager + branch.value()));

    AppField::Options options;
    options.hint = strings.rolesForm.otherRolesHint;
    others_ = new AppField(strings.rolesForm.otherRoles, options);
    others_->setObjectName(QStringLiteral("otherRoles"));
    others_->setText(others.join(QStringLiteral(", ")));
    layout->addWidget(others_);
    auto *note = new StyledText(strings.rolesForm.note, [](const AppTheme &theme) { return theme.textTheme.bodySmall; });
    note->setObjectName(QStringLiteral("rolesNote"));
    layout->addWidget(note);
    layout->addStretch(1);

    QPointer<RolesDialog> self(this);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new AppButton(strings.cancel, [self] {
        if (self)
            self->reject();
    }, AppButtonVariant::ghost);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *save = new AppButton(strings.form.save, [self] {
        if (self)
            detach(self->save(), "Saving a person's roles");
    });
    save->setObjectName(QStringLiteral("saveButton"));
    actions->addWidget(cancel);
    actions->addWidget(save);
    layout->addLayout(actions);
    resize(440, 480);
}

QCheckBox *RolesDialog::check(const QString &role, const QString &label)
{
    auto *box = new QCheckBox(label);
    box->setObjectName(QStringLiteral("roleCheck"));
    box->setProperty("role", role);
    // Ticked before toggled is connected; otherwise opening the dialog would run the handler and
    // could reorder roles_.
    box->setChecked(roles_.contains(role));
    QPointer<RolesDialog> self(this);
    connect(box, &QCheckBox::toggled, this, [self, role](bool checked) {
        if (!self)
            return;
        // Removing first rules out duplicates, and a role ticked again moves to the end.
        self->roles_.removeAll(role);
        if (checked)
            self->roles_.append(role);
    });
    return box;
}

// Roles from roles_ come first, in its order; only positional ones count there, so clearing
// another role from the text drops it. With {"admin", "cashier"} in roles_ and the text "Driver,
// cashier,, admin" the result is admin, driver, cashier: text is lower-cased, the empty part
// skipped and the second "admin" dropped.
QStringList RolesDialog::chosen() const
{
    QStringList chosen;
    for (const QString &role : roles_)
        if (isPositional(role))
            chosen.append(role);
    for (const QString &part : others_->text().split(QLatin1Char(','))) {
        const QString role = part.trimmed().toLower();
        if (!role.isEmpty() && !chosen.contains(role))
            chosen.append(role);
    }
    return chosen;
}

QCoro::Task<void> RolesDialog::save()
{
    QPointer<RolesDialog> self(this);
    const auto backend = backend_;
    // Made as an array so that having no roles is sent as [] and not as null.
    Json roles = Json::array();
    for (const QString &role : chosen())
        roles.push_back(role.toStdString());
    const Json arguments{{"id", person_.id.toStdString()}, {"roles", roles}};
    auto guarded = peopleGuard(this, [backend, arguments]() -> QCoro::Task<void> {
        auto sending = backend->command(QStringLiteral("people.setRoles"), arguments);
        co_await sending;
    });
    const bool saved = co_await guarded;
    // The dialog may have been cancelled, or deleted, while the command ran; then it must not be
    // accepted.
    if (saved && self && self->isVisible())
        self->accept();
}

RolesDialog *openRolesDialog(QWidget *context, std::shared_ptr<PeopleBackend> backend, Person person, Branches branches)
{
    auto *dialog = new RolesDialog(std::move(backend), std::move(person), std::move(branches), context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    return dialog;
}

} // namespace kuvra::people
