/*
 * Shows one toast at a time for the whole process; a new one replaces the old instead of waiting.
 * showAppToast() dismisses the current card, adds a new one to the context's window, starts its
 * entrance and schedules its expiry. The entrance feeds a progress from 0 to 1 to placeAt(), which
 * moves the card and sets its opacity. The window owns the card and the shared state holds only a
 * guarded pointer, so a card that goes with its window leaves nothing dangling.
 */
#include "app_toast.h"

#include "ui/atoms/accessible_role.h"

#include "ui/molecules/overlay_clock.h"

#include "theme/material/app_fonts.h"
#include "theme/material/brand.h"
#include "theme/material/theme_context.h"

#include "sync/clock.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace kuvra {
namespace {

constexpr int kSideMargin = 16;
constexpr int kBottomMargin = 24;
constexpr double kPaddingH = 14;
constexpr double kPaddingV = 12;
constexpr double kIconSize = 17;
constexpr double kIconGap = 10;
constexpr double kMessagePixels = 13.5;
constexpr double kRadius = 12;
constexpr int kEntranceMs = 220;
// The share of the card's own height by which it starts below its resting place.
constexpr double kSlideFraction = 0.3;

char16_t iconOf(AppAlertTone tone)
{
    switch (tone) {
    case AppAlertTone::success:
        return icons::check;
    case AppAlertTone::danger:
        return icons::close;
    case AppAlertTone::warning:
        return icons::warning;
    case AppAlertTone::info:
        break;
    }
    // Reached by info and by a value outside the enum. With no default label, compilers can warn
    // when a new tone is not handled.
    return icons::infoOutline;
}

QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // Starts fast and slows towards the end. The segment has to end at (1, 1) for the curve to
    // cover the full progress.
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

// A toast must show even where no theme was installed.
const AppTheme &themeFor(const QWidget *widget)
{
    try {
        return appThemeOf(widget);
    } catch (...) {
        // Built at the first failed lookup and kept, so the reference stays valid for later
        // callers.
        static const AppTheme fallback = BrandThemeMaterialX::light();
        return fallback;
    }
}

// Where the toast rests in its window: the band 16 from each side, its bottom 24 above the
// window's bottom (or above the on-screen keyboard), centred in the band.
QRect restingPlace(const AppToastCard *card)
{
    const QWidget *window = card->parentWidget();
    // In a window 400 wide the band is 368. A card 200 wide then starts at 16 + 84 = 100, and one
    // that wants 500 is cut to 368 and wraps. The height is therefore asked for only after the
    // width is settled.
    const int band = std::max(0, window->width() - 2 * kSideMargin);
    const int width = std::min(card->sizeHint().width(), band);
    const int height = card->heightForWidth(width);
    QInputMethod *input = QGuiApplication::inputMethod();
    // With a window 800 high and a keyboard of 300 the toast's bottom is at 800 - 24 - 300 = 476.
    // A hidden keyboard counts as 0.
    const int keyboard = input && input->isVisible() ? qRound(input->keyboardRectangle().height()) : 0;
    const int bottom = window->height() - kBottomMargin - keyboard;
    return QRect(kSideMargin + (band - width) / 2, bottom - height, width, height);
}

void placeAt(AppToastCard *card, double progress)
{
    static const QEasingCurve curve = easeOut();
    // Worked out afresh at each step, so a window resized during the entrance does not leave the
    // card heading for an old place.
    const QRect rest = restingPlace(card);
    // A card 40 high starts 12 below its rest and ends at 0. The curve shapes only this slide; the
    // opacity takes the plain progress.
    const int slide = qRound((1.0 - curve.valueForProgress(progress)) * kSlideFraction * rest.height());
    card->setGeometry(rest.translated(0, slide));
    card->setEntrance(progress);
}

// Plays the entrance and keeps the toast placed when its window changes size. A child of the
// card, so it goes with it.
class ToastAnim final : public QObject {
public:
    explicit ToastAnim(AppToastCard *card) : QObject(card), card_(card), animation_(new QVariantAnimation(this))
    {
        // The card needs its parent by now, since its size changes are what is watched.
        card->parentWidget()->installEventFilter(this);
        animation_->setDuration(kEntranceMs);
        animation_->setStartValue(0.0);
        animation_->setEndValue(1.0);
        connect(animation_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { placeAt(card_, value.toDouble()); });
        // Sets the first position and full transparency before the card is shown, so it does not
        // flash at a default place.
        placeAt(card_, 0.0);
        animation_->start();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == card_->parentWidget() && event->type() == QEvent::Resize)
            placeAt(card_, card_->entrance());
        return false;
    }

private:
    AppToastCard *card_;
    QVariantAnimation *animation_;
};

// The one toast of the process and its timer. Held by an object of the application, so both go
// while the application still exists. The toast itself belongs to its window and may go first:
// the QPointer then reads null.
class ToastState final : public QObject {
public:
    static ToastState &get()
    {
        // When the application goes it deletes the state and this pointer reads null, so a later
        // application in the same process gets a fresh one.
        static QPointer<ToastState> state;
        if (!state)
            state = new ToastState(QCoreApplication::instance());
        return *state;
    }

