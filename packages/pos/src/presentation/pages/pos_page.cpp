/*
 * Puts together the register screen and runs what the cashier starts from it: paying, closing the
 * shift, leaving and reloading. The header, the reminder banner and the tab bar listen to shared
 * state such as the session, the clock and the cart totals and update themselves, so PosPage only
 * places them and hands them callbacks. PosPage::relayout() shows products and cart side by side
 * on a wide page, or one at a time by tab on a narrow one. The longer actions are coroutines that
 * may outlive the page, so they hold shared owners and check a QPointer after waiting.
 */
#include "pos/presentation/pages/pos_page.h"

#include "pos/application/checkout_controller.h"
#include "pos/application/pos_cart_controller.h"
#include "pos/application/pos_products.h"
#include "pos/application/pos_session_controller.h"
#include "pos/application/register_clock.h"
#include "pos/application/shift_reminder.h"
#include "pos/ports/pos_ports.h"
#include "pos/presentation/dialogs/close_shift_dialog.h"
#include "pos/presentation/dialogs/exit_dialog.h"
#include "pos/presentation/dialogs/payment_dialog.h"
#include "pos/presentation/pos_failure_message.h"
#include "pos/presentation/pos_icons.h"
#include "pos/presentation/pos_labels.h"
#include "pos/presentation/widgets/cart_panel.h"
#include "pos/presentation/widgets/pos_glyph.h"
#include "pos/presentation/widgets/pos_spinner.h"
#include "pos/presentation/widgets/product_grid.h"
#include "pos_strings.h"

#include "core/i18n/language.h"
#include "core/providers/provider_container.h"
#include "core/providers/provider_scope.h"
#include "sync/clock.h"
#include "sync/detach.h"
#include "ui/atoms/accessible_role.h"
#include "ui/atoms/app_avatar.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/app_icon_button.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/count_badge.h"
#include "ui/atoms/styled_text.h"
#include "ui/atoms/tap_target.h"
#include "ui/molecules/app_toast.h"
#include "ui/organisms/app_dialog.h"
#include "ui/organisms/app_modal.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <climits>

namespace kuvra {
namespace {

// Compared with the width of PosPage itself, not of the screen. Below 840 one pane shows at a
// time; from 840 to 1199 the cart takes 380 beside the products, and from 1200 it takes 420.
constexpr int kWideFrom = 840;
constexpr int kWideCartFrom = 1200;
constexpr int kWideCart = 420;
constexpr int kCart = 380;
constexpr int kTabsHeight = 64;
constexpr char16_t kGridIcon = 0xE9B0;  // grid view
constexpr char16_t kRefreshIcon = 0xE5D5;

QColor onSurface(const AppTheme &theme) { return theme.scheme.onSurface; }
QColor muted(const AppTheme &theme) { return theme.scheme.onSurfaceVariant; }

StyledText *text(const QString &value, double pixels, int weight, PosColorOf color, QWidget *parent)
{
    // The style is a function of the theme, so size, weight and colour are worked out from
    // whichever theme StyledText passes in. The colour function is captured by value and needs no
    // owner outside the label.
    auto *styled = new StyledText(value, [pixels, weight, color](const AppTheme &theme) {
        return scaledTo(theme.textTheme.bodyMedium, pixels).withWeight(weight).withColor(color(theme));
    }, parent);
    styled->setSingleLine(true);
    return styled;
}

QLocale appLocale()
{
    // Any language other than English gets the Indonesian locale.
    return appLanguage() == Language::english ? QLocale(QStringLiteral("en")) : QLocale(QStringLiteral("id"));
}

// The moment the register shows: the register clock's latest tick, or the present moment before
// its first.
QDateTime nowOf(ProviderContainer &container)
{
    // An invalid QDateTime marks a clock that has not ticked yet. Falling back to the present
    // keeps the header and the banner from computing a shift duration against an invalid time when
    // they first refresh in their constructors.
    const QDateTime &ticked = container.get(posClockProvider).value();
    if (ticked.isValid())
        return ticked;
    return QDateTime::fromMSecsSinceEpoch(container.get(posNowProvider).nowMs()).toLocalTime();
}

} // namespace

// One fact of the header: an icon and a text on a rounded surface.
class HeaderChip final : public QWidget {
public:
    HeaderChip(char16_t icon, QWidget *parent) : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 6, 12, 6);
        row->setSpacing(6);
        row->addWidget(new PosGlyph(icon, 16, muted, this), 0, Qt::AlignVCenter);
        text_ = text(QString(), 13, 600, onSurface, this);
        text_->setObjectName(QStringLiteral("chip-text"));
        row->addWidget(text_, 0, Qt::AlignVCenter);
    }
    void setText(const QString &value) { text_->setText(value); }
    QString textShown() const { return text_->text(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = controlTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme.scheme.outlineVariant, 1));
        painter.setBrush(theme.scheme.surfaceContainerLow);
        // A one pixel pen is centred on its path, so the box is drawn half a pixel inside the
        // widget to keep the line whole and unclipped. For a chip 100 by 28 the box is 99 by 27,
        // and the radius of 13.5, half its height, makes the ends round.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }

