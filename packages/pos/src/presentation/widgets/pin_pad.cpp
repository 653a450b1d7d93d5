/*
 * Collects a PIN of a set length from on-screen keys and the keyboard and hands it to onCompleted_
 * once the last digit is in. Both inputs meet in appendDigit and deleteDigit, so the enabled and
 * length checks stand in one place. The pad owns the state (digits, enabled flag, error text); the
 * boxes read it back from the pad when they paint. Any change of that state must be followed by
 * refresh, which renews the key handlers, the error row and the boxes.
 */
#include "pin_pad.h"

#include "pos/presentation/pos_icons.h"
#include "pos/presentation/widgets/pos_glyph.h"

#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"
#include "ui/atoms/tap_target.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace kuvra {

// One key of the keypad: a digit, or the delete key with its icon. Keys never take the focus,
// so typing goes on reaching the pad after a key is clicked.
class PinKey final : public TapTarget {
public:
    PinKey(const QString &digit, char16_t icon, QWidget *parent) : TapTarget(parent), icon_(icon)
    {
        setText(digit);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(kWidth, kHeight);
    }

    static constexpr int kWidth = 76;
    static constexpr int kHeight = 54;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = controlTheme(this);
        const double radius = theme.metrics.radii.md;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius, radius);
        QColor foreground = theme.scheme.onSurface;
        // An icon of 0 marks a digit key, which gets a filled background and draws its text
        // instead.
        if (icon_) {
            // The delete key is drawn bare, dimmed while there is nothing to delete.
            if (!isEnabled())
                foreground.setAlphaF(0.38f);
        } else {
            painter.fillPath(shape, theme.scheme.surfaceContainerHighest);
            if (!isEnabled())
                foreground = theme.scheme.onSurfaceVariant;
        }
        if (highlighted())
            painter.fillPath(shape, overlayOf(theme.scheme.onSurface));
        if (icon_) {
            drawIcon(painter, QRectF(rect()), icon_, foreground, 24);
            return;
        }
        painter.setFont(scaledTo(theme.textTheme.titleLarge, 22).withWeight(600).font());
        painter.setPen(foreground);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    char16_t icon_;
};

namespace {

constexpr int kBoxWidth = 50;
constexpr int kBoxHeight = 56;
constexpr int kBoxGap = 12;
constexpr double kDotDiameter = 12;
constexpr double kBorder = 1.5;

// One box of the PIN row.
class PinBox final : public QWidget {
public:
    PinBox(const PinPad *pad, int index, QWidget *parent) : QWidget(parent), pad_(pad), index_(index)
    {
        setObjectName(QStringLiteral("pin-dot-") + QString::number(index));
        setFixedSize(kBoxWidth, kBoxHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = controlTheme(this);
        const double radius = theme.metrics.radii.md;
        // Boxes count from 0, so with two digits entered boxes 0 and 1 are filled.
        const bool filled = index_ < pad_->enteredCount();
        QColor border = filled ? theme.scheme.primary : theme.scheme.outline;
        // Comes after the filled test so that an error colours the border of every box, filled or
        // not.
        if (!pad_->errorText().isEmpty())
            border = theme.scheme.error;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by half the pen width, 0.75, so that the 1.5-pixel border is not clipped at the
        // widget's edge.
        const QRectF box = QRectF(rect()).adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2);
        painter.setPen(QPen(border, kBorder));
        painter.setBrush(filled ? theme.colors.primaryTint() : theme.scheme.surface);
        painter.drawRoundedRect(box, radius, radius);
        if (filled) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.scheme.primary);
            QRectF dot(0, 0, kDotDiameter, kDotDiameter);
            dot.moveCenter(QRectF(rect()).center());
            painter.drawEllipse(dot);
        }
    }

private:
    const PinPad *pad_;
    int index_;
};

// The row of boxes; it holds the keyboard focus of the pad.
class PinFocus final : public QWidget {
public:
    PinFocus(PinPad *pad, QWidget *parent) : QWidget(parent), pad_(pad)
    {
        setObjectName(QStringLiteral("pin-pad"));
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QStringLiteral("PIN"));
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Keys the pad does not use go to the base class, which ignores them so that they can
        // travel on to the parent widgets.
        if (pad_->handleKey(event))
            event->accept();
        else
            QWidget::keyPressEvent(event);
    }

private:
    PinPad *pad_;
};

} // namespace

