/*
 * Takes payment for the current cart and shows the receipt of a finished sale, each as a modal
 * behind an awaitable function. PaymentDialog keeps the method, the total and the cash tendered,
 * and refresh() derives the whole display from them; chips, the cash field, suggestions and cart
 * changes update a member and call it. Confirming writes the payment into an optional shared with
 * showPaymentDialog(), which reads it once the modal has closed. ReceiptDialog is filled once from
 * a Sale and the config and does not change afterwards. Both share the small text, title and box
 * helpers at the top.
 */
#include "pos/presentation/dialogs/payment_dialog.h"

#include "pos/application/pos_cart_controller.h"
#include "pos/ports/pos_ports.h"
#include "pos/presentation/pos_icons.h"
#include "pos/presentation/pos_labels.h"
#include "pos/presentation/widgets/pos_glyph.h"
#include "pos/presentation/widgets/pos_summary_row.h"
#include "pos/presentation/widgets/rupiah_field.h"
#include "pos_strings.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_scope.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/app_chip.h"
#include "ui/atoms/app_icon_button.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_toast.h"
#include "ui/organisms/app_modal.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr int kPaymentWidth = 520;
constexpr int kReceiptWidth = 420;
constexpr double kRadius = 12;

QColor successOf(const AppTheme &theme) { return theme.colors.tokens().success; }

// A rounded box in a tint, with an optional border.
class TintBox : public QWidget {
public:
    // Either colour function may be empty, which leaves out the fill or the border.
    TintBox(PosColorOf fill, PosColorOf border, QWidget *parent = nullptr)
        : QWidget(parent), fill_(std::move(fill)), border_(std::move(border))
    {
    }

    void setColors(PosColorOf fill, PosColorOf border)
    {
        fill_ = std::move(fill);
        border_ = std::move(border);
        // Colours are read only while painting, so a repaint has to be requested for the new ones
        // to appear.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The colour functions are called with the theme on each paint, so the box stores no fixed
        // colours.
        const AppTheme &theme = controlTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(border_ ? QPen(border_(theme), 1) : Qt::NoPen);
        painter.setBrush(fill_ ? QBrush(fill_(theme)) : QBrush(Qt::NoBrush));
        // A one pixel pen is centred on its path, so an outline on the very edge would lose half
        // its width. Moving each side in by half a pixel keeps it whole: a box 100 wide is
        // outlined from 0.5 to 99.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    }

private:
    PosColorOf fill_;
    PosColorOf border_;
};

// Takes the colour as a function of the theme and calls it inside the style callback, so the
// colour is resolved together with the text style and not fixed when the label is made.
StyledText *text(const QString &value, double pixels, int weight, PosColorOf color, QWidget *parent)
{
    return new StyledText(value, [pixels, weight, color](const AppTheme &theme) {
        return scaledTo(theme.textTheme.bodyMedium, pixels).withWeight(weight).withColor(color(theme));
    }, parent);
}

QColor onSurface(const AppTheme &theme) { return theme.scheme.onSurface; }
QColor muted(const AppTheme &theme) { return theme.scheme.onSurfaceVariant; }

// closeButton may be null, as it is for the receipt. When given, adding it to the layout makes the
// row its parent, whatever parent it was created with.
QWidget *titleRow(char16_t icon, PosColorOf iconColor, const QString &title, QWidget *closeButton, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new PosGlyph(icon, 24, std::move(iconColor), row), 0, Qt::AlignVCenter);
    auto *caption = text(title, 18, 700, onSurface, row);
    caption->setObjectName(QStringLiteral("dialog-title"));
    // The caption takes the free width, which pushes the close button to the right edge.
    caption->setSingleLine(true);
    layout->addWidget(caption, 1, Qt::AlignVCenter);
    if (closeButton)
        layout->addWidget(closeButton, 0, Qt::AlignVCenter);
    return row;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    return line;
}

char16_t iconOf(PosPaymentMethod method)
{
    switch (method) {
    case PosPaymentMethod::cash:
        return pos_icons::payments;
    case PosPaymentMethod::card:
        return pos_icons::creditCard;
    case PosPaymentMethod::qris:
        return pos_icons::qrCode;
    }
    // The switch has no default, so a compiler can warn when a new method lacks a case. This
    // return covers a value outside the enum.
    return pos_icons::payments;
}