private:
    StyledText *text_;
};

// The terminal, the shift and its orders, the cashier, the clock (wide only), reload and exit.
class PosHeader final : public QWidget {
public:
    PosHeader(ProviderContainer &container, std::function<void()> onExit, std::function<void()> onRefresh,
              QWidget *parent)
        : QWidget(parent), container_(container), session_(container.read(posSessionProvider)),
          clock_(container.read(posClockProvider)), config_(container.read(posConfigProvider))
    {
        setObjectName(QStringLiteral("pos-header"));
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
        const auto &texts = posStrings().current().header;
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(12);

        // The chips sit in a scroll area with its bars hidden, so long texts on a narrow page are
        // cut off at the viewport and do not force the header, and with it the page, to grow
        // wider.
        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        auto *chips = new QWidget;
        auto *chipRow = new QHBoxLayout(chips);
        chipRow->setContentsMargins(0, 0, 0, 0);
        chipRow->setSpacing(8);
        terminal_ = new HeaderChip(pos_icons::desktop, chips);
        terminal_->setObjectName(QStringLiteral("header-terminal"));
        shift_ = new HeaderChip(pos_icons::schedule, chips);
        shift_->setObjectName(QStringLiteral("header-shift"));
        orders_ = new HeaderChip(pos_icons::shoppingCart, chips);
        orders_->setObjectName(QStringLiteral("header-orders"));
        chipRow->addWidget(terminal_);
        chipRow->addWidget(shift_);
        chipRow->addWidget(orders_);
        chipRow->addStretch();
        scroll->setWidget(chips);
        // Must follow setWidget(), which turns the widget's background fill on. With the chips and
        // the viewport both unfilled, the surface painted by the header shows through between
        // them.
        chips->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        // A scroll area does not take its height from its content, so the row gets the height the
        // chips ask for.
        scroll->setFixedHeight(chips->sizeHint().height());
        row->addWidget(scroll, 1, Qt::AlignVCenter);

        avatar_ = new AppAvatar(QString(), 32, this);
        avatar_->setObjectName(QStringLiteral("header-avatar"));
        row->addWidget(avatar_, 0, Qt::AlignVCenter);
        identity_ = new QWidget(this);
        auto *who = new QVBoxLayout(identity_);
        who->setContentsMargins(0, 0, 0, 0);
        who->setSpacing(0);
        name_ = text(QString(), 14, 600, onSurface, identity_);
        name_->setObjectName(QStringLiteral("header-name"));
        role_ = text(QString(), 12, 400, muted, identity_);
        role_->setObjectName(QStringLiteral("header-role"));
        who->addWidget(name_);
        who->addWidget(role_);
        row->addWidget(identity_, 0, Qt::AlignVCenter);

        clockBox_ = new QWidget(this);
        auto *clockColumn = new QVBoxLayout(clockBox_);
        clockColumn->setContentsMargins(8, 0, 0, 0);
        clockColumn->setSpacing(0);
        time_ = text(QString(), 16, 700, onSurface, clockBox_);
        time_->setObjectName(QStringLiteral("header-time"));
        time_->setAlignment(Qt::AlignRight);
        date_ = text(QString(), 12, 400, muted, clockBox_);
        date_->setObjectName(QStringLiteral("header-date"));
        date_->setAlignment(Qt::AlignRight);
        clockColumn->addWidget(time_);
        clockColumn->addWidget(date_);
        row->addWidget(clockBox_, 0, Qt::AlignVCenter);

        auto *reload = new AppIconButton(kRefreshIcon, std::move(onRefresh), AppIconButtonVariant::ghost, texts.refresh,
                                         this);
        reload->setObjectName(QStringLiteral("header-refresh"));
        row->addWidget(reload, 0, Qt::AlignVCenter);
        auto *leave = new AppIconButton(pos_icons::logout, std::move(onExit), AppIconButtonVariant::outline,
                                        texts.exit, this);
        leave->setObjectName(QStringLiteral("header-exit"));
        row->addWidget(leave, 0, Qt::AlignVCenter);

        // The session and the clock share one refresh(): the duration in the shift chip depends on
        // both. With this header as receiver, the connections end with it although the providers
        // are shared.
        connect(session_.get(), &ChangeNotifier::changed, this, [this] { refresh(); });
        connect(clock_.get(), &ChangeNotifier::changed, this, [this] { refresh(); });
        refresh();
    }

