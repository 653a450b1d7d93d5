/*
 * Shows one full-size screen at a time for the controller's phase, and runs the tabbed workspace
 * of an enrolled phone. KuvraRoot reads the controller on its first show; follow() then runs on
 * each change signal and either keeps the screen, updates it, or hands a new one to present(),
 * which first empties the page stack. Sections turns its values into pages in build() and into
 * widgets in lay(), and only select() writes the selection. Tab clicks and notification taps end
 * in select(), while rows of the More page and taps that name an entry go through openOver().
 */
#include "kuvra_root.h"

#include "kuvra_people/phone_approvals/phone_approval_backend.h"
#include "kuvra_people/ui/centred_page.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_scope.h"
#include "core/routing/page_stack.h"
#include "kuvra_strings.h"
#include "sync/detach.h"
#include "theme/material/app_fonts.h"
#include "theme/material/app_theme.h"
#include "theme/material/theme_context.h"
#include "ui/atoms/accessible_role.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/app_icon_button.h"
#include "ui/atoms/count_badge.h"
#include "ui/atoms/glyph.h"
#include "ui/atoms/styled_text.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <climits>

namespace kuvra {
namespace {

// Code points of the icon font.
constexpr char16_t moreIcon = 0xE5D3;          // more horizontal
constexpr char16_t systemUpdateIcon = 0xE62A;  // system update

TextStyle labelStyle(const AppTheme &theme)
{
    return theme.textTheme.labelMedium.withColor(theme.scheme.onSurfaceVariant);
}

// One destination of the bottom bar: its badged icon over its label; the selected one sits on a
// pill of the primary colour's tint.
class TabButton final : public QAbstractButton {
public:
    TabButton(const ShellPage &page, QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        // The prefix is four characters long, and Sections::tabIds() cuts exactly four characters
        // off the object name to get the id back, so the two must change together.
        setObjectName(QStringLiteral("tab-") + page.id);
        setCheckable(true);
        markAsChoice(this, QAccessible::PageTab);
        setAccessibleName(page.label);
        setToolTip(page.label);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 10, 4, 8);
        layout->setSpacing(4);
        icon_ = new Badged(page.icon, page.badge);
        layout->addWidget(icon_, 0, Qt::AlignHCenter);
        auto *label = new StyledText(page.label, labelStyle);
        label->setObjectName(QStringLiteral("label"));
        label->setSingleLine(true);
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label);
        setMinimumWidth(88);
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Only the pill is painted here. The icon and the label are child widgets that draw
        // themselves on top of it.
        if (!isChecked())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The icon is 40 by 28, so the pill is 64 wide and 36 high, with 4 pixels above and below
        // the icon. The corner radius is then 18, half the height, which makes both ends full half
        // circles.
        const QRect pill(icon_->geometry().center().x() - 32, icon_->geometry().top() - 4, 64, icon_->height() + 8);
        QPainterPath path;
        path.addRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
        painter.fillPath(path, appThemeOf(this).colors.primaryTint());
    }

private:
    Badged *icon_;
};

// A row of the "More" page: badged icon, label and a chevron.
class MoreRow final : public QAbstractButton {
public:
    MoreRow(const ShellPage &page, QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("more-") + page.id);
        setAccessibleName(page.label);
        setCursor(Qt::PointingHandCursor);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 12, 16, 12);
        layout->setSpacing(16);
        layout->addWidget(new Badged(page.icon, page.badge));
        auto *label = new StyledText(page.label, [](const AppTheme &theme) { return theme.textTheme.bodyLarge; });
        label->setObjectName(QStringLiteral("label"));
        label->setSingleLine(true);
        layout->addWidget(label, 1);
        layout->addWidget(new Glyph(icons::chevronRight, 24, [](const AppTheme &t) { return t.scheme.onSurfaceVariant; }));
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Hover and keyboard focus share one faint tint, so a row reached with the Tab key can be
        // told from the others.
        if (!underMouse() && !hasFocus())
            return;
        QPainter painter(this);
        QColor hover = appThemeOf(this).scheme.onSurface;
        hover.setAlphaF(0.06);
        painter.fillRect(rect(), hover);
    }
};

