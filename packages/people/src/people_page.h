#pragma once

#include "people_frame.h"

#include <QWidget>

namespace kuvra {
class AppButton;
}

namespace kuvra::people {

// The people section's page: everyone in the company with their branch and roles, reloaded on
// every "people" notice. An active person's row opens their page; "Add person" opens the form.
// Reads its backend from peopleBackendProvider.
class PeoplePage final : public QWidget {
    Q_OBJECT
public:
    explicit PeoplePage(RowExtras rowExtras = {}, QWidget *parent = nullptr);

    const RowExtras &rowExtras() const { return rowExtras_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *build(const Directory &directory);
    void open(const QString &personId);
    void placeAddButton();

    RowExtras rowExtras_;
    AppButton *add_;
};

// What a person's avatar shows: the first character of the name as stored, or "?" for none.
QString avatarText(const QString &name);

// The line under a person's name in the directory.
QString directorySubtitle(const Person &person, const Branches &branches);

} // namespace kuvra::people