PinPad::PinPad(Inputs inputs, QWidget *parent)
    : QWidget(parent), length_(inputs.length), onCompleted_(std::move(inputs.onCompleted)), enabled_(inputs.enabled),
      errorText_(inputs.errorText)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    focus_ = new PinFocus(this, this);
    auto *boxes = new QHBoxLayout(focus_);
    boxes->setContentsMargins(2, 2, 2, 2);
    boxes->setSpacing(kBoxGap);
    for (int i = 0; i < length_; ++i)
        boxes->addWidget(new PinBox(this, i, focus_));
    column->addWidget(focus_, 0, Qt::AlignHCenter);

    errorRow_ = new QWidget(this);
    auto *errorLine = new QHBoxLayout(errorRow_);
    errorLine->setContentsMargins(0, 12, 0, 0);
    errorLine->setSpacing(6);
    auto danger = [](const AppTheme &theme) { return theme.scheme.error; };
    errorLine->addWidget(new PosGlyph(pos_icons::errorOutline, 16, danger, errorRow_), 0, Qt::AlignTop);
    error_ = new StyledText(QString(), [danger](const AppTheme &theme) {
        return scaledTo(theme.textTheme.bodySmall, 13).withWeight(500).withColor(danger(theme));
    }, errorRow_);
    error_->setObjectName(QStringLiteral("pin-error"));
    errorLine->addWidget(error_, 1);
    column->addWidget(errorRow_, 0, Qt::AlignHCenter);

    column->addSpacing(20);
    auto *keypad = new QGridLayout;
    keypad->setHorizontalSpacing(10);
    keypad->setVerticalSpacing(10);
    auto addKey = [&](const QString &digit, int row, int col) {
        auto *key = new PinKey(digit, 0, this);
        key->setObjectName(QStringLiteral("pin-key-") + digit);
        key->setAccessibleName(digit);
        keypad->addWidget(key, row, col);
        digitKeys_.append(key);
    };
    for (int d = 1; d <= 9; ++d)
        addKey(QString::number(d), (d - 1) / 3, (d - 1) % 3);
    addKey(QStringLiteral("0"), 3, 1);
    delete_ = new PinKey(QString(), pos_icons::backspace, this);
    delete_->setObjectName(QStringLiteral("pin-key-delete"));
    delete_->setAccessibleName(inputs.deleteLabel);
    delete_->setToolTip(inputs.deleteLabel);
    keypad->addWidget(delete_, 3, 2);
    column->addLayout(keypad);
    column->setAlignment(keypad, Qt::AlignHCenter);

    // Must come last: refresh uses the keys, the error widgets and focus_, so all of them have to
    // exist.
    refresh();
}

void PinPad::setInputEnabled(bool enabled)
{
    // Digits already entered are kept while input is off.
    enabled_ = enabled;
    refresh();
}

void PinPad::setErrorText(const QString &text)
{
    // Only a new, non-empty error empties the boxes for another try. Clearing the error, or
    // setting the same text again, leaves the digits as they are.
    if (!text.isEmpty() && text != errorText_)
        digits_.clear();
    errorText_ = text;
    refresh();
}

void PinPad::appendDigit(QChar digit)
{
    if (!enabled_ || digits_.size() >= length_)
        return;
    digits_.append(digit);
    refresh();
    // Tested after the append, so with a length of 4 the fourth digit completes the PIN and a
    // fifth is dropped by the check above. complete() has to stay the last step, since its handler
    // may replace the pad.
    if (digits_.size() == length_)
        complete();
}

void PinPad::deleteDigit()
{
    if (!enabled_ || digits_.isEmpty())
        return;
    digits_.chop(1);
    refresh();
}

void PinPad::complete()
{
    // The screen may replace this pad while it handles the PIN; nothing here is touched after.
    const std::function<void(const QString &)> done = onCompleted_;
    // Both the handler and the PIN are local copies, so they stay valid during the call even if
    // the pad and its members are destroyed by it. digits_ is not cleared here; that is left to
    // setErrorText.
    const QString pin = digits_;
    if (done)
        done(pin);
}

bool PinPad::handleKey(QKeyEvent *event)
{
    // A held key counts once, so leaning on a digit cannot fill several boxes.
    if (event->isAutoRepeat())
        return false;
    switch (event->key()) {
    case Qt::Key_Backspace:
        deleteDigit();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on an incomplete PIN does nothing but is still consumed, so it does not reach a
        // parent widget.
        if (digits_.size() == length_)
            complete();
        return true;
    default:
        break;
    }
    const QString text = event->text();
    // Goes by the typed character rather than the key code, so the number row and the numeric
    // keypad work alike. The explicit range admits ASCII digits only, where QChar::isDigit would
    // also accept those of other scripts. The key counts as handled even if appendDigit drops it.
    if (text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9') {
        appendDigit(text.at(0));
        return true;
    }
    return false;
}

void PinPad::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus is taken on the first show only; a later show, such as after the window was minimized,
    // leaves it where the user put it.
    if (!focusTaken_) {
        focusTaken_ = true;
        focus_->setFocus(Qt::OtherFocusReason);
    }
}

void PinPad::refresh()
{
    for (PinKey *key : digitKeys_) {
        // Safe to index because digitKeys_ holds digit keys alone; the delete key has an empty
        // text and is handled separately below.
        const QChar digit = key->text().at(0);
        key->setOnTap(enabled_ ? std::function<void()>([this, digit] { appendDigit(digit); }) : nullptr);
    }
    // An empty handler is what switches a key off. Delete also depends on there being a digit, so
    // it has to be renewed after each append and removal, not just when the pad is enabled or
    // disabled.
    delete_->setOnTap(enabled_ && !digits_.isEmpty() ? std::function<void()>([this] { deleteDigit(); }) : nullptr);
    error_->setText(errorText_);
    // The whole row is hidden, not just the text, so that the icon and the 12-pixel margin go with
    // it.
    errorRow_->setVisible(!errorText_.isEmpty());
    focus_->update();
    for (QWidget *box : focus_->findChildren<QWidget *>())
        box->update();
}

} // namespace kuvra