// The update banner: its colour by kind, the icon, the text and, when it may be closed, a close
// button.
class BannerBar final : public QWidget {
public:
    explicit BannerBar(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("updateBanner"));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 8, 8, 8);
        layout->setSpacing(12);
        // The colour functions of the icon and the text capture this and read banner_ when they
        // are called, so the colour follows the kind of banner held at that moment.
        layout->addWidget(new Glyph(systemUpdateIcon, 24, [this](const AppTheme &t) { return foreground(t); }));
        text_ = new StyledText(QString(), [this](const AppTheme &t) { return t.textTheme.bodyMedium.withColor(foreground(t)); });
        text_->setObjectName(QStringLiteral("bannerText"));
        layout->addWidget(text_, 1);
        close_ = new AppIconButton(icons::close, [this] {
            if (onClose_)
                onClose_();
        }, AppIconButtonVariant::ghost, kuvraStrings().current().shell.closeBanner);
        close_->setObjectName(QStringLiteral("bannerClose"));
        layout->addWidget(close_);
    }

    // Replaces the text, the colours and the close action of any earlier banner. The repaint is
    // asked for explicitly because the background depends on the banner's kind, which can change
    // while the bar stays in place.
    void showBanner(const UpdateBanner &banner, std::function<void()> onClose)
    {
        banner_ = banner;
        onClose_ = std::move(onClose);
        text_->setText(bannerText(banner));
        close_->setVisible(banner.closable);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const AppTheme &theme = appThemeOf(this);
        painter.fillRect(rect(), banner_.kind == UpdateBanner::Kind::tooOld ? theme.scheme.tertiaryContainer
                                                                             : theme.scheme.secondaryContainer);
    }

private:
    QColor foreground(const AppTheme &theme) const
    {
        return banner_.kind == UpdateBanner::Kind::tooOld ? theme.scheme.onTertiaryContainer
                                                          : theme.scheme.onSecondaryContainer;
    }

    // Holds a value from the start, since the colour functions set up in the constructor may read
    // its kind before the first showBanner().
    UpdateBanner banner_{UpdateBanner::Kind::newer, QString(), true};
    std::function<void()> onClose_;
    StyledText *text_;
    AppIconButton *close_;
};

// The line between the pages and the bottom bar, in the theme's divider colour.
class BarLine final : public QWidget {
public:
    BarLine() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), appThemeOf(this).divider); }
};

// The "More" page: a titled list of the pages behind the fourth tab.
QWidget *makeMorePage(const std::vector<ShellPage> &pages, std::function<void(std::size_t)> open)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("morePage"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 16, 0, 0);
    layout->setSpacing(0);
    auto *title = new StyledText(kuvraStrings().current().shell.more,
                                 [](const AppTheme &theme) { return theme.textTheme.titleLarge; });
    title->setObjectName(QStringLiteral("moreTitle"));
    auto *heading = new QHBoxLayout;
    heading->setContentsMargins(16, 0, 16, 8);
    heading->addWidget(title);
    layout->addLayout(heading);
    // Starts at moreIndex because the pages before it have tabs of their own. Each row passes its
    // index in the full page list, not its position on this page.
    for (std::size_t i = moreIndex; i < pages.size(); ++i) {
        auto *row = new MoreRow(pages[i]);
        QObject::connect(row, &QAbstractButton::clicked, page, [open, i] { open(i); });
        layout->addWidget(row);
    }
    layout->addStretch(1);
    return page;
}

// An absent set and an empty set count as different: two optionals are equal only when both are
// empty or both hold equal sets.
bool sameServes(const std::optional<QSet<QString>> &a, const std::optional<QSet<QString>> &b) { return a == b; }

} // namespace

QWidget *makeKuvraConnecting()
{
    auto *page = progressPage("kuvraConnecting");
    auto *text = new StyledText(kuvraStrings().current().shell.connecting,
                                [](const AppTheme &theme) { return theme.textTheme.bodyMedium; });
    text->setObjectName(QStringLiteral("text"));
    text->setAlignment(Qt::AlignHCenter);
    // The cast is valid only while progressPage() gives its page a vertical box layout, and
    // position 2 depends on what that layout already holds, so a change there has to be matched
    // here.
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    layout->insertWidget(2, text, 0, Qt::AlignHCenter);
    return page;
}

