/*
 * Builds a titled column around the caller's widget, wraps it in a scroll area and a painted
 * surface, and hands that to a modal sheet whose closing value ends the coroutine. The column
 * follows the on-screen keyboard by changing its bottom margin, so the content's height changes
 * and the scroll area passes that outwards. Content ends the wait from within by walking up its
 * parents to the sheet.
 */
#include "app_bottom_sheet.h"

#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/sheet_surface.h"

#include "core/dialogs/modal_sheet.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QInputMethod>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr int kSides = 20;
constexpr int kAbove = 4;
constexpr int kBelow = 20;
constexpr int kTitleGap = 8;
constexpr int kKeyboardMs = 200;

int keyboardHeight()
{
    QInputMethod *input = QGuiApplication::inputMethod();
    // A hidden keyboard counts as 0 even if its last rectangle still has a height.
    return input && input->isVisible() ? qRound(input->keyboardRectangle().height()) : 0;
}

// The sheet's column; its bottom padding grows by the on-screen keyboard's height, easing out
// over 200 ms as the keyboard comes and goes.
class SheetBody final : public QWidget {
public:
    SheetBody(const QString &title, QWidget *child) : animation_(new QVariantAnimation(this))
    {
        layout_ = new QVBoxLayout(this);
        // A keyboard that is already up is allowed for at once, without animation.
        layout_->setContentsMargins(kSides, kAbove, kSides, kBelow + keyboardHeight());
        layout_->setSpacing(0);
        auto *heading = new StyledText(title, [](const AppTheme &theme) {
            return theme.textTheme.titleMedium.withWeight(700);
        }, this);
        heading->setObjectName(QStringLiteral("title"));
        layout_->addWidget(heading);
        layout_->addSpacing(kTitleGap);
        layout_->addWidget(child);

        QEasingCurve easeOut(QEasingCurve::BezierSpline);
        easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        animation_->setDuration(kKeyboardMs);
        animation_->setEasingCurve(easeOut);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            layout_->setContentsMargins(kSides, kAbove, kSides, value.toInt());
        });
        if (QInputMethod *input = QGuiApplication::inputMethod()) {
            auto follow = [this] {
                animation_->stop();
                // Starting from the margin as it is now keeps a change of direction smooth. With a
                // 300-pixel keyboard the margin runs from 20 to 320; if the keyboard hides when it
                // has reached 150, it runs from 150 back to 20.
                animation_->setStartValue(layout_->contentsMargins().bottom());
                animation_->setEndValue(kBelow + keyboardHeight());
                animation_->start();
            };
            // The height depends on both the rectangle and the visibility, so either signal
            // restarts the animation. Passing this as the context ends both connections with the
            // widget.
            connect(input, &QInputMethod::keyboardRectangleChanged, this, follow);
            connect(input, &QInputMethod::visibleChanged, this, follow);
        }
    }

private:
    QVBoxLayout *layout_;
    QVariantAnimation *animation_;
};

} // namespace

// A QCoro task starts running when called, so the sheet is built before the caller awaits the
// result.
QCoro::Task<std::optional<QVariant>> showAppBottomSheet(QWidget *context, QString title, QWidget *child)
{
    if (!context) {
        delete child;
        co_return std::nullopt;
    }
    auto *scroll = new FittingScrollArea(new SheetBody(title, child));
    auto *surface = new SheetSurface(scroll);
    surface->setObjectName(QStringLiteral("appBottomSheet"));
    auto *sheet = new ModalSheet(context->window(), surface, controlTheme(context).scheme.scrim);
    carryTheme(context, sheet);
    // With nothing inside able to take focus, the surface takes it itself, so key presses do not
    // stay with the window behind.
    if (!cycleFocusWithin(surface, true))
        surface->setFocus();
    auto waiting = awaitSheet(sheet);
    std::optional<QVariant> result = co_await std::move(waiting);
    co_return result;
}

void closeAppBottomSheet(QWidget *inside, const QVariant &value)
{
    // The walk starts at inside itself and stops at the nearest sheet, so with nested sheets the
    // outer one stays open.
    for (QWidget *w = inside; w; w = w->parentWidget()) {
        if (auto *sheet = qobject_cast<ModalSheet *>(w)) {
            sheet->close(value);
            return;
        }
    }
}

} // namespace kuvra