    void dismiss()
    {
        // Serves both expiry and replacement. The timer goes first, so it cannot fire for a card
        // that is already deleted; with no toast up, both steps do nothing.
        timer.reset();
        delete card.data();
    }

    QPointer<AppToastCard> card;
    std::unique_ptr<ScheduledTimer> timer;

private:
    using QObject::QObject;
};

} // namespace

AppToastCard::AppToastCard(const QString &message, AppAlertTone tone, QWidget *parent)
    : QWidget(parent), message_(message), tone_(tone)
{
    setObjectName(QStringLiteral("appToast"));
    markAsAlert(this, message);
    // Clicks pass through to whatever lies beneath, and with no focus policy the toast does not
    // take the keyboard from the user's current field.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // Elevation 6, as a blurred shadow.
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 70));
    // The widget takes ownership of the effect.
    setGraphicsEffect(shadow);
}

QColor AppToastCard::iconColor(AppAlertTone tone)
{
    switch (tone) {
    case AppAlertTone::success:
        // Fixed colours that do not follow the theme. The values carry no alpha, and QColor makes
        // them opaque all the same.
        return QColor(0x4CBF8B);
    case AppAlertTone::danger:
        return QColor(0xFF8A85);
    case AppAlertTone::warning:
        return QColor(0xE0A93A);
    case AppAlertTone::info:
        break;
    }
    return QColor(0x6BA5F5);
}

QFont AppToastCard::messageFont() const
{
    return themeFor(this).textTheme.bodyMedium.withSize(kMessagePixels).font();
}

QSizeF AppToastCard::messageSize(double maxWidth) const
{
    const QFontMetricsF metrics(messageFont());
    // A card narrower than its padding and icon would give a negative width, so at least 1 is
    // used. The height of 1e6 stands for no limit.
    return metrics.boundingRect(QRectF(0, 0, std::max(1.0, maxWidth), 1e6), Qt::TextWordWrap, message_).size();
}

QSize AppToastCard::sizeHint() const
{
    // Measured at a width so large that only line breaks in the message itself split it. Text 100
    // wide gives 28 + 17 + 10 + 100 = 155; rounding up keeps heightForWidth() from wrapping a line
    // that just fits.
    const QSizeF text = messageSize(1e6);
    const double width = 2 * kPaddingH + kIconSize + kIconGap + text.width();
    return QSize(static_cast<int>(std::ceil(width)), heightForWidth(static_cast<int>(std::ceil(width))));
}

int AppToastCard::heightForWidth(int width) const
{
    const QSizeF text = messageSize(width - 2 * kPaddingH - kIconSize - kIconGap);
    // The icon sets the least height: text 16 high gives 24 + 17 = 41, two lines of 20 give 64.
    return static_cast<int>(std::ceil(2 * kPaddingV + std::max(kIconSize, text.height())));
}

void AppToastCard::setEntrance(double progress)
{
    entrance_ = progress;
    update();
}

void AppToastCard::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = themeFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to the background, the icon and the text alike, so the card fades in as one.
    painter.setOpacity(entrance_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.scheme.inverseSurface);
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);

    const QRectF content = QRectF(rect()).adjusted(kPaddingH, kPaddingV, -kPaddingH, -kPaddingV);
    // Centred on the card's height, so with several lines the icon sits beside the middle of the
    // message, not its first line.
    const QRectF icon(content.left(), content.center().y() - kIconSize / 2, kIconSize, kIconSize);
    painter.setFont(iconFont(kIconSize));
    painter.setPen(iconColor(tone_));
    painter.drawText(icon, Qt::AlignCenter, QString(QChar(iconOf(tone_))));

    painter.setFont(messageFont());
    painter.setPen(theme.scheme.onInverseSurface);
    const QRectF text = content.adjusted(kIconSize + kIconGap, 0, 0, 0);
    painter.drawText(text, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, message_);
}

void showAppToast(QWidget *context, const QString &message, AppAlertTone tone, std::chrono::milliseconds duration)
{
    if (!context)
        return;
    QWidget *overlay = context->window();
    ToastState &state = ToastState::get();
    // Comes before the new card is stored, because dismiss() deletes whatever card the state
    // holds.
    state.dismiss();
    auto *card = new AppToastCard(message, tone, overlay);
    state.card = card;
    // Not stored, since the card owns it. It has to come before show(), as its constructor gives
    // the card its first geometry.
    new ToastAnim(card);
    card->show();
    card->raise();
    announce(card);
    // A late expiry of an older toast cannot remove this one: its timer was cancelled above.
    state.timer = overlayClock().schedule(duration, [] { ToastState::get().dismiss(); });
}

// Null once the toast has expired or its window is gone.
AppToastCard *currentAppToast() { return ToastState::get().card.data(); }

} // namespace kuvra
