/*
 * Builds the dialog for a person's details, keeps its choices in step and sends them. Typing a
 * name or picking a branch ends in refresh, which puts branch_ into the select and arms or disarms
 * the save button. The branch names arrive later through readBranches; until then directory_ is
 * empty and the select works with ids. save takes its arguments before it waits, and after a wait
 * the coroutines check a QPointer, because the dialog may have been deleted meanwhile.
 */
#include "person_form.h"

#include "people_frame.h"
#include "people_strings.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"
#include "ui/molecules/app_select.h"

#include "sync/detach.h"
#include "theme/material/app_theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace kuvra::people {
namespace {

using Json = nlohmann::json;
using BranchChoice = std::optional<QString>;

} // namespace

PersonForm::PersonForm(std::shared_ptr<PeopleBackend> backend, std::optional<Person> person, QWidget *parent)
    : QDialog(parent), backend_(std::move(backend)), person_(std::move(person))
{
    const auto &strings = peopleStrings().current();
    setObjectName(QStringLiteral("personForm"));
    setWindowTitle(person_ ? strings.form.editDetails : strings.form.addPerson);
    // Set before the select is made, which takes branch_ as its first value.
    if (person_)
        branch_ = person_->branch;
    QPointer<PersonForm> self(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(12);
    auto *title = new StyledText(windowTitle(), [](const AppTheme &theme) { return theme.textTheme.titleLarge; });
    title->setObjectName(QStringLiteral("formTitle"));
    layout->addWidget(title);

    AppField::Options nameOptions;
    nameOptions.autofocus = true;
    nameOptions.onChanged = [self](const QString &) {
        if (self)
            self->refresh();
    };
    name_ = new AppField(strings.form.name, nameOptions);
    name_->setObjectName(QStringLiteral("nameField"));
    AppField::Options phoneOptions;
    phoneOptions.keyboardType = Qt::ImhDialableCharactersOnly;
    phone_ = new AppField(strings.form.phoneNumber, phoneOptions);
    phone_->setObjectName(QStringLiteral("phoneField"));
    AppField::Options emailOptions;
    emailOptions.keyboardType = Qt::ImhEmailCharactersOnly;
    email_ = new AppField(strings.form.email, emailOptions);
    email_->setObjectName(QStringLiteral("emailField"));
    if (person_) {
        name_->setText(person_->name);
        phone_->setText(person_->phone.value_or(QString()));
        email_->setText(person_->email.value_or(QString()));
    }
    layout->addWidget(name_);
    layout->addWidget(phone_);
    layout->addWidget(email_);

    // Starts with "No branch" as its one option, even when branch_ holds an id; readBranches
    // brings the others.
    branchSelect_ = new AppSelect<BranchChoice>(
        BranchChoice(branch_), QList<BranchChoice>{std::nullopt},
        [self](const BranchChoice &choice) {
            if (!self)
                return;
            // Stored before refresh, which hands branch_ back to the select and would otherwise
            // restore the old choice.
            self->branch_ = choice;
            self->refresh();
        },
        strings.form.branch,
        [self](const BranchChoice &choice) -> QString {
            if (!choice)
                return peopleStrings().current().form.noBranch;
            // For the id b7 this answers "b7" until the directory is there, then the branch's
            // name; an unlisted branch stays with its id.
            if (self && self->directory_)
                return self->directory_->branches.value(*choice, *choice);
            return *choice;
        },
        QString());
    branchSelect_->setObjectName(QStringLiteral("branchSelect"));
    layout->addWidget(branchSelect_);
    layout->addStretch(1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new AppButton(strings.cancel, [self] {
        if (self)
            self->reject();
    }, AppButtonVariant::ghost);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    save_ = new AppButton(strings.form.save);
    save_->setObjectName(QStringLiteral("saveButton"));
    actions->addWidget(cancel);
    actions->addWidget(save_);
    layout->addLayout(actions);

    resize(480, 480);
    // Needs the name field, the select and the save button, so it comes after they are made; it
    // decides whether the button gets its first handler.
    refresh();
    // A QCoro task runs at once up to its first wait, so this starts only when the select it fills
    // exists.
    detach(readBranches(), "Reading the branches of the person form");
}

QCoro::Task<void> PersonForm::readBranches()
{
    QPointer<PersonForm> self(this);
    const auto backend = backend_;
    std::optional<Directory> read;
    try {
        auto reading = readDirectory(backend);
        read = co_await reading;
    } catch (const std::exception &) {
        // Without the directory only "No branch" is offered.
        co_return;
    }
    if (!self)
        co_return;
    self->directory_ = std::move(read);
    QList<BranchChoice> choices{std::nullopt};
    for (auto branch = self->directory_->branches.cbegin(); branch != self->directory_->branches.cend(); ++branch)
        choices.append(branch.key());
    // A branch the directory lacks is not offered, but branch_ keeps its id and Save sends it
    // unless another is picked.
    self->branchSelect_->setOptions(choices);
}

void PersonForm::refresh()
{
    branchSelect_->setValue(BranchChoice(branch_));
    QPointer<PersonForm> self(this);
    // A name of blanks counts as none: the button loses its handler and a press saves nothing.
    if (name_->text().trimmed().isEmpty()) {
        save_->setOnPressed({});
        return;
    }
    save_->setOnPressed([self] {
        if (self)
            detach(self->save(), "Saving a person");
    });
}

Json PersonForm::saveArguments() const
{
    Json person = Json::object();
    // Only an edited person has an id to send; a new one goes without the key.
    if (person_)
        person["id"] = person_->id.toStdString();
    person["name"] = name_->text().toStdString();
    person["phone"] = phone_->text().toStdString();
    person["email"] = email_->text().toStdString();
    // No branch is sent as null, while an empty phone or e-mail is sent as empty text.
    person["branch"] = branch_ ? Json(branch_->toStdString()) : Json();
    return Json{{"person", person}};
}

QCoro::Task<void> PersonForm::save()
{
    // Checked again because save is public and can run without the button; loading turns away a
    // second run.
    if (name_->text().trimmed().isEmpty() || save_->loading())
        co_return;
    QPointer<PersonForm> self(this);
    const auto backend = backend_;
    const Json arguments = saveArguments();
    // One save at a time: a second press while the first runs would send it twice.
    save_->setLoading(true);
    bool saved = false;
    std::exception_ptr failure;
    try {
        auto guarded = peopleGuard(this, [backend, arguments]() -> QCoro::Task<void> {
            auto sending = backend->command(QStringLiteral("people.save"), arguments);
            co_await sending;
        });
        saved = co_await guarded;
    } catch (...) {
        // Kept for later so that the button stops loading on failure too; the exception then goes
        // on to the caller.
        failure = std::current_exception();
    }
    if (self)
        self->save_->setLoading(false);
    if (failure)
        std::rethrow_exception(failure);
    // A form cancelled during the save is hidden or gone and must not be accepted after that.
    if (saved && self && self->isVisible())
        self->accept();
}

PersonForm *openPersonForm(QWidget *context, std::shared_ptr<PeopleBackend> backend, std::optional<Person> person)
{
    auto *form = new PersonForm(std::move(backend), std::move(person), context);
    // The form deletes itself on closing, so the returned pointer is good only until then.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::WindowModal);
    form->open();
    return form;
}

} // namespace kuvra::people
