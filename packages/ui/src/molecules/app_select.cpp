/*
 * Puts a captioned field on the page and, on a tap, a modal sheet of option rows, then hands the
 * picked row's index to the subclass. The field asks its owner for the text at each paint and
 * keeps no copy. open() builds the rows from the options as they stand at that moment, and a
 * tapped row closes the sheet with its index. The closed signal carries that index to pick(),
 * while a dismissal carries an invalid value. sheet_ is non-null while a sheet shows, which keeps
 * a second one from opening.
 */
#include "app_select.h"

#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"
#include "ui/atoms/tap_target.h"
#include "ui/molecules/sheet_surface.h"

#include "core/dialogs/modal_sheet.h"

#include "theme/material/app_fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace kuvra {
namespace {

constexpr int kCaptionGap = 6;
constexpr double kCaptionPixels = 12.5;
constexpr double kFieldPaddingH = 14;
constexpr double kFieldPaddingV = 12;
constexpr double kChevronSize = 18;
// A share of the window's height, unlike the pixel sizes around it.
constexpr double kMaxSheetHeight = 0.75;
constexpr int kTitleSides = 20;
constexpr int kTitleAbove = 4;
constexpr int kTitleBelow = 12;
constexpr int kListBelow = 8;
constexpr double kRowPaddingH = 20;
constexpr double kRowPaddingV = 13;
constexpr double kCheckSize = 18;

// The tappable field: the shown text and a chevron on the highest surface container.
class SelectField final : public TapTarget {
public:
    explicit SelectField(AppSelectBase *owner) : TapTarget(owner), owner_(owner)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The owner is still being built: nothing of it may be asked here.
        const double line = controlTheme(this).textTheme.bodyMedium.lineHeight;
        // The taller of the chevron and one text line sets the height: a line of 20 gives 2 * 12 +
        // 20 = 44, a line of 16 gives 2 * 12 + 18 = 42.
        setFixedHeight(static_cast<int>(std::ceil(2 * kFieldPaddingV + std::max(kChevronSize, line))));
    }

    // Reaches hasValue(), which is pure virtual in AppSelectBase, so this must not run before the
    // subclass is constructed. The constructor above reads the line height straight from the theme
    // for that reason.
    TextStyle textStyle() const
    {
        const AppTheme &theme = controlTheme(this);
        const QColor color = owner_->showsPlaceholder() ? theme.scheme.onSurfaceVariant : theme.scheme.onSurface;
        return theme.textTheme.bodyMedium.withColor(color);
    }

    QSize sizeHint() const override
    {
        // The 8 is the gap between text and chevron, and paintEvent() reserves the same. A text
        // 100 wide asks for 28 + 100 + 8 + 18 = 154; change both places together.
        const double text = QFontMetricsF(textStyle().font()).horizontalAdvance(owner_->shownText());
        return QSize(static_cast<int>(std::ceil(2 * kFieldPaddingH + text + 8 + kChevronSize)), height());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = controlTheme(this);
        const double radius = theme.metrics.radii.sm;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.scheme.surfaceContainerHighest);
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
        // The overlay goes on after the fill and before the text, so it tints the surface but not
        // the letters or the chevron.
        if (highlighted()) {
            painter.setBrush(overlayOf(theme.scheme.onSurface));
            painter.drawRoundedRect(QRectF(rect()), radius, radius);
        }
        // In a field 200 wide the content runs from 14 to 186, the chevron takes 168 to 186 and
        // the text ends at 160. Longer text is cut with an ellipsis, since the fixed height has
        // room for one line.
        const QRectF content = QRectF(rect()).adjusted(kFieldPaddingH, kFieldPaddingV, -kFieldPaddingH, -kFieldPaddingV);
        const QRectF chevron(content.right() - kChevronSize, content.center().y() - kChevronSize / 2, kChevronSize, kChevronSize);
        drawIcon(painter, chevron, icons::chevronRight, theme.scheme.onSurfaceVariant, kChevronSize);
        const TextStyle style = textStyle();
        const QRectF textBox = content.adjusted(0, 0, -(kChevronSize + 8), 0);
        painter.setFont(style.font());
        painter.setPen(style.color);
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(style.font()).elidedText(owner_->shownText(), Qt::ElideRight, textBox.width()));
    }

private:
    AppSelectBase *owner_;
};

// One option of the sheet; the chosen one is tinted and checked.
class OptionRow final : public TapTarget {
public:
    OptionRow(const QString &label, bool chosen, QWidget *parent) : TapTarget(parent), chosen_(chosen)
    {
        // The label is kept as the button's own text, which sizeHint() and paintEvent() read back.
        setText(label);
        setCheckable(true);
        setChecked(chosen);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // textStyle() can be asked here because chosen_ is set in the initializer list, before the
        // body runs. A line of 20 gives 2 * 13 + 20 = 46.
        setFixedHeight(static_cast<int>(std::ceil(2 * kRowPaddingV + std::max(kCheckSize, textStyle().lineHeight))));
    }

    bool chosen() const { return chosen_; }

    TextStyle textStyle() const
    {
        const AppTheme &theme = controlTheme(this);
        const TextStyle body = theme.textTheme.bodyMedium;
        return chosen_ ? body.withWeight(600).withColor(theme.scheme.primary)
                       : body.withWeight(400).withColor(theme.scheme.onSurface);
    }