    void setCompact(bool compact)
    {
        // Compactness only changes which parts are visible, and refresh() is the one place that
        // decides that, together with whether a cashier is signed in.
        compact_ = compact;
        refresh();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), controlTheme(this).scheme.surface);
        painter.fillRect(QRect(0, height() - 1, width(), 1), controlTheme(this).scheme.outlineVariant);
    }

private:
    void refresh()
    {
        const auto &texts = posStrings().current().header;
        const QDateTime now = nowOf(container_);
        const PosSession &session = *session_->session();
        terminal_->setText(config_->terminalName);
        // Without a shift the chip says so and the orders chip is hidden below, so the order count
        // it may still hold from an earlier shift is not seen.
        if (session.shift) {
            shift_->setText(texts.shiftPrefix + formatShiftDuration(session.shift->durationAt(now)));
            orders_->setText(texts.orders.arg(session.shift->totalTransactions));
        } else {
            shift_->setText(texts.noShift);
        }
        orders_->setVisible(session.shift.has_value());
        avatar_->setVisible(session.cashier.has_value());
        // The name and role need both a cashier and a wide page; the avatar needs only the
        // cashier, so a narrow header still shows who is signed in.
        identity_->setVisible(session.cashier.has_value() && !compact_);
        if (session.cashier) {
            avatar_->setName(session.cashier->name);
            name_->setText(session.cashier->name);
            role_->setText(roleLabel(session.cashier->role));
        }
        clockBox_->setVisible(!compact_);
        // The C locale keeps the digits and the dot the same in both languages: five past two in
        // the afternoon reads 14.05. Only the date below follows the app's language, for its day
        // and month names.
        time_->setText(QLocale::c().toString(now, QStringLiteral("HH.mm")));
        date_->setText(appLocale().toString(now, QStringLiteral("ddd, d MMM")));
    }

    ProviderContainer &container_;
    std::shared_ptr<PosSessionController> session_;
    std::shared_ptr<PosRegisterClock> clock_;
    std::shared_ptr<const PosConfig> config_;
    HeaderChip *terminal_;
    HeaderChip *shift_;
    HeaderChip *orders_;
    AppAvatar *avatar_;
    QWidget *identity_;
    StyledText *name_;
    StyledText *role_;
    QWidget *clockBox_;
    StyledText *time_;
    StyledText *date_;
    bool compact_ = false;
};

