/*
 * Shows the feed of posts, opens a single post and keeps track of what has been read. A Watched
 * widget loads the feed and has build() make a lazy list, whose rows are recorded by post id so
 * that restyle() can change one in place. Opening an unread post marks it at once, tells the
 * backend in the background and takes the mark back if the call fails. Managers also get a button
 * to the administration page, which receives this page's backend through a scope of its own.
 */
#include "announcements_page.h"

#include "admin_page.h"
#include "announcements_frame.h"
#include "announcements_strings.h"
#include "post_row.h"
#include "posted_on.h"

#include "core/providers/provider_scope.h"
#include "theme/material/app_fonts.h"
#include "core/routing/page_stack.h"
#include "ui/section/long_list.h"
#include "ui/section/watched.h"

#include "sync/detach.h"
#include "sync/json_read.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kuvra::announcements {
namespace {

using Json = nlohmann::json;

const char *separator = " \u00b7 ";

// Gives an empty string if the key is missing or holds no text. Where that differs from showing
// nothing, callers ask isText() first, so that no empty detail lands between separators.
QString textAt(const Json &post, const char *key)
{
    const auto found = post.find(key);
    return found != post.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

bool isText(const Json &post, const char *key)
{
    const auto found = post.find(key);
    return found != post.end() && found->is_string();
}

const Json &at(const Json &post, const char *key) { return json::valueAt(post, key); }

// Every post must be an object with a text "id".
void requirePosts(const Json &posts)
{
    for (const Json &post : posts) {
        // Ids are needed as keys for rows and read marks, so one post without a text id fails the
        // whole load.
        if (!post.is_object())
            throw TypeError("A post is not an object");
        json::requireString(post, "id");
    }
}

} // namespace

AnnouncementsPage::AnnouncementsPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("announcementsPage"));
    setWindowTitle(announcementsStrings().current().news);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Kept as a member because showEvent() may add the administration button to its layout later.
    header_ = new QWidget;
    auto *bar = new QHBoxLayout(header_);
    bar->setContentsMargins(16, 8, 8, 8);
    auto *title = new QLabel(announcementsStrings().current().news);
    title->setObjectName(QStringLiteral("pageTitle"));
    bar->addWidget(title, 1);
    markPageTitle(title);
    layout->addWidget(header_);

    QPointer<AnnouncementsPage> self(this);
    // Shared: the list's rows read the posts while they come into view.
    using Shared = std::shared_ptr<const Json>;
    auto *watched = new Watched<Shared>(
        [self]() -> QCoro::Task<std::optional<Shared>> {
            // The load can be asked for after the page is destroyed, so the guarded pointer is
            // tested first.
            if (!self)
                throw StateError("The announcements page is gone");
            auto loading = self->load();
            std::optional<Json> posts = co_await loading;
            if (!posts)
                co_return std::nullopt;
            co_return std::make_shared<const Json>(std::move(*posts));
        },
        [self] {
            if (!self)
                throw StateError("The announcements page is gone");
            return self->backend()->changes();
        },
        [self](QWidget *, const Shared &posts, std::function<void()>) { return self->build(posts); },
        panelTexts);
    watched->setObjectName(QStringLiteral("feedWatched"));
    layout->addWidget(watched, 1);
}

std::shared_ptr<AnnouncementsBackend> AnnouncementsPage::backend() const
{
    return ProviderScope::of(this).read(announcementsBackendProvider);
}

std::shared_ptr<UnreadCount> AnnouncementsPage::unreadCount() const
{
    return ProviderScope::of(this).read(unreadCountProvider);
}

// Adds the administration button on the first show, not in the constructor, because the right to
// manage is read from the backend, which comes from the page's scope.
void AnnouncementsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The exchange sets the flag and yields its old value, so later shows return here without
    // asking again. The right to manage is thus checked once, and hiding and showing the page adds
    // no second button.
    if (std::exchange(headed_, true) || !backend()->canManage())
        return;
    auto *manage = new QToolButton;
    manage->setObjectName(QStringLiteral("administrationAction"));
    manage->setText(QString(QChar(glyphs::editNote)));
    manage->setFont(iconFont(22));
    manage->setToolTip(announcementsStrings().current().admin.announcements);
    manage->setAccessibleName(manage->toolTip());
    connect(manage, &QToolButton::clicked, this, &AnnouncementsPage::openAdministration);
    header_->layout()->addWidget(manage);
}