    QSize sizeHint() const override
    {
        // Room for the check is counted for unchosen rows too, so the extra width is the same for
        // both kinds. The text itself is measured in the row's own weight, 600 or 400.
        const double text = QFontMetricsF(textStyle().font()).horizontalAdvance(this->text());
        return QSize(static_cast<int>(std::ceil(2 * kRowPaddingH + text + 8 + kCheckSize)), height());
    }

protected:
    // A click on a checkable button would flip its checked state through this hook. Left empty,
    // the state stays equal to chosen_ while the sheet closes.
    void nextCheckState() override {}

    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = controlTheme(this);
        const TextStyle style = textStyle();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (chosen_)
            painter.fillRect(rect(), theme.colors.tintOf(theme.scheme.primary));
        if (highlighted())
            painter.fillRect(rect(), overlayOf(style.color));
        // No vertical padding is taken off: the fixed height already holds it, and the text is
        // centred in the full height.
        const QRectF content = QRectF(rect()).adjusted(kRowPaddingH, 0, -kRowPaddingH, 0);
        double textRight = content.right();
        if (chosen_) {
            const QRectF check(content.right() - kCheckSize, content.center().y() - kCheckSize / 2, kCheckSize, kCheckSize);
            drawIcon(painter, check, icons::check, theme.scheme.primary, kCheckSize);
            // The text gives way only where a check is drawn. In a row 300 wide it ends at 254
            // when chosen, 8 before the check at 262, and at 280 otherwise.
            textRight = check.left() - 8;
        }
        const QRectF textBox(content.left(), content.top(), textRight - content.left(), content.height());
        painter.setFont(style.font());
        painter.setPen(style.color);
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(style.font()).elidedText(text(), Qt::ElideRight, textBox.width()));
    }

private:
    bool chosen_;
};

} // namespace

// Must not call refresh() or shownText(), since both end in pure virtual methods. The subclass
// calls refresh() at the end of its own constructor, which gives the field its first description.
AppSelectBase::AppSelectBase(const QString &label, const QString &placeholder, QWidget *parent)
    : QWidget(parent), label_(label), placeholder_(placeholder)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kCaptionGap);
    caption_ = new StyledText(label, [](const AppTheme &theme) {
        return scaledTo(theme.textTheme.bodySmall, kCaptionPixels).withWeight(600).withColor(theme.scheme.onSurface);
    }, this);
    caption_->setObjectName(QStringLiteral("caption"));
    // Without a label the field stands alone, rather than below an empty line.
    caption_->setVisible(!label.isEmpty());
    layout->addWidget(caption_);
    field_ = new SelectField(this);
    field_->setObjectName(QStringLiteral("field"));
    field_->setAccessibleName(label);
    field_->setOnTap([this] { open(); });
    // Focus given to the whole select lands on the field, the part that opens the sheet.
    setFocusProxy(field_);
    layout->addWidget(field_);
}

QString AppSelectBase::shownText() const { return hasValue() ? valueText() : placeholder_; }

void AppSelectBase::refresh()
{
    // The name stays the label and the description follows the shown text, so assistive tools get
    // both. The geometry is updated because the width hint depends on the text. A sheet that is
    // already open keeps the rows it was built with.
    field_->setAccessibleDescription(shownText());
    field_->updateGeometry();
    field_->update();
}

void AppSelectBase::open()
{
    // A QPointer, so this also lets a new sheet open if the last one was destroyed without
    // reporting that it closed.
    if (sheet_)
        return;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, kListBelow);
    column->setSpacing(0);
    auto *title = new StyledText(label_, [](const AppTheme &theme) { return theme.textTheme.titleMedium; }, body);
    title->setObjectName(QStringLiteral("title"));
    auto *titleRow = new QWidget(body);
    auto *titleLayout = new QVBoxLayout(titleRow);
    titleLayout->setContentsMargins(kTitleSides, kTitleAbove, kTitleSides, kTitleBelow);
    titleLayout->addWidget(title);
    column->addWidget(titleRow);

    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    OptionRow *focusRow = nullptr;
    QList<OptionRow *> made;
    for (int i = 0; i < optionCount(); ++i) {
        auto *row = new OptionRow(optionText(i), isValue(i), list);
        row->setObjectName(QStringLiteral("option-%1").arg(i));
        made.append(row);
        rows->addWidget(row);
        // Several options can equal the value. With options A, B, A and value A, rows 0 and 2 are
        // both checked and the first of them takes the focus.
        if (!focusRow && row->chosen())
            focusRow = row;
    }
    // Only the rows go into the scroll area; the title is added to the column before it and stays
    // outside.
    column->addWidget(new FittingScrollArea(list, body));

    auto *surface = new SheetSurface(body);
    surface->setObjectName(QStringLiteral("selectSheet"));
    // The sheet is given the window and not this field, so the scrim colour is read here and the
    // theme is carried over explicitly.
    const QColor scrim = controlTheme(this).scheme.scrim;
    auto *sheet = new ModalSheet(window(), surface, scrim, kMaxSheetHeight);
    carryTheme(this, sheet);
    sheet_ = sheet;
    // The taps are connected in a second pass because each handler needs the sheet, which is built
    // around the finished rows. The index is captured by value, so each row keeps its own.
    for (int i = 0; i < made.size(); ++i)
        made.at(i)->setOnTap([sheet, i] { sheet->close(i); });
    // Only a pick reports; a dismissal leaves everything as it was.
    connect(sheet, &ModalSheet::closed, this, [this](const QVariant &value) {
        // A closed sheet lingers until the loop deletes it; the field may open a new one at once.
        sheet_ = nullptr;
        // Validity is tested, not the number: an invalid value also converts to 0, which would
        // make a dismissal look like a pick of the first option.
        if (value.isValid())
            pick(value.toInt());
    });
    // Without a value, or with one that matches no option, the first row takes the focus. With no
    // options there is nothing to focus.
    if (!focusRow && !made.isEmpty())
        focusRow = made.first();
    if (focusRow)
        focusRow->setFocus(Qt::OtherFocusReason);
}

} // namespace kuvra