// The warning that the shift has run long, with close-shift and remind-later.
class ShiftReminderBanner final : public QWidget {
public:
    ShiftReminderBanner(ProviderContainer &container, std::function<void()> onCloseShift, QWidget *parent)
        : QWidget(parent), container_(container), show_(container.read(showShiftReminderProvider)),
          snooze_(container.read(shiftReminderSnoozeProvider)), session_(container.read(posSessionProvider)),
          clock_(container.read(posClockProvider))
    {
        setObjectName(QStringLiteral("shift-reminder"));
        const auto &texts = posStrings().current().reminder;
        auto *outer = new QHBoxLayout(this);
        outer->setContentsMargins(16, 8, 16, 0);
        box_ = new QWidget(this);
        outer->addWidget(box_);
        auto *row = new QHBoxLayout(box_);
        row->setContentsMargins(12, 10, 8, 10);
        row->setSpacing(12);
        auto warningOf = [](const AppTheme &theme) { return theme.colors.tokens().warning; };
        row->addWidget(new PosGlyph(pos_icons::warning, 22, warningOf, box_), 0, Qt::AlignVCenter);
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        title_ = text(QString(), 14, 700, onSurface, box_);
        title_->setObjectName(QStringLiteral("reminder-title"));
        auto *message = text(texts.message, 13, 400, muted, box_);
        message->setSingleLine(false);
        column->addWidget(title_);
        column->addWidget(message);
        row->addLayout(column, 1);
        auto *close = new AppButton(texts.closeShift, std::move(onCloseShift), AppButtonVariant::primary,
                                    AppButtonSize::small, box_);
        close->setObjectName(QStringLiteral("reminder-close-shift"));
        row->addWidget(close, 0, Qt::AlignVCenter);
        // Snoozing only tells the shared snooze state. The banner does not hide itself here; it
        // goes when show_ reports a change and refresh() reads false from it.
        auto *later = new AppIconButton(pos_icons::close, [snooze = snooze_] { snooze->snooze(); },
                                        AppIconButtonVariant::ghost, texts.snooze, box_);
        later->setObjectName(QStringLiteral("reminder-snooze"));
        row->addWidget(later, 0, Qt::AlignVCenter);
        // The box is a plain QWidget without a paintEvent of its own, so the banner watches its
        // events and draws the tinted background for it.
        box_->installEventFilter(this);

        connect(show_.get(), &ChangeNotifier::changed, this, [this] { refresh(); });
        connect(session_.get(), &ChangeNotifier::changed, this, [this] { refresh(); });
        // The duration moves with the same clock as the header's.
        connect(clock_.get(), &ChangeNotifier::changed, this, [this] { refresh(); });
        refresh();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Painting on another widget is allowed here because the filter runs while that widget's
        // own paint event is being delivered. The glyph, texts and buttons are children of the box
        // and are drawn over this background.
        if (watched == box_ && event->type() == QEvent::Paint) {
            const AppTheme &theme = controlTheme(this);
            const QColor warning = theme.colors.tokens().warning;
            QPainter painter(box_);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(warning, 1));
            painter.setBrush(theme.colors.warningTint());
            painter.drawRoundedRect(QRectF(box_->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        }
        // The event is passed on rather than swallowed, so the box still handles its own events
        // after the background is drawn.
        return QWidget::eventFilter(watched, event);
    }

private:
    void refresh()
    {
        const std::optional<Shift> &shift = session_->session()->shift;
        // Both conditions are needed: the reminder can still be due while the session holds no
        // shift, and the title below needs a shift to measure.
        setVisible(show_->value() && shift.has_value());
        if (shift)
            title_->setText(posStrings().current().reminder.titlePrefix +
                            formatShiftDuration(shift->durationAt(nowOf(container_))));
    }

    ProviderContainer &container_;
    std::shared_ptr<ShowShiftReminder> show_;
    std::shared_ptr<ShiftReminderSnooze> snooze_;
    std::shared_ptr<PosSessionController> session_;
    std::shared_ptr<PosRegisterClock> clock_;
    QWidget *box_;
    StyledText *title_;
};

// One destination of the tab bar; its icon and caption are children.
class TabButton final : public TapTarget {
public:
    explicit TabButton(QWidget *parent) : TapTarget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!highlighted())
            return;
        QPainter painter(this);
        QColor overlay = controlTheme(this).scheme.onSurface;
        overlay.setAlphaF(0.06);
        painter.fillRect(rect(), overlay);
    }
};

