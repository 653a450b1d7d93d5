/*
 * Shows messages one at a time at the foot of a window, with a separate queue for each window.
 * showAppSnackBar() finds or makes the queue on the context's top-level window and adds the
 * message, which appears at once if no bar is up. When its timer runs out, expire() deletes the
 * bar and shows the next, so the chain runs itself until nothing waits. The bar only measures and
 * paints; the queue places it, again at each resize of the window.
 */
#include "app_snack_bar.h"

#include "ui/atoms/accessible_role.h"

#include "ui/molecules/overlay_clock.h"
#include "ui/organisms/app_modal.h"

#include "theme/material/brand.h"
#include "theme/material/theme_context.h"

#include "sync/clock.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <deque>

namespace kuvra {
namespace {

constexpr int kSideMargin = 15;
constexpr int kBottomMargin = 10;
constexpr double kPaddingH = 16;
constexpr double kPaddingV = 14;

const AppTheme &themeFor(const QWidget *widget)
{
    // The theme lookup can throw. The light theme then stands in, built once and kept, so the
    // returned reference stays valid.
    try {
        return appThemeOf(widget);
    } catch (...) {
        static const AppTheme fallback = BrandThemeMaterialX::light();
        return fallback;
    }
}

const ComponentStyles::SnackBar &styleFor(const QWidget *widget) { return themeFor(widget).components.snackBar; }

// The snack bars of one window: the one shown, its timer, and those waiting. A child of the
// window, so everything goes with it.
class SnackBarQueue final : public QObject {
public:
    static SnackBarQueue *of(const QWidget *window)
    {
        // The object name is the key and must match the one set in the constructor. The class has
        // no Q_OBJECT, so the type argument alone would not tell it from other QObject children.
        return window->findChild<SnackBarQueue *>(QStringLiteral("kuvraSnackBars"), Qt::FindDirectChildrenOnly);
    }

    static SnackBarQueue &ensure(QWidget *window)
    {
        if (auto *queue = of(window))
            return *queue;
        return *new SnackBarQueue(window);
    }

    void enqueue(const QString &message, std::chrono::milliseconds duration)
    {
        // Even a message that shows at once passes through the deque. Three calls in a row leave
        // one bar shown and two waiting.
        waiting.emplace_back(message, duration);
        if (!shown)
            showNext();
    }

    QPointer<AppSnackBar> shown;
    std::deque<std::pair<QString, std::chrono::milliseconds>> waiting;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // place() dereferences shown, so a resize with no bar up is skipped. Returning false lets
        // the window handle its own event.
        if (watched == parent() && event->type() == QEvent::Resize && shown)
            place();
        return false;
    }

private:
    explicit SnackBarQueue(QWidget *window) : QObject(window), window_(window)
    {
        setObjectName(QStringLiteral("kuvraSnackBars"));
        window->installEventFilter(this);
    }

    void showNext()
    {
        if (waiting.empty())
            return;
        // Copies the entry, which pop_front() then destroys.
        auto [message, duration] = waiting.front();
        waiting.pop_front();
        shown = new AppSnackBar(message, window_);
        // Placed before it is shown, so it never appears at a default position. The timer starts
        // only now: time spent waiting does not count against a message's duration.
        place();
        shown->show();
        shown->raise();
        announce(shown);
        timer_ = overlayClock().schedule(duration, [this] { expire(); });
    }

    void expire()
    {
        timer_.reset();
        // If the bar is already gone the pointer reads null and the delete does nothing. Otherwise
        // deleting it clears shown.
        delete shown.data();
        showNext();
    }

    // At the foot of the window; above an open dialog's panel when it would cover the panel's
    // buttons there, as high as the window allows.
    void place()
    {
        // In a window of 400 by 800 a bar 48 high is 370 wide with its top at 800 - 10 - 48 = 742.
        const int width = std::max(0, window_->width() - 2 * kSideMargin);
        const int height = shown->heightForWidth(width);
        QRect bar(kSideMargin, window_->height() - kBottomMargin - height, width, height);
        for (const AppModalRoute *route : window_->findChildren<AppModalRoute *>(Qt::FindDirectChildrenOnly)) {
            if (!route->isVisible())
                continue;
            // Shifted by the route's position, so that the panel and the bar are compared in
            // window coordinates.
            const QRect panel = route->panel()->geometry().translated(route->pos());
            // A panel top at 700 puts the bar's bottom at 690. With a panel top at 30 the lower
            // limit 10 + 48 = 58 wins, which keeps the bar from leaving the window at the top.
            if (bar.intersects(panel))
                bar.moveBottom(std::max(kBottomMargin + height, panel.top() - kBottomMargin));
        }
        shown->setGeometry(bar);
    }

    QWidget *window_;
    std::unique_ptr<ScheduledTimer> timer_;
};

} // namespace

AppSnackBar::AppSnackBar(const QString &message, QWidget *parent) : QWidget(parent), message_(message)
{
    setObjectName(QStringLiteral("appSnackBar"));
    markAsAlert(this, message);
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize AppSnackBar::sizeHint() const
{
    const QFontMetricsF metrics(styleFor(this).content.font());
    const int width = static_cast<int>(std::ceil(metrics.horizontalAdvance(message_) + 2 * kPaddingH));
    return QSize(width, heightForWidth(width));
}

int AppSnackBar::heightForWidth(int width) const
{
    const QFontMetricsF metrics(styleFor(this).content.font());
    // The width is kept at 1 or more because place() can pass 0 for a very narrow window. The
    // height of 1e6 leaves the wrapped text practically unbounded. paintEvent() uses the same
    // font, padding and wrapping, so the text fits the height found here.
    const QRectF text = metrics.boundingRect(QRectF(0, 0, std::max(1.0, width - 2 * kPaddingH), 1e6),
                                             Qt::TextWordWrap, message_);
    return static_cast<int>(std::ceil(text.height() + 2 * kPaddingV));
}

void AppSnackBar::paintEvent(QPaintEvent *)
{
    const ComponentStyles::SnackBar &style = styleFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style.background);
    painter.drawRoundedRect(QRectF(rect()), style.radius, style.radius);
    painter.setFont(style.content.font());
    painter.setPen(style.content.color);
    painter.drawText(QRectF(rect()).adjusted(kPaddingH, kPaddingV, -kPaddingH, -kPaddingV),
                     Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, message_);
}

void showAppSnackBar(QWidget *context, const QString &message, std::chrono::milliseconds duration)
{
    if (!context)
        return;
    SnackBarQueue::ensure(context->window()).enqueue(message, duration);
}

AppSnackBar *currentAppSnackBar(const QWidget *window)
{
    // Looks the queue up without making one, so asking has no side effect. Any widget of the
    // window will do, but not null.
    auto *queue = SnackBarQueue::of(window->window());
    return queue ? queue->shown.data() : nullptr;
}

int pendingAppSnackBars(const QWidget *window)
{
    auto *queue = SnackBarQueue::of(window->window());
    // Counts only those waiting; the bar on show has already left the deque.
    return queue ? static_cast<int>(queue->waiting.size()) : 0;
}

} // namespace kuvra
