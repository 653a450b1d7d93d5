/*
 * Lets a manager compose a post and send it through the backend. The constructor checks the
 * options and the draft, then builds the widgets. From then on the text fields, the audience chips
 * and the end date call refresh when they change, which updates what depends on them and gives the
 * two save buttons their handlers or takes them away. A save sends a snapshot of the form under
 * guard and closes the dialog on success, with busy_ keeping a second save out meanwhile. Both
 * coroutines hold the form by QPointer, since it can be closed and deleted while they wait.
 */
#include "sync/json_read.h"
#include "post_form.h"

#include "admin_page.h"
#include "announcements_strings.h"
#include "labels.h"
#include "post_row.h"
#include "posted_on.h"

#include "core/providers/provider_scope.h"
#include "theme/material/app_fonts.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/app_chip.h"
#include "ui/molecules/app_snack_bar.h"
#include "ui/pickers/date_picker.h"
#include "ui/section/guard.h"

#include "sync/detach.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kuvra::announcements {
namespace {

using Json = nlohmann::json;

// The counter and the message cut measure with QString's size, which counts UTF-16 units, so most
// emoji count as two.
constexpr int titleLimit = 160;
constexpr int messageLimit = 10000;

const Json &at(const Json &object, const char *key) { return json::valueAt(object, key); }

// A value that is not a text becomes an empty string rather than an error, so a draft whose title
// is null opens with an empty field.
QString text(const Json &value) { return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString(); }

// Lays its items out left to right, starting a new line when the next does not fit.
class WrapLayout final : public QLayout {
public:
    explicit WrapLayout(QWidget *parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~WrapLayout() override
    {
        // QLayout leaves its items to the subclass to delete. Deleting them does not delete the
        // chips, which belong to the parent widget. The loop ends when takeAt returns null.
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem *itemAt(int index) const override { return items_.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        // QList::takeAt needs a valid index, while code that walks a layout goes on until it gets
        // null.
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // Runs the same arrangement without placing anything, so the height reported here agrees with
    // the geometry set later.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override
    {
        // Covers the largest single item only, so the form can shrink until each line holds one
        // chip. The height for the actual width comes from heightForWidth.
        QSize size;
        for (QLayoutItem *item : items_)
            size = size.expandedTo(item->minimumSize());
        return size;
    }

private:
    // Returns the height used. In a width of 200, items 90, 80 and 60 wide and 30 tall start at x
    // = 0 and 98, and the third would run from 186 to 246, so it moves to y = 38 and the result is
    // 68. Margins are not considered here, which is why the constructor sets them to 0.
    int arrange(const QRect &rect, bool place) const
    {
        constexpr int gap = 8;
        int x = rect.x();
        int y = rect.y();
        int lineHeight = 0;
        for (QLayoutItem *item : items_) {
            const QSize hint = item->sizeHint();
            // QRect::right() is x + width - 1, hence the + 1. lineHeight is still 0 at the start
            // of a line, so an item wider than the whole rect stays there instead of leaving an
            // empty line above it.
            if (x + hint.width() > rect.right() + 1 && lineHeight > 0) {
                x = rect.x();
                y += lineHeight + gap;
                lineHeight = 0;
            }
            if (place)
                item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + gap;
            lineHeight = std::max(lineHeight, hint.height());
        }
        return y + lineHeight - rect.y();
    }

    QList<QLayoutItem *> items_;
};

// A new post, or a draft whose audiences are null, starts out for everyone. An empty list stays
// empty, and ready() then holds back saving until someone is chosen. Repeated audiences are kept
// once, in their first position.
QList<Audience> initialAudiences(const std::optional<Json> &post)
{
    if (!post)
        return {{QStringLiteral("all"), std::nullopt}};
    const Json &audiences = at(*post, "audiences");
    if (audiences.is_null())
        return {{QStringLiteral("all"), std::nullopt}};
    if (!audiences.is_array())
        throw TypeError("The post's audiences are not a list");
    QList<Audience> found;
    for (const Json &audience : audiences) {
        if (!audience.is_object() || !at(audience, "kind").is_string())
            throw TypeError("An audience has no text \"kind\"");
        const Json &key = at(audience, "key");
        if (!key.is_null() && !key.is_string())
            throw TypeError("An audience's \"key\" is neither a text nor none");
        Audience pair{text(at(audience, "kind")), key.is_null() ? std::nullopt : std::optional<QString>(text(key))};
        if (!found.contains(pair))
            found.append(pair);
    }
    return found;
}

// The choices: everyone, then each branch, then each role, as the options list them.
QList<Audience> choicesOf(const Json &options)
{
    QList<Audience> choices{{QStringLiteral("all"), std::nullopt}};
    for (const char *list : {"branches", "roles"}) {
        const Json &entries = at(options, list);
        // requireOptions has run before the chips are placed, so a list that is not an array here
        // is missing or null and simply adds no choices.
        if (!entries.is_array())
            continue;
        for (const Json &entry : entries)
            choices.append({list == std::string("branches") ? QStringLiteral("branch") : QStringLiteral("role"),
                            text(at(entry, "key"))});
    }
    return choices;
}

} // namespace

// Members are initialised in the order the class declares them. post_ comes before audiences_, so
// initialAudiences can read it, and swapping the two would break that. Malformed audiences or
// options throw TypeError before any child widget is built. The draft in post_ is not changed
// afterwards: edits live in the widgets, audiences_ and expires_.
PostForm::PostForm(std::shared_ptr<AnnouncementsBackend> backend, Json options, std::optional<Json> post,
                   QWidget *parent)
    : QDialog(parent), backend_(std::move(backend)), options_(std::move(options)), post_(std::move(post)),
      audiences_(initialAudiences(post_))
{
    const auto &strings = announcementsStrings().current();
    setObjectName(QStringLiteral("postForm"));
    setWindowTitle(post_ ? strings.admin.editDraft : strings.admin.write);
    requireOptions(options_);
    if (post_) {
        // A missing or unparsable moment leaves expires_ empty, which the form shows as no end
        // date.
        if (const auto moment = parseMoment(at(*post_, "expiresAt")))
            expires_ = moment->toLocalTime();
    }

    auto *outer = new QVBoxLayout(this);
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(12);

    auto *heading = new QLabel(windowTitle());
    heading->setObjectName(QStringLiteral("formTitle"));
    layout->addWidget(heading);

    layout->addWidget(new QLabel(strings.form.title));
    title_ = new QLineEdit(post_ ? text(at(*post_, "title")) : QString());
    title_->setObjectName(QStringLiteral("titleField"));
    title_->setMaxLength(titleLimit);
    title_->setAccessibleName(strings.form.title);
    layout->addWidget(title_);
    counter_ = new QLabel;
    counter_->setObjectName(QStringLiteral("titleCounter"));
    counter_->setAlignment(Qt::AlignRight);
    layout->addWidget(counter_);
    // refresh uses widgets that are created further down, so the title and the message must not
    // change between their connections and the end of the constructor.
    connect(title_, &QLineEdit::textChanged, this, &PostForm::refresh);

    layout->addWidget(new QLabel(strings.form.message));
    body_ = new QPlainTextEdit(post_ ? text(at(*post_, "body")) : QString());
    body_->setObjectName(QStringLiteral("bodyField"));
    body_->setAccessibleName(strings.form.message);
    const int line = body_->fontMetrics().lineSpacing();
    body_->setMinimumHeight(line * 4 + 12);
    body_->setMaximumHeight(line * 10 + 12);
    layout->addWidget(body_);
    connect(body_, &QPlainTextEdit::textChanged, this, [this] {
        // The editor has no limit of its own: what goes past it is cut off where it was typed.
        QString typed = body_->toPlainText();
        if (typed.size() > messageLimit) {
            // With 9998 characters present, pasting 5 at position 100 gives 10003 and puts the
            // cursor at 105. The excess is 3 and cutAt is 102, so the first two pasted characters
            // stay and the text around them is untouched.
            const qsizetype excess = typed.size() - messageLimit;
            const qsizetype cutAt = std::max<qsizetype>(0, body_->textCursor().position() - excess);
            typed.remove(cutAt, excess);
            // Without the blocker setPlainText would emit textChanged and enter this handler
            // again. It also sends the cursor to the start, so the position is restored
            // afterwards.
            const QSignalBlocker blocker(body_);
            body_->setPlainText(typed);
            QTextCursor cursor = body_->textCursor();
            cursor.setPosition(int(cutAt));
            body_->setTextCursor(cursor);
        }
        refresh();
    });

    auto *forLabel = new QLabel(strings.form.audience);
    forLabel->setObjectName(QStringLiteral("audienceHeading"));
    layout->addWidget(forLabel);
    chips_ = new QWidget;
    chips_->setObjectName(QStringLiteral("audienceChips"));
    new WrapLayout(chips_);
    // The chips start unselected; the refresh at the end of the constructor marks those held in
    // audiences_.
    placeChips();
    layout->addWidget(chips_);

    clearEnd_ = new QToolButton;
    clearEnd_->setObjectName(QStringLiteral("clearEndDate"));
    clearEnd_->setText(QString(QChar(glyphs::clear)));
    clearEnd_->setFont(iconFont(20));
    clearEnd_->setToolTip(strings.form.removeEndDate);
    clearEnd_->setAccessibleName(strings.form.removeEndDate);
    connect(clearEnd_, &QToolButton::clicked, this, [this] {
        expires_.reset();
        refresh();
    });
    endRow_ = new PostRow(new Glyph(glyphs::clock), strings.form.ends, expiresText(), clearEnd_);
    endRow_->setObjectName(QStringLiteral("endDateRow"));
    QPointer<PostForm> self(this);
    connect(endRow_, &QAbstractButton::clicked, this, [self] {
        if (self)
            detach(self->pickExpiry(), "Picking a post's end date");
    });
    layout->addWidget(endRow_);

    pin_ = new QCheckBox(strings.form.pin);
    pin_->setObjectName(QStringLiteral("pinSwitch"));
    // Comparing the JSON value itself with true leaves the box unchecked for null or any other
    // type, without throwing.
    pin_->setChecked(post_ && at(*post_, "pinned") == true);
    layout->addWidget(pin_);
    layout->addStretch(1);
    area->setWidget(column);
    outer->addWidget(area, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new AppButton(strings.cancel, [self] {
        if (self)
            self->reject();
    }, AppButtonVariant::ghost);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Both save buttons start with empty handlers and get their real ones from refresh.
    saveDraft_ = new AppButton(strings.form.saveDraft, {}, AppButtonVariant::ghost);
    saveDraft_->setObjectName(QStringLiteral("saveDraftButton"));
    publish_ = new AppButton(strings.form.publish, {}, AppButtonVariant::primary);
    publish_->setObjectName(QStringLiteral("publishButton"));
    actions->addWidget(cancel);
    actions->addWidget(saveDraft_);
    actions->addWidget(publish_);
    outer->addLayout(actions);

    resize(560, 640);
    // Must stay last, since it reads or sets nearly every widget made above.
    refresh();
}

// Trimming serves this test only, as saveArguments sends the text as typed. Both refresh and save
// rely on this check, so including busy_ shuts out a second save while one is running.
bool PostForm::ready() const
{
    return !busy_ && !title_->text().trimmed().isEmpty() && !body_->toPlainText().trimmed().isEmpty()
           && !audiences_.isEmpty();
}

// Everyone excludes all other audiences. With two branches held, selecting "all" leaves only
// "all", and selecting a role after that leaves only the role. Removing the last audience is
// allowed and makes ready() false.
void PostForm::toggle(const Audience &audience, bool selected)
{
    if (!selected) {
        audiences_.removeAll(audience);
    } else if (audience.kind == QLatin1String("all")) {
        audiences_.clear();
        audiences_.append({QStringLiteral("all"), std::nullopt});
    } else {
        audiences_.removeIf([](const Audience &held) { return held.kind == QLatin1String("all"); });
        if (!audiences_.contains(audience))
            audiences_.append(audience);
    }
    refresh();
}

QCoro::Task<void> PostForm::pickExpiry()
{
    QPointer<PostForm> self(this);
    const auto clock = ProviderScope::of(this).read(announcementsClockProvider);
    const auto picker = ProviderScope::of(this).read(datePickerProvider);
    const QDate today = QDateTime::fromMSecsSinceEpoch(clock->nowMs()).toLocalTime().date();
    const QDate initial = expires_ ? expires_->date() : today;
    auto picking = picker->pickDate(this, initial, today, today.addDays(366));
    const std::optional<QDate> day = co_await picking;
    // The form may have been deleted while the picker was open, so self is tested before any
    // member is used. When no day comes back, the end date stays as it was.
    if (!self || !day)
        co_return;
    // The post runs through the chosen day in the manager's own time zone. At UTC+7, 10 March
    // 23:59 is sent by saveArguments as 16:59 UTC on the same day.
    self->expires_ = QDateTime(*day, QTime(23, 59), Qt::LocalTime);
    self->refresh();
}

// An audience without a key and a post without an end date are sent with an explicit null, so the
// fields are present in every save.
Json PostForm::saveArguments() const
{
    Json audiences = Json::array();
    for (const Audience &audience : audiences_)
        audiences.push_back({{"kind", audience.kind.toStdString()},
                             {"key", audience.key ? Json(audience.key->toStdString()) : Json()}});
    return {
        {"title", title_->text().toStdString()},
        {"body", body_->toPlainText().toStdString()},
        {"audiences", audiences},
        {"pinned", pin_->isChecked()},
        {"expiresAt", expires_ ? Json(expires_->toUTC().toString(Qt::ISODateWithMs).toStdString()) : Json()},
    };
}

// Sends the form as a new post or as changes to the draft, then closes the dialog if guard reports
// success. On any other outcome the form stays open with its contents, and the buttons work again
// once busy_ is cleared.
QCoro::Task<void> PostForm::save(bool publish)
{
    if (!ready())
        co_return;
    QPointer<PostForm> self(this);
    busy_ = true;
    refresh();
    // The arguments, the backend and the id are copied before the first wait, so later typing
    // cannot alter what is sent and the commands do not depend on the form still existing.
    const Json arguments = saveArguments();
    const auto backend = backend_;
    const Json id = post_ ? at(*post_, "id") : Json();
    // A coroutine lambda keeps its captures in the closure object, so action is a named local that
    // lives in this coroutine's frame until the wait below is over.
    auto action = [backend, arguments, id, publish]() -> QCoro::Task<void> {
        if (id.is_null()) {
            Json posting = arguments;
            posting["publish"] = publish;
            auto sending = backend->command(QStringLiteral("announcements.post"), posting);
            co_await sending;
            co_return;
        }
        // Publishing a draft takes two commands, and the update goes first so that the published
        // post has the edited contents. If the second fails, the update has already been made and
        // another try sends both again.
        Json updating = arguments;
        updating["id"] = id;
        auto sending = backend->command(QStringLiteral("announcements.update"), updating);
        co_await sending;
        if (!publish)
            co_return;
        auto publishing = backend->command(QStringLiteral("announcements.publish"), Json{{"id", id}});
        co_await publishing;
    };
    bool saved = false;
    bool unreachable = false;
    try {
        auto guarded = guard(this, action);
        saved = co_await guarded;
    } catch (const std::exception &) {
        // The Head could not be reached: the form stays as typed, ready for another try.
        unreachable = true;
    }
    // Cancelling during the save can delete the form, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    self->busy_ = false;
    self->refresh();
    if (unreachable)
        showAppSnackBar(self, announcementsStrings().current().unreachable);
    if (saved)
        self->accept();
}

// Brings the widgets in line with the form's state and can be called at any time once the
// constructor has built them. The save buttons get an empty handler while ready() is false.
void PostForm::refresh()
{
    counter_->setText(QStringLiteral("%1/%2").arg(title_->text().size()).arg(titleLimit));
    for (const auto &[choice, chip] : chipsByChoice_)
        chip->setSelected(audiences_.contains(choice));
    endRow_->subtitleLabel()->setText(expiresText());
    // PostRow sets the subtitle's visibility once, from the text it is constructed with, so it is
    // made visible here after the text changes.
    endRow_->subtitleLabel()->setVisible(true);
    clearEnd_->setVisible(expires_.has_value());
    QPointer<PostForm> self(this);
    auto saver = [self](bool publish) {
        return [self, publish] {
            if (self)
                detach(self->save(publish), "Saving a post");
        };
    };
    const bool enabled = ready();
    saveDraft_->setOnPressed(enabled ? std::function<void()>(saver(false)) : std::function<void()>());
    publish_->setOnPressed(enabled ? std::function<void()>(saver(true)) : std::function<void()>());
}

void PostForm::placeChips()
{
    const BranchLabels branches = branchLabels(options_);
    QPointer<PostForm> self(this);
    for (const Audience &choice : choicesOf(options_)) {
        const Json key = choice.key ? Json(choice.key->toStdString()) : Json();
        auto *chip = new AppChip(audienceLabel(Json(choice.kind.toStdString()), key, branches), false);
        // A tap asks for the opposite of what the chip shows. toggle changes audiences_, and
        // refresh then sets every chip from it, which also clears the chips that "all" pushes out.
        chip->setOnTap([self, chip, choice] {
            if (self)
                self->toggle(choice, !chip->selected());
        });
        chip->setObjectName(QStringLiteral("audienceChip"));
        chip->setProperty("kind", choice.kind);
        chip->setProperty("key", choice.key.value_or(QString()));
        chips_->layout()->addWidget(chip);
        chipsByChoice_.append({choice, chip});
    }
}

QString PostForm::expiresText() const
{
    return expires_ ? postedOn(*expires_) : QString(announcementsStrings().current().form.noEndDate);
}

// The dialog deletes itself when closed, so the returned pointer is not the caller's to delete and
// can dangle after that. A TypeError from the constructor passes through to the caller.
PostForm *openPostForm(QWidget *context, std::shared_ptr<AnnouncementsBackend> backend, Json options,
                       std::optional<Json> post)
{
    auto *form = new PostForm(std::move(backend), std::move(options), std::move(post), context);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::WindowModal);
    form->open();
    return form;
}

} // namespace kuvra::announcements