// The narrow layout's bottom bar: products and the cart, the cart with its item count.
class PosMobileTabs final : public QWidget {
public:
    PosMobileTabs(std::shared_ptr<PosCartTotals> totals, std::function<void(int)> onSelect, QWidget *parent)
        : QWidget(parent), totals_(std::move(totals))
    {
        setObjectName(QStringLiteral("pos-tabs"));
        setFixedHeight(kTabsHeight);
        const auto &texts = posStrings().current().header;
        auto *row = new QHBoxLayout(this);
        // The pixel of top margin keeps the tabs off the line that paintEvent() draws along the
        // bar's upper edge; at y 0 they would cover it with their highlight.
        row->setContentsMargins(0, 1, 0, 0);
        row->setSpacing(0);
        tabs_[0] = destination(kGridIcon, texts.productsTab, QStringLiteral("tab-products"), [onSelect] { onSelect(0); });
        tabs_[1] = destination(pos_icons::shoppingCart, texts.cartTab, QStringLiteral("tab-cart"),
                               [onSelect] { onSelect(1); });
        row->addWidget(tabs_[0], 1);
        row->addWidget(tabs_[1], 1);
        // A child of the cart tab but in no layout, so placeBadge() has to position it. It is made
        // after both tabs because it needs the second as its parent.
        badge_ = new CountBadge(0, INT_MAX, tabs_[1]);
        badge_->setObjectName(QStringLiteral("tab-cart-badge"));
        connect(totals_.get(), &ChangeNotifier::changed, this, [this] { refresh(); });
        refresh();
    }