Badged::Badged(char16_t icon, KuvraSection::Badge count, QWidget *parent) : QWidget(parent), count_(std::move(count))
{
    setObjectName(QStringLiteral("badged"));
    auto *glyph = new Glyph(icon, 24, [](const AppTheme &theme) { return theme.scheme.onSurfaceVariant; }, this);
    // A 24 pixel glyph at (8, 2) sits in the middle: 8 + 24 + 8 = 40 across and 2 + 24 + 2 = 28
    // down. The side room lets the badge overlap the glyph's corner.
    setFixedSize(40, 28);
    glyph->move(8, 2);
    // Without a count badge_ stays null and nothing is connected, so refresh() may use count_ and
    // badge_ without testing them.
    if (!count_)
        return;
    badge_ = new CountBadge(0, INT_MAX, this);
    badge_->setObjectName(QStringLiteral("badge"));
    connect(count_.get(), &ChangeNotifier::changed, this, &Badged::refresh);
    refresh();
}

// Asks isHidden() rather than isVisible(), which would also be false whenever the window or a
// parent is not on display.
bool Badged::badgeShown() const { return badge_ && !badge_->isHidden(); }

QString Badged::badgeText() const { return badgeShown() ? badge_->text() : QString(); }

void Badged::refresh()
{
    // A count that has no value yet is treated as 0, which hides the badge.
    const int count = count_->value().value_or(0);
    badge_->setCount(count);
    // The size has to be settled for the new number before the next line reads the width.
    badge_->adjustSize();
    // Keeps the badge inside the 40 pixel width. A badge 16 wide goes to min(22, 24) = 22; one 30
    // wide goes to min(22, 10) = 10, so it grows to the left and is not cut off on the right.
    badge_->move(std::min(22, width() - badge_->width()), 0);
    badge_->setVisible(count >= 1);
}