QCoro::Task<std::optional<Json>> AnnouncementsPage::load()
{
    QPointer<AnnouncementsPage> self(this);
    const auto backend = this->backend();
    auto asking = backend->call(QStringLiteral("announcements.feed"));
    const Json answer = co_await asking;
    json::requireObject(answer, "The feed");
    // A fresh feed carries its own "read" values, so the local marks are dropped. The page may
    // have gone during the wait, hence the test.
    if (self)
        self->markedRead_.clear();
    const Json &posts = json::requireArrayField(answer, "posts");
    requirePosts(posts);
    // This copies the array, which is needed because the reference points into the local answer.
    co_return posts;
}

// A post is read if the feed says so or if it was opened here since the last load. The loaded
// posts are shared as constants and are not changed, so the second source is needed.
bool AnnouncementsPage::isRead(const Json &post) const
{
    return at(post, "read") == true || markedRead_.contains(textAt(post, "id"));
}

QWidget *AnnouncementsPage::build(const std::shared_ptr<const Json> &posts)
{
    const auto &strings = announcementsStrings().current();
    // The recorded rows belong to the previous list. Clearing them first keeps restyle() from
    // reaching those rows, also when the new feed is empty.
    rows_.clear();
    posts_.clear();
    if (posts->empty())
        return scrollingList({centredText(strings.noNews, "noNews")});
    QPointer<AnnouncementsPage> self(this);
    // The rows and the posts they show are kept while the rows are made, for restyle.
    auto makeRow = [self, posts](int index) -> QWidget * {
        const Json &post = (*posts)[std::size_t(index)];
        const QString id = textAt(post, "id");
        QStringList details;
        if (isText(post, "authorName"))
            details.append(textAt(post, "authorName"));
        details.append(postedOn(at(post, "publishedAt")));
        auto *row = new PostRow(new Glyph(glyphs::megaphone), textAt(post, "title"), details.join(separator));
        row->setProperty("postId", id);
        if (!self)
            return row;
        // Both entries must be in place before restyle() below, which finds the row and its post
        // by id.
        self->rows_.insert(id, row);
        self->posts_.insert(id, post);
        connect(row, &QAbstractButton::clicked, self, [self, post] {
            if (self)
                self->open(post);
        });
        self->restyle(id);
        return row;
    };
    auto text = [posts](int index) { return textAt((*posts)[std::size_t(index)], "title"); };
    LongList *list = longList(int(posts->size()), std::move(makeRow), std::move(text));
    list->setObjectName(QStringLiteral("postList"));
    return list;
}

void AnnouncementsPage::restyle(const QString &id)
{
    // A row that has not come into view yet is not recorded, and there is nothing to restyle. It
    // gets the right look from isRead() when it is made.
    PostRow *row = rows_.value(id);
    if (!row)
        return;
    const Json &post = posts_[id];
    const bool read = isRead(post);
    const bool pinned = at(post, "pinned") == true;
    // Pinned decides before read: a pinned post has the plain tone either way, other posts are
    // faint once read and accented until then. Boldness below depends on read alone.
    const Glyph::Tone tone = pinned ? Glyph::Tone::plain : read ? Glyph::Tone::faint : Glyph::Tone::accent;
    row->setLeading(new Glyph(pinned ? glyphs::pushPin : glyphs::megaphone, tone));
    row->setProperty("read", read);
    row->setBold(!read);
    // The pin and the unread look are read with the details, after them.
    const auto &strings = announcementsStrings().current();
    QStringList state;
    if (pinned)
        state.append(strings.pinned);
    if (!read)
        state.append(strings.unread);
    QLabel *details = row->subtitleLabel();
    const QString comma = QStringLiteral(", ");
    // With the details "Ana", pinned and unread, the name becomes "Ana, Pinned, Unread". An empty
    // name lets assistive technology fall back on the label's own text.
    details->setAccessibleName(state.isEmpty() ? QString() : details->text() + comma + state.join(comma));
}

