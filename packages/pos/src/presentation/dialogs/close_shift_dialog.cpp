/*
 * Shows the dialog that closes a shift and returns what the cashier entered.
 * showCloseShiftDialog() opens it and waits; the dialog reads the shift from the session, rebuilds
 * its figures whenever the session reports a change, and compares the counted cash with the
 * expected cash at each edit. The typed amount and notes live outside the rebuilt part, so a
 * session change does not lose them. The dialog itself closes no shift: it only hands the input
 * back to the caller.
 */
#include "pos/presentation/dialogs/close_shift_dialog.h"

#include "pos/application/pos_session_controller.h"
#include "pos/ports/pos_ports.h"
#include "pos/presentation/pos_icons.h"
#include "pos/presentation/pos_labels.h"
#include "pos/presentation/widgets/discard_later.h"
#include "pos/presentation/widgets/pos_gate_header.h"
#include "pos/presentation/widgets/pos_glyph.h"
#include "pos/presentation/widgets/pos_summary_row.h"
#include "pos/presentation/widgets/pos_tinted_box.h"
#include "pos/presentation/widgets/rupiah_field.h"
#include "pos_strings.h"

#include "core/providers/provider_container.h"
#include "theme/material/app_fonts.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/app_icon_button.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"
#include "ui/organisms/app_modal.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

// Lets CloseShiftInput travel inside the QVariant given to closeAppModal(). The macro has to stand
// outside any namespace and before the first use of the type in a QVariant below.
Q_DECLARE_METATYPE(kuvra::CloseShiftInput)