// Gives the fixed suffix for a chip's object name, such as payment-method-cash. It does not depend
// on the language, unlike the label from paymentMethodLabel().
QString keyOf(PosPaymentMethod method)
{
    switch (method) {
    case PosPaymentMethod::cash:
        return QStringLiteral("cash");
    case PosPaymentMethod::card:
        return QStringLiteral("card");
    case PosPaymentMethod::qris:
        return QStringLiteral("qris");
    }
    return {};
}

// How to take a card or QR payment: an icon over a centred muted instruction, in a bordered box.
// Both icons are made once; the method picks which one shows.
class MethodHint final : public TintBox {
public:
    explicit MethodHint(QWidget *parent)
        : TintBox({}, [](const AppTheme &theme) { return theme.scheme.outlineVariant; }, parent)
    {
        setObjectName(QStringLiteral("payment-hint"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 20, 16, 20);
        layout->setSpacing(12);
        // Both glyphs are added to the layout; hidden widgets take no room in a Qt layout, so the
        // box shrinks to the one setHint() leaves visible.
        large_ = new PosGlyph(pos_icons::qrCode, 120, muted, this);
        large_->setObjectName(QStringLiteral("payment-hint-large"));
        small_ = new PosGlyph(pos_icons::creditCard, 48, muted, this);
        small_->setObjectName(QStringLiteral("payment-hint-icon"));
        layout->addWidget(large_, 0, Qt::AlignHCenter);
        layout->addWidget(small_, 0, Qt::AlignHCenter);
        // Starts empty, as the wording depends on the method and arrives through setHint().
        text_ = text(QString(), 14, 400, muted, this);
        text_->setObjectName(QStringLiteral("payment-hint-text"));
        text_->setAlignment(Qt::AlignHCenter);
        layout->addWidget(text_);
    }

    // The QR code large, the card small.
    void setHint(const QString &instruction, bool large)
    {
        // Exactly one of the two glyphs is shown after each call, since both visibilities come
        // from the same flag.
        large_->setVisible(large);
        small_->setVisible(!large);
        text_->setText(instruction);
    }

private:
    PosGlyph *large_;
    PosGlyph *small_;
    StyledText *text_;
};

// Follows the live cart while open. The members hold the truth and the widgets only mirror it, so
// a new input should change a member and then call refresh().
class PaymentDialog final : public QWidget {
public:
    PaymentDialog(const std::shared_ptr<ProviderContainer> &container, std::optional<PosPaymentMethod> method,
                  std::shared_ptr<std::optional<PosPayment>> result)
        : totals_(container->read(posCartTotalsProvider)), config_(container->read(posConfigProvider)),
          result_(std::move(result))
    {
        setObjectName(QStringLiteral("payment-dialog"));
        const auto &texts = posStrings().current().payment;
        const auto &common = posStrings().current().common;
        setAccessibleName(texts.title);
        // Preference runs from the method asked for, to the first one configured, to cash. With
        // none asked for and a list of qris then cash, the dialog opens on qris. config_ is
        // already set here by the initialiser list.
        method_ = method.value_or(config_->paymentMethods.isEmpty() ? PosPaymentMethod::cash
                                                                    : config_->paymentMethods.first());
        total_ = totals_->value().total;
        // The exact amount is assumed at first, so a cash payment can be confirmed at once without
        // typing.
        tendered_ = total_;

        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        // Widgets below are created with the dialog as parent but move to body when its layout
        // takes them in, so they scroll with it.
        auto *body = new QWidget(this);
        auto *layout = new QVBoxLayout(body);
        layout->setContentsMargins(24, 20, 24, 0);
        layout->setSpacing(16);
        // Closes without touching result_, which therefore stays empty and reads as no payment.
        auto *close = new AppIconButton(pos_icons::close, [this] { closeAppModal(this, QVariant()); },
                                        AppIconButtonVariant::ghost, common.close, this);
        close->setObjectName(QStringLiteral("payment-close"));
        layout->addWidget(titleRow(pos_icons::payments, [](const AppTheme &theme) { return theme.scheme.primary; },
                                   texts.title, close, this));

        auto *due = new TintBox([](const AppTheme &theme) { return theme.colors.primaryTint(); }, {}, this);
        auto *dueRow = new QHBoxLayout(due);
        dueRow->setContentsMargins(16, 14, 16, 14);
        auto *dueLabel = text(texts.amountDue, 14, 600, muted, due);
        dueLabel->setSingleLine(true);
        dueRow->addWidget(dueLabel, 1, Qt::AlignVCenter);
        // Left blank here, like the other labels that depend on the total or the method, because
        // refresh() sets it at the end of the constructor.
        totalText_ = text(QString(), 26, 800, [](const AppTheme &theme) { return theme.scheme.primary; }, due);
        totalText_->setObjectName(QStringLiteral("payment-total"));
        totalText_->setSingleLine(true);
        totalText_->setAlignment(Qt::AlignRight);
        dueRow->addWidget(totalText_, 0, Qt::AlignVCenter);
        layout->addWidget(due);

        auto *methodCaption = text(texts.method, 13, 600, muted, this);
        layout->addWidget(methodCaption);
        auto *chips = new QHBoxLayout;
        chips->setSpacing(8);
        // Only configured methods get a chip. Each handler captures its own copy of choice, which
        // outlives the loop.
        for (PosPaymentMethod choice : config_->paymentMethods) {
            auto *chip = new AppChip(paymentMethodLabel(choice), false, [this, choice] { choose(choice); }, this);
            chip->setObjectName(QStringLiteral("payment-method-") + keyOf(choice));
            chips->addWidget(chip);
            chips_.append({choice, chip});
        }
        chips->addStretch();
        layout->addLayout(chips);

        // Groups all that matters only for cash, so refresh() can show or hide the field,
        // suggestions and result box with one call.
        cash_ = new QWidget(this);
        auto *cashLayout = new QVBoxLayout(cash_);
        cashLayout->setContentsMargins(0, 0, 0, 0);
        cashLayout->setSpacing(12);
        field_ = new RupiahField({.label = texts.cashReceived,
                                  .onChanged = [this](Money amount) {
                                      // A typed amount changes only the tendered cash; the total
                                      // comes from the cart alone.
                                      tendered_ = amount;
                                      refresh();
                                  },
                                  .initialValue = tendered_,
                                  .max = config_->maxAmount,
                                  .autofocus = true,
                                  .large = true},
                                 cash_);
        field_->setObjectName(QStringLiteral("payment-cash"));
        cashLayout->addWidget(field_);
        // Left empty until refresh() first runs with cash selected, when rebuildSuggestions() adds
        // the buttons.
        suggestions_ = new QHBoxLayout;
        suggestions_->setSpacing(8);
        cashLayout->addLayout(suggestions_);
        result_box_ = new TintBox({}, {}, cash_);
        auto *resultRow = new QHBoxLayout(result_box_);
        resultRow->setContentsMargins(16, 12, 16, 12);
        // Serves both outcomes: the caption beside the change, or the whole shortfall sentence
        // with its amount while change_ is hidden.
        resultLabel_ = text(QString(), 15, 700, onSurface, result_box_);
        resultLabel_->setSingleLine(true);
        resultRow->addWidget(resultLabel_, 1, Qt::AlignVCenter);
        change_ = text(QString(), 20, 800, successOf, result_box_);
        change_->setObjectName(QStringLiteral("payment-change"));
        change_->setSingleLine(true);
        change_->setAlignment(Qt::AlignRight);
        resultRow->addWidget(change_, 0, Qt::AlignVCenter);
        cashLayout->addWidget(result_box_);
        layout->addWidget(cash_);

        hint_ = new MethodHint(this);
        layout->addWidget(hint_);

        // The buttons stay in sight below the rest, which scrolls on a small window.
        auto *actions = new QWidget(this);
        auto *buttons = new QHBoxLayout(actions);
        buttons->setContentsMargins(24, 16, 24, 24);
        buttons->setSpacing(12);
        auto *cancel = new AppButton(common.cancel, [this] { closeAppModal(this, QVariant()); },
                                     AppButtonVariant::secondary, AppButtonSize::large, this);
        cancel->setObjectName(QStringLiteral("payment-cancel"));
        cancel->setExpand(true);
        confirm_ = new AppButton(QString(), {}, AppButtonVariant::primary, AppButtonSize::large, this);
        confirm_->setObjectName(QStringLiteral("payment-confirm"));
        confirm_->setExpand(true);
        buttons->addWidget(cancel, 1);
        // The stretch factors of 1 and 2 share the row so that confirming gets the larger part.
        buttons->addWidget(confirm_, 2);
        outer->addWidget(scrollingDialogBody(body), 1);
        outer->addWidget(actions);

        // The cart can change while the dialog is open, so the total is read again on each signal.
        // The tendered amount is left alone: if 50000 was tendered and the total rises from 50000
        // to 60000, the dialog shows a shortfall of 10000. The connection ends with the dialog, as
        // this is its context.
        connect(totals_.get(), &ChangeNotifier::changed, this, [this] {
            total_ = totals_->value().total;
            refresh();
        });
        // Must stay last, because it uses almost every widget pointer and those have no value
        // until the controls above exist.
        refresh();
    }

private:
    void choose(PosPaymentMethod method)
    {
        // tendered_ is kept when the method changes, so going to card and back to cash still shows
        // the amount entered.
        method_ = method;
        refresh();
    }