Sections::Sections(Values values, std::shared_ptr<KuvraConfig> config, std::shared_ptr<KuvraPages> pages, QWidget *parent)
    : QWidget(parent), values_(std::move(values)), config_(std::move(config)), factories_(std::move(pages)),
      target_(new ConsoleTargetValue(std::nullopt, this))
{
    setObjectName(QStringLiteral("sections"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    banner_ = new BannerBar;
    layout->addWidget(banner_);
    stack_ = new QStackedWidget;
    stack_->setObjectName(QStringLiteral("sectionPages"));
    layout->addWidget(stack_, 1);
    layout->addWidget(new BarLine);
    bar_ = new QWidget;
    bar_->setObjectName(QStringLiteral("sectionBar"));
    barLayout_ = new QHBoxLayout(bar_);
    barLayout_->setContentsMargins(8, 0, 8, 0);
    barLayout_->setSpacing(0);
    layout->addWidget(bar_);

    // Must come after stack_, bar_ and barLayout_ are made, because lay() fills them.
    build();
    showBanner();
    // Started last, so that a tap already waiting finds the pages and tabs in place. Without a
    // notifier no taps are followed.
    if (config_->notifier) {
        taps_ = std::make_shared<KuvraNotifier::Taps>(config_->notifier->taps());
        detach(followTaps(taps_), "notification taps");
    }
}

Sections::~Sections()
{
    // followTaps() keeps its own reference to the same object, so dropping the member alone would
    // not end the subscription.
    if (taps_)
        taps_->stop();
    moreBadge_.reset();
}

void Sections::update(Values values)
{
    // Compares what the pages are made from, and has to run before values_ is overwritten. The
    // phone state is compared by its JSON form and the link by pointer, so another link object
    // forces a rebuild even for the same phone. The oldest and latest versions are left out
    // because only the banner uses them.
    const bool same = values.phone.toJson() == values_.phone.toJson() && values.link == values_.link
                      && values.backOffice == values_.backOffice && sameServes(values.serves, values_.serves);
    values_ = std::move(values);
    if (!same)
        build();
    showBanner();
}

// Makes the approval backend and the page list afresh from values_, then lays out the tabs.
// target_ is made once in the constructor and handed to each new set of pages, so its value
// survives a rebuild.
void Sections::build()
{
    approvals_ = std::make_shared<PhoneApprovalBackend>(values_.phone, values_.link, config_->approvalKeys);
    ShellInputs inputs{values_.phone, values_.link, values_.backOffice, values_.serves};
    pages_ = buildShellPages(inputs, *config_, *factories_, approvals_, target_);
    // Goes by the pages that were really built, not by the flag in values_. open() passes the
    // result to tapAction().
    hasBackOffice_ = std::any_of(pages_.begin(), pages_.end(),
                                 [](const ShellPage &page) { return page.id == QLatin1String("backOffice"); });
    // lay() sets this only when there is a More tab. Without the reset, a shorter page list would
    // keep the count of the old pages.
    moreBadge_.reset();
    ++builds_;
    lay();
}

void Sections::lay()
{
    for (QWidget *page : tabPages_) {
        stack_->removeWidget(page);
        // Deletion waits for the event loop, so a page whose own signal led to this rebuild stays
        // valid until its handler returns.
        page->deleteLater();
    }
    for (QAbstractButton *button : tabButtons_) {
        // Hidden at once, because until the deferred deletion the old button is still in the bar's
        // layout and would stand beside the new ones.
        button->hide();
        button->deleteLater();
    }
    tabPages_.clear();
    tabButtons_.clear();

    const int count = static_cast<int>(pages_.size());
    const int tabs = tabCount(count);
    for (int i = 0; i < tabs; ++i) {
        ShellPage tab;
        QWidget *page = nullptr;
        if (hasMore(count) && i == moreIndex) {
            moreBadge_ = moreBadge(pages_);
            // The page factory stays empty because this tab's page is made just below, not through
            // tab.page().
            tab = ShellPage{.badge = moreBadge_, .icon = moreIcon, .id = QStringLiteral("more"),
                            .label = kuvraStrings().current().shell.more, .page = {}};
            // A row can outlive the list it was made from, as the old More page is only deleted
            // later. So the callback checks that the workspace still exists and tests the index
            // against the current pages_. The page is made anew on each click.
            QPointer<Sections> self(this);
            page = makeMorePage(pages_, [self](std::size_t entry) {
                if (self && entry < self->pages_.size())
                    self->openOver(self->pages_[entry].page(), self->pages_[entry].label);
            });
        } else {
            tab = pages_[static_cast<std::size_t>(i)];
            // Each tab's page is made now, not when it is first selected, which is what lets it
            // keep its state while another tab shows.
            page = tab.page();
        }
        stack_->addWidget(page);
        tabPages_.push_back(page);
        auto *button = new TabButton(tab, bar_);
        connect(button, &QAbstractButton::clicked, this, [this, i] { select(i); });
        // A tab checked some other way than by a click (assistive technology's toggle) is chosen
        // too, and the chosen one stays checked.
        connect(button, &QAbstractButton::toggled, this, [this, i](bool on) {
            // Acts only when the button disagrees with selected_, which stops the calls from
            // looping. With tab 0 chosen and tab 2 turned on, select(2) sets selected_ first, so
            // the signals of both buttons then agree and end here. A click on the chosen tab turns
            // it off, which disagrees, and select(selected_) checks it again.
            if (on != (selected_ == i))
                select(on ? i : selected_);
        });
        barLayout_->addWidget(button, 1);
        tabButtons_.push_back(button);
    }
    // Carries the selection over from the previous tabs; select() fits it to the new number of
    // pages.
    select(selected_);
}

int Sections::selected() const { return selected_; }

void Sections::select(int index)
{
    // Set before the buttons are touched, because setChecked() emits toggled and the handler in
    // lay() compares against this value.
    selected_ = clampSelected(index, static_cast<int>(pages_.size()));
    // The index was fitted to the number of pages, which can be larger than the number of tabs, so
    // it is tested again before it is used here.
    if (selected_ < static_cast<int>(tabPages_.size()))
        stack_->setCurrentWidget(tabPages_[static_cast<std::size_t>(selected_)]);
    for (std::size_t i = 0; i < tabButtons_.size(); ++i)
        tabButtons_[i]->setChecked(static_cast<int>(i) == selected_);
}

QStringList Sections::tabIds() const
{
    QStringList ids;
    for (const QAbstractButton *button : tabButtons_)
        ids.append(button->objectName().mid(4));
    return ids;
}

QWidget *Sections::tabPage(int index) const
{
    return index >= 0 && index < static_cast<int>(tabPages_.size()) ? tabPages_[static_cast<std::size_t>(index)] : nullptr;
}

void Sections::showBanner()
{
    auto *bar = static_cast<BannerBar *>(banner_);
    const auto banner = updateBanner(values_.oldest, values_.latest, dismissed_);
    if (!banner) {
        bar->hide();
        return;
    }
    QPointer<Sections> self(this);
    // Copied because the closure outlives the local banner.
    const QString version = banner->version;
    // Closing stores the version and asks updateBanner() again with it. The dismissal lives only
    // in this object, so a new workspace starts without one.
    bar->showBanner(*banner, [self, version] {
        if (!self)
            return;
        self->dismissed_ = version;
        self->showBanner();
    });
    bar->show();
}

void Sections::open(const std::optional<QString> &payload)
{
    // Lists the ids of all pages, also those behind More, in the order of pages_. The entry that
    // tapAction() returns is used below as an index into pages_, so the two orders must stay the
    // same.
    QStringList ids;
    for (const ShellPage &page : pages_)
        ids.append(page.id);
    const TapAction action = tapAction(payload, ids, hasBackOffice_, target_->value());
    // Set before any page is opened, so a page made below already finds the target in place.
    if (action.target)
        target_->setValue(action.target);
    switch (action.kind) {
    case TapAction::Kind::nothing:
        return;
    case TapAction::Kind::invite:
        if (factories_->browserInvite)
            openOver(factories_->browserInvite(values_.link), QString());
        return;
    case TapAction::Kind::select:
        select(action.tab);
        return;
    case TapAction::Kind::selectAndOpen:
        // The tab is switched first, so going back from the opened page leads to the tab the tap
        // belongs to.
        select(action.tab);
        openOver(pages_[static_cast<std::size_t>(action.entry)].page(), pages_[static_cast<std::size_t>(action.entry)].label);
        return;
    }
}

// Takes charge of a page that has no parent yet: it is either pushed on the stack or deleted. The
// title is only a fallback and never replaces one the page has set itself.
void Sections::openOver(QWidget *page, const QString &title)
{
    if (!title.isEmpty() && page->windowTitle().isEmpty())
        page->setWindowTitle(title);
    PageStack *stack = PageStack::of(this);
    if (!stack) {
        qDebug() << "The workspace has no page stack to open a page on";
        page->deleteLater();
        return;
    }
    stack->push(page);
}

// Runs for as long as taps arrive. The subscription is taken by value so that it stays alive in
// the coroutine, while the workspace is only watched, since it may be destroyed during a wait.
QCoro::Task<void> Sections::followTaps(std::shared_ptr<KuvraNotifier::Taps> taps)
{
    QPointer<Sections> self(this);
    while (true) {
        auto next = taps->next();
        const auto tap = co_await next;
        // Both tests come after the wait: an empty result means there are no more taps, and a null
        // self means the workspace has gone.
        if (!tap || !self)
            co_return;
        self->open(*tap);
    }
}

KuvraRoot::KuvraRoot(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("kuvraRoot"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

// Done before the members are destroyed. The QObject base would disconnect only after that, and a
// signal in between would run follow() on members that no longer exist.
KuvraRoot::~KuvraRoot() { disconnect(following_); }

Sections *KuvraRoot::sections() const { return qobject_cast<Sections *>(screen_.data()); }

void KuvraRoot::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Waits for the first show because the scope is looked up from the widget's place in the tree.
    // Later shows find the controller set and change nothing.
    if (!controller_)
        start();
}

void KuvraRoot::start()
{
    controller_ = ProviderScope::of(this).read(kuvraControllerProvider);
    following_ = connect(controller_.get(), &ChangeNotifier::changed, this, &KuvraRoot::follow);
    // The signal reports only later changes, so the present state is taken up by hand.
    follow();
}

// Lets go of the failed controller before the provider is invalidated, so that start() reads a new
// one and the old one can no longer drive the screen.
void KuvraRoot::retry()
{
    disconnect(following_);
    controller_.reset();
    ProviderScope::of(this).invalidate(kuvraControllerProvider);
    // An empty kind matches no screen, so follow() presents a new one even if the next controller
    // fails with the same text.
    kind_.clear();
    start();
}

// kind_ and key_ describe the screen on display. Each branch compares them with what the state
// calls for and returns when they match, so a change signal without a visible effect does not
// throw away what the user has typed or scrolled to.
void KuvraRoot::follow()
{
    const AsyncValue<KuvraPhase> &state = controller_->state();
    if (state.isLoading()) {
        if (kind_ != QLatin1String("loading"))
            present(progressPage("kuvraLoading"), QStringLiteral("loading"), QString());
        return;
    }
    if (state.hasError()) {
        const QString text = state.errorText();
        if (kind_ == QLatin1String("error") && key_ == text)
            return;
        const auto &texts = kuvraStrings().current().error;
        auto *button = new AppButton(texts.tryAgain);
        button->setObjectName(QStringLiteral("kuvraTryAgain"));
        QPointer<KuvraRoot> self(this);
        button->setOnPressed([self] {
            // Later: the button goes with the page the new controller replaces.
            QMetaObject::invokeMethod(
                self, [self] { if (self) self->retry(); }, Qt::QueuedConnection);
        });
        present(centredPage("kuvraError", texts.title, text, button), QStringLiteral("error"), text);
        return;
    }
    auto &container = ProviderScope::of(this);
    const KuvraPhase &phase = state.value();
    const auto pages = container.read(kuvraPagesProvider);
    if (std::holds_alternative<NotEnrolled>(phase)) {
        // A missing factory gives an empty widget, because present() needs one to show.
        if (kind_ != QLatin1String("welcome"))
            present(pages->welcome ? pages->welcome() : new QWidget, QStringLiteral("welcome"), QString());
        return;
    }
    const Enrolled &enrolled = std::get<Enrolled>(phase);
    if (std::holds_alternative<TermsUnknown>(enrolled.terms)) {
        if (kind_ != QLatin1String("connecting"))
            present(makeKuvraConnecting(), QStringLiteral("connecting"), QString());
        return;
    }
    if (const auto *due = std::get_if<TermsToAccept>(&enrolled.terms)) {
        // The key is made from the terms still to accept, so the gate stays while that list is the
        // same and is replaced when it changes.
        const QString key = KuvraController::versions(*due);
        if (kind_ != QLatin1String("terms") || key_ != key)
            present(pages->termsGate ? pages->termsGate(*due) : new QWidget, QStringLiteral("terms"), key);
        return;
    }
    Sections::Values values{enrolled.phone, enrolled.link, enrolled.backOffice, enrolled.serves, enrolled.oldest,
                            enrolled.latest};
    // An open workspace takes the new values in place, which keeps its selected tab, its pages
    // where possible and the dismissed banner.
    if (Sections *shown = sections(); shown && kind_ == QLatin1String("sections")) {
        shown->update(std::move(values));
        return;
    }
    present(new Sections(std::move(values), container.read(kuvraConfigProvider), pages), QStringLiteral("sections"),
            QString());
}

void KuvraRoot::present(QWidget *screen, QString kind, QString key)
{
    // Pages pushed over the old screen were opened from it, so they are popped before it goes;
    // otherwise they would cover the new one.
    if (PageStack *stack = PageStack::of(this)) {
        while (stack->depth() > 0)
            stack->pop();
    }
    // Null on the first call, and also if the screen was destroyed by someone else, since screen_
    // is a QPointer.
    if (screen_) {
        layout()->removeWidget(screen_);
        screen_->hide();
        screen_->deleteLater();
    }
    screen_ = screen;
    kind_ = std::move(kind);
    key_ = std::move(key);
    layout()->addWidget(screen);
    screen->show();
}

} // namespace kuvra