namespace kuvra {
namespace {

constexpr int kMaxWidth = 460;
constexpr int kPadding = 20;
constexpr int kGap = 16;
constexpr double kRowPixels = 14;

TextStyle caption(const AppTheme &theme)
{
    return scaledTo(theme.textTheme.labelLarge, 13).withWeight(700).withColor(theme.scheme.onSurface);
}

// The caption function itself is passed, not a finished style, so the label can work out its look
// from whichever theme it is given.
StyledText *captionText(const QString &text, const char *name, QWidget *parent)
{
    auto *label = new StyledText(text, caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A third of the dialog's width: an icon, a bold value made smaller until it fits, and a small
// label under it.
class StatTile final : public QWidget {
public:
    StatTile(char16_t icon, const QString &value, const QString &label, QWidget *parent)
        : QWidget(parent), icon_(icon), value_(value), label_(label)
    {
        // The texts are painted rather than held in child labels, so assistive tools learn them
        // only from this name.
        setAccessibleName(label + QStringLiteral(": ") + value);
        setMinimumHeight(86);
        // The ignored width leaves the sharing to the row's equal stretch factors; a long amount
        // cannot push its neighbours aside. The height stays fixed at what sizeHint() gives.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    const QString &value() const { return value_; }
    const QString &label() const { return label_; }

    // The value's pixel size in the tile's width: 17 at most, smaller for long values.
    double valuePixels() const
    {
        // Room for the text is the width less both insets: 96 pixels in a tile 120 wide. It is
        // kept at 1 or more for a tile that has no real width yet.
        const double room = std::max(1, width() - 2 * kInset);
        double pixels = 17;
        // Shrinks in half-pixel steps until the value fits, but goes no lower than 8, so an
        // extremely long value may still be wider than the room.
        while (pixels > 8 &&
               QFontMetricsF(fontForPixels(kDisplayFamily, pixels, 800)).horizontalAdvance(value_) > room)
            pixels -= 0.5;
        return pixels;
    }

    QSize sizeHint() const override { return QSize(120, 86); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = controlTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme.scheme.outline, 1));
        painter.setBrush(theme.scheme.surfaceContainerLow);
        // The half-pixel inset puts the one-pixel outline fully inside the widget; drawn on the
        // bare edge, half of it would be cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
        // The content starts 12 pixels down: the icon reaches to 30, the value takes 36 to 62 and
        // the label 62 to 78 of the 86-pixel height. Changing one offset means checking the others
        // and the fixed height.
        const QRectF inside = QRectF(rect()).adjusted(kInset, 12, -kInset, -10);
        drawIcon(painter, QRectF(inside.left(), inside.top(), 18, 18), icon_, theme.scheme.onSurfaceVariant, 18);
        painter.setPen(theme.scheme.onSurface);
        // The size is worked out again at each paint, so the value follows a resized dialog
        // without any stored state.
        painter.setFont(fontForPixels(kDisplayFamily, valuePixels(), 800));
        painter.drawText(QRectF(inside.left(), inside.top() + 24, inside.width(), 26), Qt::AlignLeft | Qt::AlignVCenter,
                         value_);
        painter.setPen(theme.scheme.onSurfaceVariant);
        painter.setFont(fontForPixels(kTextFamily, 11.5, 500));
        // The label keeps its size and is cut with an ellipsis instead, measured in the font set
        // just above, so the font must be set first.
        painter.drawText(QRectF(inside.left(), inside.top() + 50, inside.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(painter.font()).elidedText(label_, Qt::ElideRight, inside.width()));
    }

private:
    static constexpr int kInset = 12;
    char16_t icon_;
    QString value_;
    QString label_;
};

// How one cash result is shown. The colour is a function of the theme, so the box, texts and icon
// can resolve it themselves.
struct StatusLook {
    PosColorOf color;
    char16_t icon;
    QString label;
};

StatusLook lookOf(CashDifferenceStatus status)
{
    const auto &t = posStrings().current().close;
    switch (status) {
    // Balanced leaves the switch for the return at the end, which gives the function a result on
    // every path.
    case CashDifferenceStatus::balanced:
        break;
    case CashDifferenceStatus::over:
        return {[](const AppTheme &theme) { return theme.tokens.info; }, pos_icons::trendingUp, t.over};
    case CashDifferenceStatus::short_:
        return {[](const AppTheme &theme) { return theme.scheme.error; }, pos_icons::trendingDown, t.short_};
    }
    return {[](const AppTheme &theme) { return theme.tokens.success; }, pos_icons::checkCircle, t.balanced};
}

class CloseShiftDialog final : public QWidget {
public:
    explicit CloseShiftDialog(ProviderContainer &container)
        : session_(container.read(posSessionProvider)), config_(container.read(posConfigProvider)),
          clock_(container.read(posNowProvider))
    {
        const auto &t = posStrings().current();
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);

        // An invalid QVariant marks leaving without an answer; showCloseShiftDialog() turns it
        // into nullopt. The cancel button does the same.
        auto *dismiss = new AppIconButton(pos_icons::close, [this] { closeAppModal(this, QVariant()); },
                                          AppIconButtonVariant::ghost, t.common.close);
        dismiss->setObjectName(QStringLiteral("close-dismiss"));
        header_ = new PosGateHeader({.icon = pos_icons::payments,
                                     .title = t.close.title,
                                     .subtitle = t.close.subtitle,
                                     .accent = [](const AppTheme &theme) { return theme.tokens.warning; },
                                     .trailing = dismiss},
                                    this);
        header_->setObjectName(QStringLiteral("close-header"));
        layout->addWidget(header_);

        body_ = new QWidget(this);
        auto *lines = new QVBoxLayout(body_);
        lines->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
        lines->setSpacing(kGap);
        // Holds only what showShift() rebuilds. The cash field, difference box and notes are its
        // siblings in body_, so they keep their contents and focus when the figures are replaced.
        figures_ = new QWidget(body_);
        auto *figures = new QVBoxLayout(figures_);
        figures->setContentsMargins(0, 0, 0, 0);
        figures->setSpacing(kGap);
        lines->addWidget(figures_);

        cash_ = new RupiahField({.label = t.close.closingCash + t.common.requiredMark,
                                 .onChanged =
                                     [this](Money amount) {
                                         // The amount is stored before the comparison is redrawn,
                                         // because showDifference() reads counted_ and not the
                                         // field.
                                         counted_ = amount;
                                         showDifference();
                                     },
                                 .max = config_->maxAmount,
                                 .note = t.close.closingCashNote,
                                 .autofocus = true,
                                 .large = true},
                                body_);
        cash_->setObjectName(QStringLiteral("close-cash"));
        lines->addWidget(cash_);

        difference_ = new PosTintedBox(lookOf(CashDifferenceStatus::balanced).color, body_);
        difference_->setObjectName(QStringLiteral("close-difference"));
        auto *row = new QHBoxLayout(difference_);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(10);
        differenceIcon_ = new QWidget(difference_);
        differenceIcon_->setFixedSize(22, 22);
        // A layout constructed with a widget installs itself on it; showDifference() later finds
        // it through layout() to place the current icon.
        new QHBoxLayout(differenceIcon_);
        differenceIcon_->layout()->setContentsMargins(0, 0, 0, 0);
        row->addWidget(differenceIcon_, 0, Qt::AlignVCenter);
        auto *differenceCaption = new StyledText(t.close.difference, [](const AppTheme &theme) {
            return scaledTo(theme.textTheme.bodyMedium, 14).withWeight(600).withColor(theme.scheme.onSurface);
        }, difference_);
        differenceCaption->setObjectName(QStringLiteral("difference-caption"));
        row->addWidget(differenceCaption, 1, Qt::AlignVCenter);
        auto *right = new QVBoxLayout;
        right->setSpacing(2);
        // The colour is read from the box when the style is evaluated, not now, so the text can
        // follow each later setTone(). The status text below works the same way.
        differenceValue_ = new StyledText(QString(), [this](const AppTheme &theme) {
            return scaledTo(theme.textTheme.titleLarge, 18).withWeight(800).withColor(difference_->toneColor());
        }, difference_);
        differenceValue_->setObjectName(QStringLiteral("difference-value"));
        differenceValue_->setAlignment(Qt::AlignRight);
        differenceValue_->setSingleLine(true);
        right->addWidget(differenceValue_);
        differenceStatus_ = new StyledText(QString(), [this](const AppTheme &theme) {
            return scaledTo(theme.textTheme.bodySmall, 12).withWeight(600).withColor(difference_->toneColor());
        }, difference_);
        differenceStatus_->setObjectName(QStringLiteral("difference-status"));
        differenceStatus_->setAlignment(Qt::AlignRight);
        differenceStatus_->setSingleLine(true);
        right->addWidget(differenceStatus_);
        row->addLayout(right);
        lines->addWidget(difference_);

        notes_ = new AppField(t.common.notes + QStringLiteral(" ") + t.common.optional,
                              {.hint = t.common.closingNotesHint, .maxLines = 3}, body_);
        notes_->setObjectName(QStringLiteral("close-notes"));
        lines->addWidget(notes_);

        // The buttons stay in sight below the figures, which scroll on a small window.
        auto *actions = new QWidget(this);
        actions->setObjectName(QStringLiteral("close-actions"));
        auto *buttons = new QHBoxLayout(actions);
        buttons->setContentsMargins(kPadding, kGap, kPadding, kPadding);
        buttons->setSpacing(10);
        auto *cancel = new AppButton(t.common.cancel, [this] { closeAppModal(this, QVariant()); },
                                     AppButtonVariant::secondary, AppButtonSize::medium, actions);
        cancel->setObjectName(QStringLiteral("close-cancel"));
        buttons->addWidget(cancel, 1);
        auto *confirm = new AppButton(t.close.title, [this] { submit(); }, AppButtonVariant::primary,
                                      AppButtonSize::medium, actions);
        confirm->setObjectName(QStringLiteral("close-submit"));
        confirm->setExpand(true);
        buttons->addWidget(confirm, 1);
        // Replaces the margins set earlier: the button bar brings its own gap of 16 on top, so a
        // bottom padding here would double the space.
        lines->setContentsMargins(kPadding, kPadding, kPadding, 0);
        // The body takes all the spare height and the buttons none, so it is the body that shrinks
        // and scrolls.
        layout->addWidget(scrollingDialogBody(body_), 1);
        layout->addWidget(actions);

        // Naming the dialog as the receiver ends the connection when it is destroyed, so the
        // session, which may live longer, never calls into a deleted dialog.
        connect(session_.get(), &ChangeNotifier::changed, this, [this] { showShift(); });
        // Comes last because it fills widgets made above, including the difference box.
        showShift();
    }

private:
    void submit()
    {
        closeAppModal(this, QVariant::fromValue(CloseShiftInput{counted_, notes_->text()}));
    }

    // Everything that comes from the session's shift, as it is now.
    void showShift()
    {
        // Takes a copy, so figures and difference are computed from the same shift until the next
        // change is reported, even while the cashier is typing.
        shift_ = session_->session()->shift;
        header_->setVisible(shift_.has_value());
        body_->setVisible(shift_.has_value());
        // Clears the previous sections before the check for a shift, so none linger when the shift
        // is gone. Only direct children are taken, since rows and tiles belong to their section.
        for (QWidget *old : figures_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            discardLater(old);
        if (!shift_)
            return;
        const auto &t = posStrings().current();
        const Shift &shift = *shift_;
        // The cast relies on the constructor having given figures_ a QVBoxLayout; a different
        // layout there must be changed here too.
        auto *figures = static_cast<QVBoxLayout *>(figures_->layout());

        auto *summary = new QWidget(figures_);
        auto *summaryLines = new QVBoxLayout(summary);
        summaryLines->setContentsMargins(0, 0, 0, 0);
        summaryLines->setSpacing(8);
        summaryLines->addWidget(captionText(t.close.summary, "close-summary", summary));
        auto *tiles = new QHBoxLayout;
        tiles->setSpacing(8);
        // The moment is read once per rebuild and no timer runs here, so the duration shown is
        // that of the last session change, not a ticking clock.
        const QDateTime now = posNow(*clock_);
        const struct {
            const char *name;
            char16_t icon;
            QString value;
            QString label;
        } stats[] = {
            {"stat-duration", pos_icons::schedule, formatShiftDuration(shift.durationAt(now)), t.close.duration},
            {"stat-orders", pos_icons::shoppingCart, QString::number(shift.totalTransactions), t.close.orders},
            {"stat-sales", pos_icons::trendingUp, rupiah(shift.totalSales), t.close.totalSales},
        };
        for (const auto &stat : stats) {
            auto *tile = new StatTile(stat.icon, stat.value, stat.label, summary);
            tile->setObjectName(QString::fromLatin1(stat.name));
            tiles->addWidget(tile, 1);
        }
        summaryLines->addLayout(tiles);
        figures->addWidget(summary);

        auto *breakdown = new QWidget(figures_);
        auto *breakdownLines = new QVBoxLayout(breakdown);
        breakdownLines->setContentsMargins(0, 0, 0, 0);
        breakdownLines->setSpacing(8);
        breakdownLines->addWidget(captionText(t.close.breakdown, "close-breakdown", breakdown));
        const struct {
            const char *name;
            char16_t icon;
            PosPaymentMethod method;
            Money amount;
        } methods[] = {
            {"breakdown-cash", pos_icons::payments, PosPaymentMethod::cash, shift.cashSales},
            {"breakdown-card", pos_icons::creditCard, PosPaymentMethod::card, shift.cardSales},
            {"breakdown-qris", pos_icons::qrCode, PosPaymentMethod::qris, shift.qrisSales},
        };
        // All three methods get a row, even with a zero amount, so the breakdown keeps its shape
        // from shift to shift.
        for (const auto &method : methods) {
            auto *row = new PosSummaryRow({.label = paymentMethodLabel(method.method),
                                           .value = rupiah(method.amount),
                                           .icon = method.icon,
                                           .fontSize = kRowPixels},
                                          breakdown);
            row->setObjectName(QString::fromLatin1(method.name));
            breakdownLines->addWidget(row);
        }
        figures->addWidget(breakdown);

        auto *reconciliation = new QWidget(figures_);
        auto *reconciliationLines = new QVBoxLayout(reconciliation);
        reconciliationLines->setContentsMargins(0, 0, 0, 0);
        reconciliationLines->setSpacing(8);
        reconciliationLines->addWidget(captionText(t.close.reconciliation, "close-reconciliation", reconciliation));
        auto *opening = new PosSummaryRow(
            {.label = t.close.openingCash, .value = rupiah(shift.openingCash), .fontSize = kRowPixels}, reconciliation);
        opening->setObjectName(QStringLiteral("reconcile-opening"));
        reconciliationLines->addWidget(opening);
        auto *cashIn = new PosSummaryRow({.label = t.close.cashPayments,
                                          .value = rupiah(shift.cashSales),
                                          .valueColor = [](const AppTheme &theme) { return theme.tokens.success; },
                                          .fontSize = kRowPixels},
                                         reconciliation);
        cashIn->setObjectName(QStringLiteral("reconcile-cash"));
        reconciliationLines->addWidget(cashIn);
        auto *divider = new QFrame(reconciliation);
        divider->setFrameShape(QFrame::HLine);
        reconciliationLines->addWidget(divider);
        // Opening cash of 200000 and cash sales of 350000 give 550000. Card and QRIS takings stay
        // out, as they never reach the drawer.
        auto *expected = new PosSummaryRow({.label = t.close.expectedCash,
                                            .value = rupiah(shift.expectedCash()),
                                            .emphasised = true,
                                            .fontSize = kRowPixels},
                                           reconciliation);
        expected->setObjectName(QStringLiteral("reconcile-expected"));
        reconciliationLines->addWidget(expected);
        figures->addWidget(reconciliation);

        // Widgets created under a parent that is already visible start out hidden, so a rebuild
        // shows its sections here.
        for (QWidget *part : figures_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            part->show();
        // The expected cash may have moved with a new sale, so the amount already typed is
        // compared again.
        showDifference();
    }

    // "+" before 0 and above; a shortfall carries its own "-" after "Rp".
    void showDifference()
    {
        // There is nothing to compare before the first showShift() or once the session has no
        // shift.
        if (!shift_)
            return;
        // The amount and the status come from the same two inputs, so they agree: 540000 counted
        // against 550000 expected gives -10000 and the short_ look.
        const Money difference = cashDifference(*shift_, counted_);
        const StatusLook look = lookOf(cashDifferenceStatus(*shift_, counted_));
        // The tone is set before the texts are refreshed, because their styles take their colour
        // from this box.
        difference_->setTone(look.color);
        differenceValue_->setText((difference >= 0 ? QStringLiteral("+") : QString()) + rupiah(difference));
        differenceStatus_->setText(look.label);
        // The glyph receives its icon and colour when constructed, so a new result replaces it
        // rather than altering it.
        for (QWidget *old : differenceIcon_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            discardLater(old);
        auto *icon = new PosGlyph(look.icon, 22, look.color, differenceIcon_);
        icon->setObjectName(QStringLiteral("difference-icon"));
        differenceIcon_->layout()->addWidget(icon);
        icon->show();
        // The tone can change while the text stays the same, so a repaint is requested explicitly.
        differenceValue_->update();
        differenceStatus_->update();
    }

    // Shared ownership keeps the session, settings and clock alive for as long as the dialog is,
    // whatever the container does meanwhile.
    std::shared_ptr<PosSessionController> session_;
    std::shared_ptr<PosConfig> config_;
    std::shared_ptr<Clock> clock_;
    std::optional<Shift> shift_;
    // Stays 0 until an amount is entered, so the difference first shows the whole expected cash as
    // missing.
    Money counted_ = 0;
    // The widgets below are plain pointers because Qt's parent-child tree owns them; they go with
    // the dialog.
    PosGateHeader *header_;
    QWidget *body_;
    QWidget *figures_;
    RupiahField *cash_;
    PosTintedBox *difference_;
    QWidget *differenceIcon_;
    StyledText *differenceValue_;
    StyledText *differenceStatus_;
    AppField *notes_;
};

} // namespace

// Gives nullopt when there is no context widget or the dialog is left without confirming. The
// container is used only before the wait, while the dialog is being built, so the coroutine does
// not touch it after resuming.
QCoro::Task<std::optional<CloseShiftInput>> showCloseShiftDialog(QWidget *context, ProviderContainer &container)
{
    if (!context)
        co_return std::nullopt;
    auto *dialog = new CloseShiftDialog(container);
    dialog->setObjectName(QStringLiteral("close-shift-dialog"));
    dialog->setAccessibleName(posStrings().current().close.title);
    auto shown = showAppModal(context, dialog, kMaxWidth, true);
    const std::optional<QVariant> answer = co_await std::move(shown);
    // Covers both a modal that ended with no answer and the invalid QVariant from cancel or
    // dismiss, which cannot convert to CloseShiftInput.
    if (!answer || !answer->canConvert<CloseShiftInput>())
        co_return std::nullopt;
    co_return answer->value<CloseShiftInput>();
}

} // namespace kuvra
