/*
 * Lists the people of the directory with a floating button to add one. A Watched view loads the
 * directory through readDirectory and hands it to build, which makes rows on demand; tapping an
 * active person leads to open, which pushes that person's page. The button lies outside the
 * layout, so each resize has to place it again.
 */
#include "people_page.h"

#include "people_strings.h"
#include "person_form.h"
#include "person_page.h"

#include "core/providers/provider_scope.h"
#include "core/routing/page_stack.h"
#include "ui/atoms/app_avatar.h"
#include "ui/atoms/app_button.h"
#include "ui/section/long_list.h"
#include "ui/section/section_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kuvra::people {
namespace {

// Distance of the floating button from the right and bottom edges.
constexpr int buttonMargin = 16;
// Room under the last row so that the floating button covers none.
constexpr int roomForButton = 88;

} // namespace

QString avatarText(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // Characters outside the basic plane, such as emoji, take two UTF-16 units; taking one would
    // leave half a character. The size is tested first so that at(1) stays in range.
    const bool pair = name.size() > 1 && name.at(0).isHighSurrogate() && name.at(1).isLowSurrogate();
    return name.left(pair ? 2 : 1);
}

QString directorySubtitle(const Person &person, const Branches &branches)
{
    QStringList parts;
    if (!person.active)
        parts.append(peopleStrings().current().noLongerWorksHere);
    parts.append(branchNameOf(person.branch, branches));
    parts.append(describeRoles(person.roles, branches));
    // Empty parts go before joining: someone active with branch "A" and no roles gets "A", without
    // a trailing dot.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" \u00b7 "));
}

PeoplePage::PeoplePage(RowExtras rowExtras, QWidget *parent) : QWidget(parent), rowExtras_(std::move(rowExtras))
{
    const auto &strings = peopleStrings().current();
    setObjectName(QStringLiteral("peoplePage"));
    setWindowTitle(strings.people);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget;
    auto *bar = new QHBoxLayout(header);
    bar->setContentsMargins(16, 8, 8, 8);
    bar->addWidget(plainLabel(strings.people, "pageTitle"), 1);
    layout->addWidget(header);

    QPointer<PeoplePage> self(this);
    auto *watched = new Watched<Directory>(
        [self]() -> QCoro::Task<std::optional<Directory>> {
            if (!self)
                throw StateError("The people page is gone");
            auto reading = readDirectory(backendOf(self));
            Directory directory = co_await reading;
            co_return directory;
        },
        [self] {
            if (!self)
                throw StateError("The people page is gone");
            return backendOf(self)->changes();
        },
        [self](QWidget *, const Directory &directory, std::function<void()>) { return self->build(directory); },
        panelTexts);
    watched->setObjectName(QStringLiteral("directoryWatched"));
    layout->addWidget(watched, 1);

    add_ = new AppButton(strings.addPerson, [self] {
        if (self)
            openPersonForm(self, backendOf(self), std::nullopt);
    });
    add_->setObjectName(QStringLiteral("addPerson"));
    add_->setIcon(icons::personAdd);
    // A child of the page but in no layout, so it floats over the list; the page owns it.
    add_->setParent(this);
    add_->raise();
    placeAddButton();
}

void PeoplePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

void PeoplePage::placeAddButton()
{
    const QSize hint = add_->sizeHint();
    // On a page of 400 by 600, a button of 120 by 40 is put at 264, 544, which leaves 16 free on
    // both sides.
    add_->setGeometry(width() - hint.width() - buttonMargin, height() - hint.height() - buttonMargin, hint.width(),
                      hint.height());
    // Raised again each time, so that it stays above its sibling widgets.
    add_->raise();
}

// Copies the directory once into shared, constant data. The row functions run later, when the
// reference passed in may be gone, and each holds a share that keeps the data alive.
QWidget *PeoplePage::build(const Directory &directory)
{
    // A company can be large: the rows are made as they come into view.
    auto shared = std::make_shared<const Directory>(directory);
    QPointer<PeoplePage> self(this);
    auto makeRow = [self, shared](int at) -> QWidget * {
        const Person &person = shared->people.at(at);
        auto *row = new ListRow(person.name, directorySubtitle(person, shared->branches));
        row->setObjectName(QStringLiteral("personRow"));
        row->setProperty("personId", person.id);
        auto *avatar = new AppAvatar(person.name, 40);
        avatar->setObjectName(QStringLiteral("personAvatar"));
        avatar->setShownText(avatarText(person.name));
        row->setLeading(avatar);
        if (person.active) {
            // The tap handler takes its own copy of the id and so does not depend on the
            // directory, which a reload replaces.
            const QString id = person.id;
            row->setOnTap([self, id] {
                if (self)
                    self->open(id);
            });
        } else {
            // People who have left stay listed, but greyed out and without a tap handler, so their
            // page cannot be opened from here.
            row->setEnabled(false);
        }
        return row;
    };
    // Gives a row's name straight from the data, without making the row.
    auto text = [shared](int at) { return shared->people.at(at).name; };
    return longList(int(shared->people.size()), std::move(makeRow), std::move(text), roomForButton);
}

void PeoplePage::open(const QString &personId)
{
    // The person page gets a child scope holding the same backend as this page, so both talk to
    // the Head through one object.
    auto scope = ProviderScope::sharedOf(this)->child();
    scope->overrideWithValue(peopleBackendProvider, backendOf(this));
    auto *page = new PersonPage(personId, rowExtras_);
    // Attached before the page is pushed, so that the scope is in place when the page is first
    // shown. It is not there yet while PersonPage's constructor runs.
    ProviderScope::attach(page, scope);
    pushPage(this, page);
}

} // namespace kuvra::people
