/*
 * Builds the administration list of posts and the page that shows who has read one of them. The
 * list sits in a Watched widget that is given three functions: one loads and checks posts and
 * options, one names the changes to follow, and one builds the widgets from the loaded data. Rows
 * are made late, so they share ownership of that data and hold the page through a QPointer. A
 * click on a row leads to the form for a draft and to the receipts otherwise, while menu choices
 * go through choose() to a guarded backend command. The receipts page loads once, from its
 * constructor.
 */
#include "admin_page.h"

#include "announcements_frame.h"
#include "announcements_strings.h"
#include "post_form.h"
#include "post_row.h"
#include "posted_on.h"

#include "core/providers/provider_scope.h"
#include "theme/material/app_fonts.h"
#include "core/routing/page_stack.h"
#include "ui/section/long_list.h"
#include "ui/atoms/app_button.h"
#include "ui/section/guard.h"
#include "ui/section/watched.h"

#include "sync/detach.h"
#include "sync/json_read.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kuvra::announcements {
namespace {

using Json = nlohmann::json;

const char *separator = " \u00b7 ";

// Gives an empty string for a value that is not a text, so a missing or odd title leaves a blank
// label instead of throwing.
QString text(const Json &value) { return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString(); }

const Json &at(const Json &object, const char *key) { return json::valueAt(object, key); }

// What the rows and the form read of a post: a text "id", and "audiences" a list of objects
// whose "kind" is a text and whose "key" is a text or none.
void requirePost(const Json &post)
{
    if (!post.is_object())
        throw TypeError("A post is not an object");
    json::requireString(post, "id");
    const Json &audiences = json::requireArrayField(post, "audiences");
    // One bad audience rejects the post, and load() lets that end the whole load. tile() can
    // therefore pass "kind" and "key" on without checking them again.
    for (const Json &audience : audiences) {
        if (!audience.is_object() || !at(audience, "kind").is_string()
            || !(at(audience, "key").is_string() || at(audience, "key").is_null()))
            throw TypeError("An audience is not an object with a text \"kind\" and a text or no \"key\"");
    }
}

// The cases are tried in order: draft, archived, ended, then the read count. An archived post
// whose end date has passed is thus called archived, not ended.
QString stateWord(const Json &post, std::int64_t nowMs)
{
    const auto &strings = announcementsStrings().current().admin;
    const Json &status = at(post, "status");
    if (status == "draft")
        return strings.draft;
    if (status == "archived")
        return strings.archived;
    // A post without a readable end date never ends. The comparison is strict: with an end at 1000
    // ms the post still shows its read count at 1000 and is ended from 1001 on.
    if (const auto ends = parseMoment(at(post, "expiresAt")); ends && ends->toMSecsSinceEpoch() < nowMs)
        return strings.ended;
    // dump() writes the JSON value as it stands, so 12 becomes "12" and a value that is not a
    // number is shown instead of throwing.
    const auto number = [](const Json &value) { return QString::fromStdString(value.dump()); };
    return strings.readBy.arg(number(at(post, "readCount")), number(at(post, "audienceSize")));
}

QWidget *progress()
{
    auto *bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("receiptsProgress"));
    // Equal minimum and maximum make Qt show a busy bar without a percentage, as the length of the
    // wait is unknown.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(160);
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->addStretch(1);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}

} // namespace

// The system clock is not owned by the provider, so the shared pointer gets a deleter that does
// nothing. With the default deleter the last release would try to delete it.
const Provider<Clock> announcementsClockProvider(QStringLiteral("announcementsClockProvider"),
    [](ProviderContainer &) { return std::shared_ptr<Clock>(&Clock::system(), [](Clock *) {}); });

AnnouncementsAdminPage::AnnouncementsAdminPage(QWidget *parent) : QWidget(parent)
{
    const auto &strings = announcementsStrings().current().admin;
    setObjectName(QStringLiteral("announcementsAdminPage"));
    setWindowTitle(strings.announcements);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 4, 8, 4);
    bar->addStretch(1);
    auto *refreshing = new QToolButton;
    refreshing->setObjectName(QStringLiteral("refreshAction"));
    refreshing->setText(QString(QChar(glyphs::refresh)));
    refreshing->setFont(iconFont(22));
    refreshing->setToolTip(strings.refresh);
    refreshing->setAccessibleName(strings.refresh);
    connect(refreshing, &QToolButton::clicked, this, &AnnouncementsAdminPage::refresh);
    bar->addWidget(refreshing);
    layout->addLayout(bar);
    // Must follow the creation of the layout, because placeList() fetches it through layout() and
    // appends the list below the bar.
    placeList();
}

