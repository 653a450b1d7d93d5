#pragma once

#include "person.h"

#include <QDialog>

#include <optional>

namespace kuvra {
class AppButton;
class AppField;
template<typename T>
class AppSelect;
} // namespace kuvra

namespace kuvra::people {

// The dialog that adds a person (none given) or edits one's name, phone, e-mail and branch. It
// reads the branches once when it opens and sends "people.save"; the pages change on the Head's
// notice that follows.
class PersonForm final : public QDialog {
    Q_OBJECT
public:
    PersonForm(std::shared_ptr<PeopleBackend> backend, std::optional<Person> person, QWidget *parent = nullptr);

    const std::optional<QString> &branch() const { return branch_; }
    // What "Save" sends.
    nlohmann::json saveArguments() const;
    // Saves through the guard; closes on success, keeps what was typed on a refusal.
    QCoro::Task<void> save();

private:
    QCoro::Task<void> readBranches();
    void refresh();

    std::shared_ptr<PeopleBackend> backend_;
    std::optional<Person> person_;
    std::optional<QString> branch_;
    std::optional<Directory> directory_;
    AppField *name_;
    AppField *phone_;
    AppField *email_;
    AppSelect<std::optional<QString>> *branchSelect_;
    AppButton *save_;
};

// Opens the form over context, window-modal, without waiting for it.
PersonForm *openPersonForm(QWidget *context, std::shared_ptr<PeopleBackend> backend, std::optional<Person> person);

} // namespace kuvra::people