    void setSelected(int index)
    {
        selected_ = index;
        // Sets both tabs rather than just the new one, so exactly one ends up checked whatever
        // state the tap left them in.
        for (int i = 0; i < 2; ++i)
            tabs_[i]->setChecked(i == index);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = controlTheme(this);
        QPainter painter(this);
        painter.fillRect(rect(), theme.scheme.surface);
        painter.fillRect(QRect(0, 0, width(), 1), theme.scheme.outlineVariant);
    }
    // The bar's layout handles a resize before this handler is called, so the cart tab already has
    // its new width when the badge is placed by it.
    void resizeEvent(QResizeEvent *) override { placeBadge(); }

private:
    TapTarget *destination(char16_t icon, const QString &label, const QString &name, std::function<void()> onTap)
    {
        TabButton *tab = new TabButton(this);
        tab->setObjectName(name);
        tab->setCheckable(true);
        markAsChoice(tab, QAccessible::PageTab);
        tab->setOnTap(std::move(onTap));
        tab->setAccessibleName(label);
        auto *column = new QVBoxLayout(tab);
        column->setContentsMargins(0, 8, 0, 8);
        column->setSpacing(4);
        // Reads the checked state at the time the colour is asked for, so the glyph needs no
        // separate call when the selection changes. Capturing the tab is sound because the glyph
        // is its child and does not outlive it.
        auto colorOf = [tab](const AppTheme &theme) {
            return tab->isChecked() ? theme.scheme.primary : theme.scheme.onSurfaceVariant;
        };
        column->addWidget(new PosGlyph(icon, 24, colorOf, tab), 0, Qt::AlignHCenter);
        auto *caption = new StyledText(label, [tab](const AppTheme &theme) {
            return scaledTo(theme.textTheme.bodyMedium, 12)
                .withWeight(tab->isChecked() ? 700 : 500)
                .withColor(tab->isChecked() ? theme.scheme.primary : theme.scheme.onSurfaceVariant);
        }, tab);
        caption->setSingleLine(true);
        caption->setAlignment(Qt::AlignHCenter);
        caption->setObjectName(QStringLiteral("tab-label"));
        column->addWidget(caption, 0, Qt::AlignHCenter);
        // Presses on the icon or caption would otherwise land on those children; made transparent,
        // they let the whole tab take the tap. This has to come after the children are added, as
        // it only reaches those that exist.
        for (QWidget *child : tab->findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        return tab;
    }

    void refresh()
    {
        const std::int64_t count = totals_->value().itemCount;
        // The total is 64 bits wide and the badge takes an int, so it is capped before the cast.
        // Uncapped, 3,000,000,000 items would wrap to -1,294,967,296.
        badge_->setCount(static_cast<int>(std::min<std::int64_t>(count, INT_MAX)));
        badge_->setVisible(count >= 1);
        placeBadge();
    }

    void placeBadge()
    {
        // Resized first, because a count with more digits needs a wider badge. The badge then
        // starts just right of the tab's middle, beside the icon: on a bar 400 wide the cart tab
        // is 200 wide, which puts it at x 106.
        badge_->adjustSize();
        badge_->move(tabs_[1]->width() / 2 + 6, 4);
        badge_->raise();
    }

    std::shared_ptr<PosCartTotals> totals_;
    TapTarget *tabs_[2] = {};
    CountBadge *badge_;
    int selected_ = 0;
};

namespace {

// What shows while a sale is written: a spinner, the title, the line and the warning.
QWidget *processingContent()
{
    const auto &texts = posStrings().current().processing;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("processing-dialog"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 28, 24, 28);
    column->setSpacing(12);
    column->addWidget(new PosSpinner(56, content), 0, Qt::AlignHCenter);
    auto add = [content, column](const QString &value, double pixels, int weight, PosColorOf color, const char *name) {
        auto *line = text(value, pixels, weight, std::move(color), content);
        // Undoes the single line set by text(), so these sentences can wrap inside the dialog's
        // width.
        line->setSingleLine(false);
        line->setAlignment(Qt::AlignHCenter);
        line->setObjectName(QString::fromLatin1(name));
        column->addWidget(line);
    };
    add(texts.title, 17, 700, onSurface, "processing-title");
    add(texts.detail, 14, 400, muted, "processing-detail");
    add(texts.warning, 12, 500, [](const AppTheme &theme) { return theme.colors.tokens().warning; },
        "processing-warning");
    return content;
}

// A free coroutine taking its arguments by value keeps the controller and the payment in its own
// frame. A lambda that was itself a coroutine would lose its captures once the function object
// holding them was destroyed, even with the payment still running.
QCoro::Task<void> payUnder(std::shared_ptr<CheckoutController> checkout, PosPayment payment)
{
    co_await checkout->pay(payment);
}

} // namespace

QCoro::Task<void> withProcessingOverlay(QWidget *context, std::function<QCoro::Task<void>()> action)
{
    // Watched through a QPointer because the modal's widgets can be destroyed during the wait, for
    // instance along with the window they belong to.
    QPointer<QWidget> content = processingContent();
    // A QCoro task starts running when it is called, not when it is awaited, so the overlay is put
    // up before the action begins and its task is kept for later.
    QCoro::Task<std::optional<QVariant>> modal = showAppModal(context, content, 360, false);
    // The error is carried past the catch block because co_await is not allowed inside a handler,
    // and the overlay has to come down on failure as well as on success.
    std::exception_ptr error;
    try {
        co_await action();
    } catch (...) {
        error = std::current_exception();
    }
    if (content)
        closeAppModal(content, QVariant());
    // Awaited only after the close request; awaiting it before would hold this coroutine on a
    // modal that nothing had yet told to end. The action's error is rethrown last, when the
    // overlay is finished.
    co_await std::move(modal);
    if (error)
        std::rethrow_exception(error);
}

PosPage::PosPage(std::shared_ptr<ProviderContainer> container, QWidget *parent)
    : QWidget(parent), container_(std::move(container)), session_(container_->read(posSessionProvider)),
      checkout_(container_->read(checkoutProvider))
{
    setObjectName(QStringLiteral("pos-register"));
    // Attached before any child is made. ProductGrid and CartPanel are given no container of their
    // own, unlike the header and the banner.
    ProviderScope::attach(this, container_);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The callbacks are plain functions and cannot await, so the coroutines are handed to detach()
    // with a label naming the action.
    header_ = new PosHeader(*container_, [this] { detach(exit(), "register exit"); }, [this] { refresh(); }, this);
    column->addWidget(header_);
    reminder_ = new ShiftReminderBanner(*container_, [this] { detach(closeShift(), "register close shift"); }, this);
    column->addWidget(reminder_);
    auto *body = new QWidget(this);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    grid_ = new ProductGrid(body);
    divider_ = new QFrame(body);
    divider_->setObjectName(QStringLiteral("pos-divider"));
    divider_->setFixedWidth(1);
    // The divider has no frame shape and so draws nothing itself; its single pixel of width is
    // coloured by the background fill, through the palette's Window colour.
    divider_->setAutoFillBackground(true);
    QPalette line = divider_->palette();
    line.setColor(QPalette::Window, controlTheme(this).scheme.outline);
    divider_->setPalette(line);
    cart_ = new CartPanel([this] { detach(checkout(std::nullopt), "register checkout"); }, body);
    row->addWidget(grid_, 1);
    row->addWidget(divider_);
    row->addWidget(cart_);
    column->addWidget(body, 1);
    tabs_ = new PosMobileTabs(container_->read(posCartTotalsProvider), [this](int tab) { setTab(tab); }, this);
    column->addWidget(tabs_);
    tabs_->setSelected(tab_);
    // Last, because it touches the header, grid, divider, cart and tabs, which must all exist by
    // now.
    relayout();
}

PosPage::~PosPage() = default;

void PosPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void PosPage::setTab(int tab)
{
    // Kept even when the page is wide and the tabs are hidden, so that a page made narrow again
    // opens on the tab last chosen.
    tab_ = tab;
    tabs_->setSelected(tab);
    relayout();
}

void PosPage::relayout()
{
    wide_ = width() >= kWideFrom;
    header_->setCompact(!wide_);
    tabs_->setVisible(!wide_);
    divider_->setVisible(wide_);
    if (wide_) {
        // On a page 840 wide the cart's 380 and the divider's 1 leave 459 for the products; at
        // 1200 the cart's 420 leaves 779.
        cart_->setFixedWidth(width() >= kWideCartFrom ? kWideCart : kCart);
        grid_->setVisible(true);
        cart_->setVisible(true);
    } else {
        // setFixedWidth() set both the minimum and the maximum, so both are released here.
        // Otherwise a page that had once been wide would keep its cart at 380 or 420 and not fill
        // the narrow page.
        cart_->setMinimumWidth(0);
        cart_->setMaximumWidth(QWIDGETSIZE_MAX);
        grid_->setVisible(tab_ == 0);
        cart_->setVisible(tab_ == 1);
    }
}

// Runs one checkout from the payment dialog to the receipt, going round again for each retry. The
// result of a payment is read from the controller's state, where a failure is a value and not an
// exception. The method preselects the payment dialog's choice, and is empty when the cart starts
// the checkout.
QCoro::Task<void> PosPage::checkout(std::optional<PosPaymentMethod> method)
{
    // The page can be destroyed during any wait below, so this pointer is tested before members
    // are used again. The controller is held by its own shared pointer, which lets a payment under
    // way finish without the page.
    QPointer<PosPage> self(this);
    const std::shared_ptr<CheckoutController> checkout = checkout_;
    while (true) {
        std::optional<PosPayment> payment = co_await showPaymentDialog(this, method);
        if (!self || !payment)
            co_return;
        const PosPayment paying = *payment;
        // Whatever a co_await operand owns is handed over by move: GCC 12 may destroy an operand's
        // temporaries twice, which is harmless only for moved-from shells.
        std::function<QCoro::Task<void>()> action = [checkout, paying] { return payUnder(checkout, paying); };
        co_await withProcessingOverlay(this, std::move(action));
        if (!self)
            co_return;
        // A copy, so the pointers taken from it below stay valid after reset() changes the
        // controller's own state.
        const CheckoutState state = checkout->state();
        if (const auto *done = std::get_if<CheckoutDone>(&state)) {
            Sale sale = done->sale;
            checkout->reset();
            // Brings a narrow page back to the products for the next sale. It is done before the
            // receipt is awaited, while the page is known to exist.
            setTab(0);
            co_await showReceiptDialog(this, std::move(sale));
            co_return;
        }
        // A state that is neither done nor failed ends the checkout quietly, with nothing to show
        // or retry.
        const auto *failed = std::get_if<CheckoutFailed>(&state);
        if (!failed)
            co_return;
        QString message = posFailureMessage(failed->error);
        const PosPaymentMethod tried = failed->payment.method;
        // Cleared before the question is asked, so the controller is not left in the failed state
        // if the cashier closes the dialog or the page goes away.
        checkout->reset();
        const auto &common = posStrings().current().common;
        QString title = posStrings().current().failed.title;
        QString tryAgain = common.tryAgain;
        QString close = common.close;
        const bool retry = co_await showAppDialog(this, std::move(title), std::move(message), std::move(tryAgain),
                                                  std::move(close));
        if (!self || !retry)
            co_return;
        // The next round opens the payment dialog with the method that failed; the cashier enters
        // the payment again rather than having the old one resent.
        method = tried;
    }
}

QCoro::Task<void> PosPage::closeShift()
{
    // The page, the container and the session are held apart from the page's members, because the
    // close can go on after the page is gone.
    QPointer<PosPage> self(this);
    const std::shared_ptr<ProviderContainer> container = container_;
    const std::shared_ptr<PosSessionController> session = session_;
    const std::optional<CloseShiftInput> input = co_await showCloseShiftDialog(this, *container);
    if (!self || !input)
        co_return;
    std::exception_ptr error;
    try {
        QString notes = input->notes;
        co_await session->closeShiftAndExit(input->closingCash, std::move(notes));
    } catch (...) {
        error = std::current_exception();
    }
    // Nothing follows a success here: the session's change is what the rest of the app sees. A
    // failure needs a living page to carry the toast, so without one it is dropped.
    if (error && self)
        showAppToast(this, posFailureMessage(error), AppAlertTone::danger);
}

QCoro::Task<void> PosPage::exit()
{
    QPointer<PosPage> self(this);
    const std::shared_ptr<PosSessionController> session = session_;
    const std::optional<Shift> &shift = session->session()->shift;
    // Worked out before the dialog is awaited, so the reference into the session is not read again
    // after a wait in which the session may have changed.
    const bool hasOpenShift = shift && shift->status == ShiftStatus::open;
    const std::optional<ExitChoice> choice = co_await showExitDialog(this, hasOpenShift);
    if (!self || !choice)
        co_return;
    // Signs out and leaves the shift as it is, so it can still be open at the next sign-in.
    if (*choice == ExitChoice::exitOnly) {
        session->signOut();
        co_return;
    }
    // Goes through the same dialog as the reminder's button. Cancelling there returns without
    // signing out, so the cashier stays on the register.
    co_await closeShift();
}

void PosPage::refresh()
{
    // Neither reload is awaited, so the button returns at once. The header is not updated from
    // here; it follows when the session reports a change.
    container_->get(posProductsProvider).refresh();
    detach(session_->refreshShift(), "register shift refresh");
}

} // namespace kuvra