// Looked up at each call instead of being stored. AnnouncementsPage attaches the scope after this
// page is constructed, so the constructor must not call this itself; placeList() merely hands over
// functions that do.
std::shared_ptr<AnnouncementsBackend> AnnouncementsAdminPage::backend() const
{
    return ProviderScope::of(this).read(announcementsBackendProvider);
}

void AnnouncementsAdminPage::refresh()
{
    // The count goes onto the new list as its "reload" property: 0 for the first list, 1 after one
    // refresh.
    ++reloads_;
    placeList();
}

// Used for the first list and for each refresh. A new Watched starts without the data of the old
// one, which is what makes a refresh load afresh.
void AnnouncementsAdminPage::placeList()
{
    // Deletion waits for the event loop, so the old list is hidden at once; otherwise it could
    // stay visible beside its successor until then.
    if (list_) {
        layout()->removeWidget(list_);
        list_->hide();
        list_->deleteLater();
    }
    // The functions below can run after the page is destroyed, so they hold a guarded pointer and
    // test it before use.
    QPointer<AnnouncementsAdminPage> self(this);
    // Shared: the list's rows read the posts while they come into view.
    using Shared = std::shared_ptr<const Loaded>;
    auto *watched = new Watched<Shared>(
        [self]() -> QCoro::Task<std::optional<Shared>> {
            if (!self)
                throw StateError("The administration page is gone");
            auto loading = self->load();
            std::optional<Loaded> loaded = co_await loading;
            if (!loaded)
                co_return std::nullopt;
            co_return std::make_shared<const Loaded>(std::move(*loaded));
        },
        [self] {
            // There is no backend to ask once the page is gone, and this function has no empty
            // result to give, so it throws.
            if (!self)
                throw StateError("The administration page is gone");
            return self->backend()->changes();
        },
        [self](QWidget *, const Shared &loaded, std::function<void()>) { return self->build(loaded); }, panelTexts);
    watched->setObjectName(QStringLiteral("adminWatched"));
    watched->setProperty("reload", reloads_);
    list_ = watched;
    // The cast relies on the constructor having installed a QVBoxLayout. The stretch of 1 gives
    // the list the height that the bar leaves.
    static_cast<QVBoxLayout *>(layout())->addWidget(watched, 1);
    // The first list is placed before the page is visible and appears together with it. A refresh
    // adds its list to a page already on screen, where a new child has to be shown explicitly.
    if (isVisible())
        watched->show();
}

// Asks for the posts first and the options second, and returns them together after both are
// checked, so build() never gets one without the other. Any throw on the way ends the load.
QCoro::Task<std::optional<AnnouncementsAdminPage::Loaded>> AnnouncementsAdminPage::load()
{
    // The local shared pointer keeps the backend alive across both waits. After the first co_await
    // nothing here touches the page, which may be gone by then.
    const auto backend = this->backend();
    auto listing = backend->call(QStringLiteral("announcements.all"));
    Json posts = co_await listing;
    if (!posts.is_array())
        throw TypeError("The posts are not a list");
    // A single malformed post fails the load; it is not dropped from the list.
    for (const Json &post : posts)
        requirePost(post);
    auto asking = backend->call(QStringLiteral("announcements.options"));
    Json options = co_await asking;
    requireOptions(options);
    co_return Loaded{std::move(posts), std::move(options)};
}

QWidget *AnnouncementsAdminPage::build(const std::shared_ptr<const Loaded> &loaded)
{
    const auto &strings = announcementsStrings().current();
    QPointer<AnnouncementsAdminPage> self(this);
    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    if (loaded->posts.empty()) {
        grid->addWidget(scrollingList({centredText(strings.noNews, "noNews")}, 88), 0, 0);
    } else {
        // Every post ever written: the tiles are made as they come into view.
        auto branches = std::make_shared<const BranchLabels>(branchLabels(loaded->options));
        // Runs after build() has returned, so it captures shared pointers to the posts and branch
        // labels, not references. If the page is gone it still returns a widget, an empty one,
        // because the caller expects a row.
        auto makeRow = [self, loaded, branches](int index) -> QWidget * {
            return self ? self->tile(loaded->posts[std::size_t(index)], *loaded, *branches) : new QWidget;
        };
        // Gives the text of a row from the data alone, so it is available without making the row.
        auto title = [loaded](int index) { return text(at(loaded->posts[std::size_t(index)], "title")); };
        LongList *list = longList(int(loaded->posts.size()), std::move(makeRow), std::move(title), 88);
        list->setObjectName(QStringLiteral("postList"));
        grid->addWidget(list, 0, 0);
    }
    const Json options = loaded->options;
    auto *write = new AppButton(strings.admin.write, [self, options] {
        if (!self)
            return;
        // The empty optional opens the form for a new post; tile() passes the post itself when a
        // draft is edited.
        openPostForm(self, self->backend(), options, std::nullopt);
    });
    write->setIcon(glyphs::edit);
    write->setObjectName(QStringLiteral("writeButton"));
    // 16 pixels in from the page's corner (a button's own margins do not move what it paints).
    auto *corner = new QWidget;
    corner->setObjectName(QStringLiteral("writeCorner"));
    auto *cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 0, 16, 16);
    cornerLayout->addWidget(write);
    // This is the same grid cell as the list's, so the button floats over the list. It is added
    // after the list and therefore lies on top.
    grid->addWidget(corner, 0, 0, Qt::AlignRight | Qt::AlignBottom);
    return content;
}

