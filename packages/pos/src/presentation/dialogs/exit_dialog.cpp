/*
 * Builds the modal that asks whether to leave the till and turns the pressed button into an
 * ExitChoice. showExitDialog() has exitDialog() lay out the badge, title, message and buttons to
 * suit the shift's state, hands that widget to showAppModal() and waits. A choice button closes
 * the modal with its enum value, which the waiting coroutine returns. No state is kept between
 * calls, and acting on the choice is left to the caller.
 */
#include "pos/presentation/dialogs/exit_dialog.h"

#include "pos/presentation/pos_icons.h"
#include "pos_strings.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"
#include "ui/organisms/app_modal.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr int kMaxWidth = 400;
constexpr int kPadding = 24;
constexpr int kCircle = 56;

// The warning icon in a circle of the warning tint.
class WarningBadge final : public QWidget {
public:
    // The equal fixed width and height are what make the ellipse painted over rect() a circle.
    explicit WarningBadge(QWidget *parent) : QWidget(parent) { setFixedSize(kCircle, kCircle); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Looked up on each paint rather than stored, so the colours are not tied to those in
        // force at construction.
        const AppTheme &theme = controlTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.colors.warningTint());
        painter.drawEllipse(QRectF(rect()));
        drawIcon(painter, QRectF(rect()), pos_icons::warning, theme.tokens.warning, 28);
    }
};

// Makes a button that answers the dialog with choice. The name is a Latin-1 literal used as the
// object name.
AppButton *choiceButton(const QString &label, const char *name, ExitChoice choice, AppButtonVariant variant,
                        QWidget *parent)
{
    auto *button = new AppButton(label, {}, variant, AppButtonSize::large, parent);
    // Set after construction because the handler captures the button's own pointer. The modal's
    // answer is a QVariant, so the enum crosses as an int: exitOnly leaves here as 1 and
    // showExitDialog() casts it back.
    button->setOnPressed([button, choice] { closeAppModal(button, static_cast<int>(choice)); });
    button->setObjectName(QString::fromLatin1(name));
    button->setExpand(true);
    return button;
}

// Returns the dialog without a parent; showExitDialog() passes it straight to showAppModal().
QWidget *exitDialog(bool hasOpenShift)
{
    const auto &t = posStrings().current();
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("exit-dialog"));
    dialog->setAccessibleName(t.exit.title);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(0);
    layout->addWidget(new WarningBadge(dialog), 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    auto *title = new StyledText(t.exit.title, [](const AppTheme &theme) {
        return scaledTo(theme.textTheme.titleLarge, 18).withWeight(700).withColor(theme.scheme.onSurface);
    }, dialog);
    title->setObjectName(QStringLiteral("exit-title"));
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    layout->addSpacing(8);
    auto *message = new StyledText(hasOpenShift ? t.exit.messageWithShift : t.exit.message, [](const AppTheme &theme) {
        return scaledTo(theme.textTheme.bodyMedium, 14).withColor(theme.scheme.onSurfaceVariant);
    }, dialog);
    message->setObjectName(QStringLiteral("exit-message"));
    message->setAlignment(Qt::AlignHCenter);
    message->setLineHeightFactor(1.5);
    layout->addWidget(message);
    layout->addSpacing(20);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(10);
    if (hasOpenShift) {
        buttons->addWidget(choiceButton(t.exit.closeAndExit, "exit-close-and-exit", ExitChoice::closeAndExit,
                                        AppButtonVariant::primary, dialog));
        buttons->addWidget(choiceButton(t.exit.exitOnly, "exit-only", ExitChoice::exitOnly, AppButtonVariant::secondary,
                                        dialog));
    } else {
        // Keeps the object name and the choice of the button above, so callers handle one result
        // for leaving; only the label differs.
        buttons->addWidget(choiceButton(t.exit.exit, "exit-only", ExitChoice::exitOnly, AppButtonVariant::secondary,
                                        dialog));
    }
    auto *cancel = new AppButton(t.common.cancel, {}, AppButtonVariant::ghost, AppButtonSize::medium, dialog);
    cancel->setOnPressed([cancel] { closeAppModal(cancel, QVariant()); });
    cancel->setObjectName(QStringLiteral("exit-cancel"));
    cancel->setExpand(true);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    return dialog;
}

} // namespace

QCoro::Task<std::optional<ExitChoice>> showExitDialog(QWidget *context, bool hasOpenShift)
{
    // Checked before exitDialog() runs, so no parentless widget is built when there is nothing to
    // show it on.
    if (!context)
        co_return std::nullopt;
    auto shown = showAppModal(context, exitDialog(hasOpenShift), kMaxWidth, true);
    const std::optional<QVariant> answer = co_await std::move(shown);
    if (!answer)
        co_return std::nullopt;
    co_return static_cast<ExitChoice>(answer->toInt());
}

} // namespace kuvra