// The post opens without waiting for the read call. Opening it again sends no second call, because
// the mark is already set.
void AnnouncementsPage::open(const Json &post)
{
    const QString id = textAt(post, "id");
    if (!isRead(post))
        detach(markRead(id), "Marking a post read");
    auto *page = new PostPage(post);
    pushPage(this, page);
}

// Takes the id by value, since the coroutine outlives the call in open().
QCoro::Task<void> AnnouncementsPage::markRead(QString id)
{
    QPointer<AnnouncementsPage> self(this);
    // The mark comes before the call, so the row changes at once; the handler below reverses both
    // steps.
    markedRead_.insert(id);
    restyle(id);
    // Both are fetched before the wait because the page may be gone after it. The shared pointers
    // let the unread count be updated even then.
    const auto backend = this->backend();
    const auto count = unreadCount();
    Json answer;
    try {
        auto marking = backend->call(QStringLiteral("announcements.read"), Json{{"id", id.toStdString()}});
        answer = co_await marking;
    } catch (const CallFailed &) {
        if (self) {
            self->markedRead_.remove(id);
            self->restyle(id);
        }
        co_return;
    }
    // Without a counter in the scope the reply has no use, and it is not checked either.
    if (!count)
        co_return;
    const auto unread = json::asInt(answer);
    if (!unread)
        throw TypeError("The unread count is not an integer but " + json::kindName(answer));
    count->setValue(unread);
}

// The new page gets a child scope that carries this page's backend, so it does not depend on where
// the page is pushed. The scope is attached before pushPage(), because the page reads its backend
// from it once it loads.
void AnnouncementsPage::openAdministration()
{
    auto scope = ProviderScope::sharedOf(this)->child();
    scope->overrideWithValue(announcementsBackendProvider, backend());
    auto *page = new AnnouncementsAdminPage;
    ProviderScope::attach(page, scope);
    pushPage(this, page);
}

PostPage::PostPage(const Json &post, QWidget *parent) : QWidget(parent)
{
    const auto &strings = announcementsStrings().current();
    setObjectName(QStringLiteral("postPage"));
    setWindowTitle(strings.news);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *area = new QScrollArea;
    // The column follows the width of the area, so the labels wrap and the page scrolls down
    // instead of sideways.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto *column = new QWidget;
    auto *content = new QVBoxLayout(column);
    content->setContentsMargins(16, 16, 16, 16);
    content->setSpacing(8);

    auto *title = new QLabel(textAt(post, "title"));
    title->setObjectName(QStringLiteral("postTitle"));
    title->setWordWrap(true);
    // By default a QLabel guesses whether its text is rich. Plain text shows a title with "<b>" in
    // it exactly as written; the labels below do the same.
    title->setTextFormat(Qt::PlainText);
    QFont large = title->font();
    // Relative to the current font, so a title at 10 points becomes 15.
    large.setPointSizeF(large.pointSizeF() * 1.5);
    title->setFont(large);
    content->addWidget(title);

    QStringList details;
    // Author and end date appear only if they are texts, while the date of publication is always
    // added between them.
    if (isText(post, "authorName"))
        details.append(strings.from + textAt(post, "authorName"));
    details.append(postedOn(at(post, "publishedAt")));
    if (isText(post, "expiresAt"))
        details.append(strings.validUntil + postedOn(at(post, "expiresAt")));
    auto *line = new QLabel(details.join(separator));
    line->setObjectName(QStringLiteral("postDetails"));
    line->setWordWrap(true);
    line->setTextFormat(Qt::PlainText);
    content->addWidget(line);

    auto *body = new QLabel(textAt(post, "body"));
    body->setObjectName(QStringLiteral("postBody"));
    body->setWordWrap(true);
    body->setTextFormat(Qt::PlainText);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    content->addWidget(body);
    // Takes up the spare height, so a short post stays at the top.
    content->addStretch(1);
    area->setWidget(column);
    layout->addWidget(area);
}

} // namespace kuvra::announcements