// Makes one row: an icon for the state, a line of details, a menu that fits the state, and a click
// action. The lambdas copy the post and the options, because the references need not outlive this
// call.
QWidget *AnnouncementsAdminPage::tile(const Json &post, const Loaded &loaded, const BranchLabels &branches)
{
    const auto &strings = announcementsStrings().current().admin;
    const Json &status = at(post, "status");
    const bool draft = status == "draft";
    // Comparing with true also covers a missing or non-boolean value, which counts as not pinned.
    const bool pinned = at(post, "pinned") == true;

    // The first match wins, so an archived post that is still marked as pinned shows the archive
    // icon.
    const char16_t icon = draft                   ? glyphs::editNote
                          : status == "archived" ? glyphs::archive
                          : pinned               ? glyphs::pushPin
                                                 : glyphs::megaphone;
    // The order is audiences, state, then the date of publication, which a draft leaves out. A
    // post for everyone could start "Everyone · Read by 3 of 12" and end with its date.
    QStringList subtitle;
    for (const Json &audience : at(post, "audiences"))
        subtitle.append(audienceLabel(at(audience, "kind"), at(audience, "key"), branches));
    const auto clock = ProviderScope::of(this).read(announcementsClockProvider);
    subtitle.append(stateWord(post, clock->nowMs()));
    if (!draft)
        subtitle.append(postedOn(at(post, "publishedAt")));

    QToolButton *menuButton = nullptr;
    // Pairs of a translated label and an untranslated command word. choose() appends the word to
    // "announcements.", so changing one changes the command that is sent. An archived post gets no
    // pairs, while an ended one still has the status "published" and keeps its menu.
    QList<std::pair<QString, QString>> items;
    if (draft)
        items = {{strings.publish, QStringLiteral("publish")}, {strings.remove, QStringLiteral("remove")}};
    else if (status == "published")
        items = {{pinned ? strings.unpin : strings.pin, QStringLiteral("pin")},
                 {strings.archive, QStringLiteral("archive")}};
    QPointer<AnnouncementsAdminPage> self(this);
    if (!items.isEmpty()) {
        menuButton = new QToolButton;
        menuButton->setObjectName(QStringLiteral("postMenu"));
        menuButton->setText(QString(QChar(glyphs::moreVertical)));
        menuButton->setFont(iconFont(22));
        menuButton->setAccessibleName(text(at(post, "title")));
        menuButton->setPopupMode(QToolButton::InstantPopup);
        // setMenu() does not take ownership, so the button is made the menu's parent and deletes
        // it.
        auto *menu = new QMenu(menuButton);
        for (const auto &[label, value] : items) {
            QAction *action = menu->addAction(label);
            action->setData(value);
            // The capture "value = value" makes a copy of its own, since a structured binding
            // cannot be captured by name before C++20.
            connect(action, &QAction::triggered, this, [self, post, value = value] {
                if (self)
                    self->choose(post, value);
            });
        }
        menuButton->setMenu(menu);
    }
    auto *row = new PostRow(new Glyph(icon), text(at(post, "title")), subtitle.join(separator), menuButton);
    row->setProperty("postId", text(at(post, "id")));
    const Json options = loaded.options;
    // A draft has no readers yet and opens in the form; any other post opens its receipts.
    connect(row, &QAbstractButton::clicked, this, [self, post, options, draft] {
        if (!self)
            return;
        if (draft)
            openPostForm(self, self->backend(), options, post);
        else
            pushPage(self, new ReceiptsPage(self->backend(), post));
    });
    return row;
}

// Turns a menu word into a command: "archive" becomes "announcements.archive" with the post's id
// as argument.
void AnnouncementsAdminPage::choose(const Json &post, const QString &value)
{
    Json arguments = {{"id", at(post, "id")}};
    // Pin and unpin share one command, told apart by the wanted state. A pinned post sends false;
    // one that is unpinned or lacks the field sends true.
    if (value == QLatin1String("pin"))
        arguments["pinned"] = !(at(post, "pinned") == true);
    detach(command(this, backend(), QStringLiteral("announcements.") + value, std::move(arguments)),
           "A post's menu command");
}