    void rebuildSuggestions()
    {
        // takeAt() only detaches an item, and a layout item does not own its widget, so both are
        // deleted. Deleting a null widget is harmless.
        while (QLayoutItem *item = suggestions_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const auto &texts = posStrings().current().payment;
        const QList<Money> amounts = suggestCashAmounts(total_);
        for (qsizetype i = 0; i < amounts.size(); ++i) {
            const Money amount = amounts[i];
            // The suggestion equal to the total is labelled as the exact amount; the others show
            // their value. The handler captures the amount by value because the list is local to
            // this method.
            auto *button = new AppButton(amount == total_ ? texts.exactAmount.toString() : rupiah(amount),
                                         [this, amount] {
                                             // The member is set directly, so the refresh below is
                                             // right whether or not setting the field's text
                                             // reports a change.
                                             tendered_ = amount;
                                             field_->setText(groupThousands(amount));
                                             refresh();
                                         },
                                         AppButtonVariant::secondary, AppButtonSize::small, cash_);
            button->setObjectName(QStringLiteral("payment-suggestion-%1").arg(i));
            button->setExpand(true);
            // Room for the whole label: four amounts fit the dialog's width side by side.
            button->setMinimumWidth(button->sizeHint().width());
            suggestions_->addWidget(button, 1);
        }
        // Remembers which total these buttons belong to, so refresh() leaves them in place until
        // the total changes.
        suggestedFor_ = total_;
    }

    // Brings every control in line with method_, total_ and tendered_. It changes none of the
    // three, so it can be called again at any time after construction.
    void refresh()
    {
        const auto &texts = posStrings().current().payment;
        totalText_->setText(rupiah(total_));
        for (const auto &[choice, chip] : chips_)
            chip->setSelected(choice == method_);
        const bool cash = method_ == PosPaymentMethod::cash;
        // Exactly one of the cash section and the hint is visible, as both follow the same flag.
        cash_->setVisible(cash);
        hint_->setVisible(!cash);
        if (cash) {
            // An empty optional differs from any amount, so the first cash refresh builds the
            // buttons. Skipping equal totals matters beyond cost: pressing a suggestion leads back
            // here, and rebuilding would delete the button whose handler is still running. A total
            // that changes while another method is selected is caught up on return to cash.
            if (suggestedFor_ != total_)
                rebuildSuggestions();
            // An equal amount is enough and gives a change of 0. For a total of 47500, 50000
            // tendered gives 2500 in change, while 40000 gives a shortfall of 7500.
            const bool enough = tendered_ >= total_;
            if (enough) {
                result_box_->setColors([](const AppTheme &theme) { return theme.colors.successTint(); }, {});
                resultLabel_->setText(texts.change);
                change_->setText(rupiah(tendered_ - total_));
            } else {
                result_box_->setColors([](const AppTheme &theme) { return theme.colors.tintOf(theme.scheme.error); }, {});
                resultLabel_->setText(texts.shortfall.arg(rupiah(total_ - tendered_)));
            }
            change_->setVisible(enough);
            // The object name tells the two states apart, so a lookup by name finds the label only
            // under the state it shows.
            resultLabel_->setObjectName(enough ? QStringLiteral("payment-change-label")
                                               : QStringLiteral("payment-shortfall"));
        } else if (method_ == PosPaymentMethod::qris) {
            hint_->setHint(texts.qrisHint, true);
        } else {
            hint_->setHint(texts.cardHint, false);
        }
        switch (method_) {
        case PosPaymentMethod::cash:
            confirm_->setLabel(texts.confirmCash);
            break;
        case PosPaymentMethod::card:
            confirm_->setLabel(texts.confirmCardPrefix + paymentMethodLabel(PosPaymentMethod::card));
            break;
        case PosPaymentMethod::qris:
            confirm_->setLabel(texts.confirmQris);
            break;
        }
        confirm_->setIcon(iconOf(method_));
        // Only cash can fall short, so the other methods can always be confirmed. The handler
        // reads the members when pressed, not now, so it settles with the values then current. Too
        // little cash leaves the button without a handler.
        if (!cash || tendered_ >= total_)
            confirm_->setOnPressed([this] {
                *result_ = PosPayment::settle(method_, tendered_, total_);
                // The payment has to be stored before this call, since closing the modal is what
                // lets showPaymentDialog() go on and read it.
                closeAppModal(this, true);
            });
        else
            confirm_->setOnPressed({});
        // Switching sections or rebuilding suggestions changes the preferred size, and this tells
        // the enclosing layout to ask for it again.
        updateGeometry();
    }

    // Shared ownership keeps the cart totals and the config alive for as long as the dialog reads
    // them.
    std::shared_ptr<PosCartTotals> totals_;
    std::shared_ptr<const PosConfig> config_;
    // The slot shared with showPaymentDialog(). Shared ownership lets the value survive the
    // dialog, and it is filled only by confirming.
    std::shared_ptr<std::optional<PosPayment>> result_;
    PosPaymentMethod method_;
    Money total_ = 0;
    Money tendered_ = 0;
    // Total for which the suggestion buttons were last built; empty before the first time.
    std::optional<Money> suggestedFor_;
    StyledText *totalText_;
    QList<std::pair<PosPaymentMethod, AppChip *>> chips_;
    QWidget *cash_;
    RupiahField *field_;
    QHBoxLayout *suggestions_;
    TintBox *result_box_;
    StyledText *resultLabel_;
    StyledText *change_;
    MethodHint *hint_;
    AppButton *confirm_;
};

// Makes a named label and value row. By default it is plain with 13 as its font size; the total
// and the change pass their own emphasis, colour or size.
PosSummaryRow *summary(const QString &name, const QString &label, const QString &value, QWidget *parent,
                       bool emphasised = false, PosColorOf color = {}, double pixels = 13)
{
    auto *row = new PosSummaryRow({.label = label, .value = value, .emphasised = emphasised,
                                   .valueColor = std::move(color), .fontSize = pixels},
                                  parent);
    row->setObjectName(name);
    return row;
}

class ReceiptDialog final : public QWidget {
public:
    // Both arguments are read only while the constructor runs and no handler captures them, so
    // neither has to outlive this call.
    ReceiptDialog(const PosConfig &config, const Sale &sale)
    {
        setObjectName(QStringLiteral("receipt-dialog"));
        const auto &texts = posStrings().current().receipt;
        setAccessibleName(texts.title);
        const auto &cart = posStrings().current().cart;
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        auto *body = new QWidget(this);
        auto *layout = new QVBoxLayout(body);
        layout->setContentsMargins(24, 20, 24, 0);
        layout->setSpacing(16);
        layout->addWidget(titleRow(pos_icons::checkCircle, successOf, texts.title, nullptr, this));

        auto *paper = new TintBox({}, [](const AppTheme &theme) { return theme.scheme.outlineVariant; }, this);
        paper->setObjectName(QStringLiteral("receipt"));
        auto *rows = new QVBoxLayout(paper);
        rows->setContentsMargins(16, 16, 16, 16);
        rows->setSpacing(6);
        // Names a row and appends it, so the receipt reads in the order of these calls. It
        // captures only the layout pointer and is used only within the constructor.
        auto add = [rows](QWidget *w, const QString &name) {
            w->setObjectName(name);
            rows->addWidget(w);
        };
        auto *header = text(config.receiptHeader, 13, 700, onSurface, paper);
        header->setAlignment(Qt::AlignHCenter);
        add(header, QStringLiteral("receipt-header"));
        auto *branch = text(config.branchName, 13, 400, muted, paper);
        branch->setAlignment(Qt::AlignHCenter);
        add(branch, QStringLiteral("receipt-branch"));
        add(text(texts.numberPrefix + sale.number, 13, 400, onSurface, paper), QStringLiteral("receipt-number"));
        add(text(sale.createdAt.toString(QStringLiteral("dd/MM/yyyy HH.mm")), 13, 400, onSurface, paper),
            QStringLiteral("receipt-date"));
        add(text(texts.cashierPrefix + sale.cashierName, 13, 400, onSurface, paper), QStringLiteral("receipt-cashier"));
        rows->addWidget(divider(paper));
        // Each sold line takes two rows, the name and then quantity times unit price against
        // line.net(). The rows of all lines share the same object names, so a lookup by name finds
        // several when there are several lines.
        for (const PosCartLine &line : sale.lines) {
            auto *name = text(line.name, 13, 600, onSurface, paper);
            add(name, QStringLiteral("receipt-line-name"));
            add(summary(QStringLiteral("receipt-line"),
                        QString::number(line.qty) + QStringLiteral(" × ") + rupiah(line.unitPrice),
                        rupiah(line.net()), paper),
                QStringLiteral("receipt-line"));
        }
        rows->addWidget(divider(paper));
        // The amounts are the ones stored with the sale, not worked out again, so the receipt
        // matches what was charged.
        const CartTotals &totals = sale.totals;
        rows->addWidget(summary(QStringLiteral("receipt-subtotal"), cart.subtotal, rupiah(totals.subtotal), paper));
        // Discount and tax rows appear only when above 0. The minus sign is added here because the
        // discount is held as a positive amount.
        if (totals.discountAmount > 0)
            rows->addWidget(summary(QStringLiteral("receipt-discount"), cart.discount,
                                    QStringLiteral("-") + rupiah(totals.discountAmount), paper));
        if (totals.tax > 0)
            rows->addWidget(summary(QStringLiteral("receipt-tax"), cart.tax.arg(config.taxPercent), rupiah(totals.tax),
                                    paper));
        rows->addWidget(summary(QStringLiteral("receipt-total"), cart.total, rupiah(totals.total), paper, true, {}, 15));
        rows->addWidget(summary(QStringLiteral("receipt-paid"),
                                texts.paidPrefix + paymentMethodLabel(sale.payment.method) + texts.paidSuffix,
                                rupiah(sale.payment.amountPaid), paper));
        // Change applies to cash alone, and the row is printed even when it is 0.
        if (sale.payment.method == PosPaymentMethod::cash)
            rows->addWidget(summary(QStringLiteral("receipt-change"), texts.change, rupiah(sale.payment.change), paper,
                                    true, successOf));
        rows->addSpacing(6);
        auto *footer = text(config.receiptFooter, 13, 400, muted, paper);
        footer->setAlignment(Qt::AlignHCenter);
        add(footer, QStringLiteral("receipt-footer"));
        layout->addWidget(paper);

        auto *actions = new QWidget(this);
        auto *buttons = new QHBoxLayout(actions);
        buttons->setContentsMargins(24, 16, 24, 24);
        buttons->setSpacing(12);
        auto *print = new AppButton(texts.print, [this] {
            showAppToast(this, posStrings().current().receipt.noPrinter, AppAlertTone::info);
        }, AppButtonVariant::secondary, AppButtonSize::medium, this);
        print->setObjectName(QStringLiteral("receipt-print"));
        print->setIcon(pos_icons::print);
        print->setExpand(true);
        // Closes the modal, which lets showReceiptDialog() complete so that its caller can go on
        // to the next sale.
        auto *next = new AppButton(texts.newSale, [this] { closeAppModal(this, true); }, AppButtonVariant::primary,
                                   AppButtonSize::medium, this);
        next->setObjectName(QStringLiteral("receipt-new-sale"));
        next->setExpand(true);
        buttons->addWidget(print, 1);
        buttons->addWidget(next, 1);
        outer->addWidget(scrollingDialogBody(body), 1);
        outer->addWidget(actions);
    }
};

} // namespace

// Completes with a payment only if confirm was pressed.
QCoro::Task<std::optional<PosPayment>> showPaymentDialog(QWidget *context, std::optional<PosPaymentMethod> method)
{
    // Has to precede the provider lookup and the dialog's construction, as both depend on a
    // context.
    if (!context)
        co_return std::nullopt;
    // Created here and handed to the dialog, so it is still readable after the modal has closed,
    // whatever has become of the dialog by then.
    auto result = std::make_shared<std::optional<PosPayment>>();
    auto *dialog = new PaymentDialog(ProviderScope::sharedOf(context), method, result);
    const std::optional<QVariant> closed = co_await showAppModal(context, dialog, kPaymentWidth, true);
    if (!closed)
        co_return std::nullopt;
    // A modal that closed with an answer but without confirming leaves this empty, so the caller
    // still gets nothing.
    std::optional<PosPayment> payment = *result;
    co_return payment;
}

QCoro::Task<void> showReceiptDialog(QWidget *context, Sale sale)
{
    if (!context)
        co_return;
    // Read before the wait, while context is known to be there. The shared pointer keeps the
    // config alive through construction of the receipt.
    const std::shared_ptr<const PosConfig> config = ProviderScope::sharedOf(context)->read(posConfigProvider);
    // The answer is ignored because the receipt offers no choice to report; the caller only learns
    // that it has closed.
    co_await showAppModal(context, new ReceiptDialog(*config, sale), kReceiptWidth, false);
}

} // namespace kuvra