// Takes its arguments by value because choose() detaches it and returns while it may still be
// waiting. Being static, it uses no member of the page after a wait.
QCoro::Task<void> AnnouncementsAdminPage::command(QWidget *context, std::shared_ptr<AnnouncementsBackend> backend,
                                                  QString name, Json arguments)
{
    auto guarded = guard(context, [backend, name, arguments]() -> QCoro::Task<void> {
        auto commanding = backend->command(name, arguments);
        co_await commanding;
    });
    co_await guarded;
}

ReceiptsPage::ReceiptsPage(std::shared_ptr<AnnouncementsBackend> backend, Json post, QWidget *parent)
    : QWidget(parent), post_(std::move(post))
{
    setObjectName(QStringLiteral("receiptsPage"));
    setWindowTitle(text(at(post_, "title")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The progress bar goes in before load() starts. In the reverse order, a load that finished
    // without waiting would have its result replaced by the bar.
    showContent(progress());
    detach(load(std::move(backend)), "Loading a post's receipts");
}

QCoro::Task<void> ReceiptsPage::load(std::shared_ptr<AnnouncementsBackend> backend)
{
    // Taken before the first wait, since afterwards "this" may point to a destroyed page.
    QPointer<ReceiptsPage> self(this);
    const Json id = at(post_, "id");
    Json receipts;
    bool failed = false;
    try {
        auto asking = backend->call(QStringLiteral("announcements.receipts"), Json{{"id", id}});
        receipts = co_await asking;
        if (!receipts.is_null()) {
            if (!receipts.is_array())
                throw TypeError("The receipts are not a list");
            for (const Json &receipt : receipts) {
                if (!receipt.is_object())
                    throw TypeError("A receipt is not an object");
            }
        }
    } catch (const std::exception &) {
        // Only a flag is set here, so a failed load and a good one pass the same check below for a
        // page that has been closed.
        failed = true;
    }
    // The page was closed during the wait, so there is nothing left to show the result in.
    if (!self)
        co_return;
    const auto &strings = announcementsStrings().current();
    if (failed) {
        self->showContent(centredText(strings.unreachable, "receiptsFailure"));
        co_return;
    }
    if (receipts.is_null())
        co_return;
    // A receipt for each person the post is for: the rows are made as they come into view.
    auto shared = std::make_shared<const Json>(std::move(receipts));
    const QString body = text(at(self->post_, "body"));
    // Three parts in display order: the post's text, a dividing line, and one row for each
    // receipt. Their functions own copies or shared data because they run later.
    std::vector<LongList::Part> parts;
    parts.push_back(LongList::one(
        [body]() -> QWidget * {
            auto *top = new PostRow(new Glyph(glyphs::megaphone), body,
                                    announcementsStrings().current().admin.whoNeedsToRead);
            top->setObjectName(QStringLiteral("receiptsTop"));
            return top;
        },
        body));
    parts.push_back(LongList::one([]() -> QWidget * {
        auto *divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        return divider;
    }));
    // Picks the name if there is one, else the person's id. Values that are not texts are written
    // as JSON, so a null name with the id 17 gives "17". It serves both as the row's title and as
    // the row's text for the list.
    auto whoOf = [shared](int index) {
        const Json &receipt = (*shared)[std::size_t(index)];
        const Json &name = at(receipt, "name");
        return name.is_null() ? (at(receipt, "personId").is_string() ? text(at(receipt, "personId"))
                                                                     : QString::fromStdString(at(receipt, "personId").dump()))
                              : (name.is_string() ? text(name) : QString::fromStdString(name.dump()));
    };
    parts.push_back({int(shared->size()),
                     [shared, whoOf](int index) -> QWidget * {
                         const Json &readAt = at((*shared)[std::size_t(index)], "readAt");
                         // Having a "readAt" at all is what counts as read; without it the row
                         // shows the clock and the words for not read yet.
                         const bool read = !readAt.is_null();
                         auto *row = new PostRow(new Glyph(read ? glyphs::doubleTick : glyphs::clock), whoOf(index),
                                                 read ? postedOn(readAt)
                                                      : QString(announcementsStrings().current().admin.notReadYet));
                         row->setObjectName(QStringLiteral("receiptRow"));
                         return row;
                     },
                     whoOf});
    LongList *list = longList(std::move(parts));
    list->setObjectName(QStringLiteral("postList"));
    self->showContent(list);
}

// Swaps the single content widget. The old one goes through deleteLater(), and the layout makes
// this page the parent of the new one, so callers hand over ownership. On the first call there is
// nothing to remove.
void ReceiptsPage::showContent(QWidget *content)
{
    if (content_) {
        layout()->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = content;
    layout()->addWidget(content_);
}

} // namespace kuvra::announcements
