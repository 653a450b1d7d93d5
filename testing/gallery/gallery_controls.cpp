/*
 * Builds one tall column of sample controls under headings, in the states worth looking at side by
 * side. Helpers make the captions, rows and button grid, and two coroutines run the live dialog
 * and bottom sheet and report the outcome in a toast. Samples get object names that begin with the
 * caller's prefix, so several galleries can be told apart. Selection controls are wired to
 * handlers that write the new choice back, since they are shown without a real screen behind them.
 */
#include "gallery_controls.h"

#include "ui/atoms/app_avatar.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/app_chip.h"
#include "ui/atoms/app_icon_button.h"
#include "ui/atoms/count_badge.h"
#include "ui/atoms/status_badge.h"
#include "ui/molecules/app_field.h"
#include "ui/molecules/app_segmented.h"
#include "ui/molecules/app_select.h"
#include "ui/molecules/app_toast.h"
#include "ui/organisms/app_bottom_sheet.h"
#include "ui/organisms/app_card.h"
#include "ui/organisms/app_dialog.h"
#include "ui/organisms/app_empty_state.h"

#include "theme/material/app_fonts.h"
#include "theme/material/app_theme.h"

#include "sync/detach.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace kuvra {
namespace {

// Code points from Unicode's Private Use Area, which have a shape only in an icon font. Each fits
// in a single char16_t.
constexpr char16_t kAddIcon = 0xE145;
constexpr char16_t kSearchIcon = 0xE8B6;
constexpr char16_t kInboxIcon = 0xE156;
constexpr char16_t kMoreIcon = 0xE5D4;

// The font comes from the theme handed in, so a gallery built for another theme gets that theme's
// captions.
QLabel *heading(const AppTheme &theme, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(theme.textTheme.titleMedium.font());
    return label;
}

QLabel *note(const AppTheme &theme, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(theme.textTheme.bodySmall.font());
    return label;
}

// Takes over items made without a parent, so callers needn't delete them. Centring keeps each item
// at its own height, and the stretch at the end packs them to the left.
QWidget *row(QWidget *parent, const QList<QWidget *> &items)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget *item : items) {
        item->setParent(box);
        layout->addWidget(item, 0, Qt::AlignVCenter);
    }
    layout->addStretch();
    return box;
}

const char *variantName(AppButtonVariant variant)
{
    // There is no default, so a compiler can warn when a new variant is missing here. The ghost
    // case leaves the switch to share the final return, which also covers values outside the enum.
    switch (variant) {
    case AppButtonVariant::primary:
        return "primary";
    case AppButtonVariant::secondary:
        return "secondary";
    case AppButtonVariant::tint:
        return "tint";
    case AppButtonVariant::ghost:
        break;
    }
    return "ghost";
}

// Lays out one row per variant and one column per state. Row 0 and column 0 hold captions, so
// samples start at row 1, column 1.
QWidget *buttons(const AppTheme &theme, const QString &prefix, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    const QStringList columns{QStringLiteral("small"), QStringLiteral("medium"), QStringLiteral("large"),
                              QStringLiteral("disabled"), QStringLiteral("loading"), QStringLiteral("icons")};
    for (int c = 0; c < columns.size(); ++c)
        grid->addWidget(note(theme, columns.at(c), box), 0, c + 1);
    int r = 1;
    for (AppButtonVariant variant : {AppButtonVariant::primary, AppButtonVariant::secondary, AppButtonVariant::tint,
                                     AppButtonVariant::ghost}) {
        const QString name = QLatin1String(variantName(variant));
        grid->addWidget(note(theme, name, box), r, 0);
        int c = 1;
        for (AppButtonSize size : {AppButtonSize::small, AppButtonSize::medium, AppButtonSize::large}) {
            auto *button = new AppButton(QStringLiteral("Save"), [] {}, variant, size, box);
            // Grid columns count from 1 and the captions from 0, hence c - 1: the small primary
            // button at column 1 is named "button-primary-small" after the prefix. c moves on only
            // in the next line, after the name is made.
            button->setObjectName(prefix + QStringLiteral("button-%1-%2").arg(name, columns.at(c - 1)));
            grid->addWidget(button, r, c++);
        }
        // Differs from the medium sample only in having no handler; nothing else here disables it.
        auto *disabled = new AppButton(QStringLiteral("Save"), {}, variant, AppButtonSize::medium, box);
        disabled->setObjectName(prefix + QStringLiteral("button-%1-disabled").arg(name));
        grid->addWidget(disabled, r, c++);
        // Keeps a handler, unlike the disabled sample, so that what it shows comes from the
        // loading state alone.
        auto *loading = new AppButton(QStringLiteral("Save"), [] {}, variant, AppButtonSize::medium, box);
        loading->setLoading(true);
        loading->setObjectName(prefix + QStringLiteral("button-%1-loading").arg(name));
        grid->addWidget(loading, r, c++);
        auto *withIcons = new AppButton(QStringLiteral("Add item"), [] {}, variant, AppButtonSize::medium, box);
        withIcons->setIcon(kAddIcon);
        withIcons->setTrailingIcon(icons::chevronRight);
        withIcons->setObjectName(prefix + QStringLiteral("button-%1-icons").arg(name));
        grid->addWidget(withIcons, r, c++);
        ++r;
    }
    auto *expanded = new AppButton(QStringLiteral("Pay Rp125.000"), [] {}, AppButtonVariant::primary, AppButtonSize::large, box);
    expanded->setExpand(true);
    expanded->setObjectName(prefix + QStringLiteral("button-expand"));
    grid->addWidget(note(theme, QStringLiteral("expand"), box), r, 0);
    // The four variants have left r at 5, so this button sits below them and spans the six sample
    // columns, giving it a wide space to expand into.
    grid->addWidget(expanded, r, 1, 1, columns.size());
    return box;
}

// The pointer is taken by value because the coroutine outlives the click that started it and keeps
// its own copy while the dialog is open.
QCoro::Task<void> demoDialog(QPointer<QWidget> context)
{
    auto asking = showAppDialog(context, QStringLiteral("Close the shift?"),
                                QStringLiteral("The drawer count is saved with the shift and cannot be changed later."),
                                QStringLiteral("Close shift"), QStringLiteral("Keep open"));
    const bool confirmed = co_await std::move(asking);
    // The gallery may have been destroyed during the wait, and then there is nowhere to show a
    // toast.
    if (context)
        showAppToast(context, confirmed ? QStringLiteral("Confirmed") : QStringLiteral("Not confirmed"), AppAlertTone::info);
}

QCoro::Task<void> demoSheet(QPointer<QWidget> context)
{
    // Made without a parent and handed to the sheet below as its content.
    auto *choices = new QWidget;
    auto *layout = new QVBoxLayout(choices);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const QString &choice : {QStringLiteral("Print"), QStringLiteral("Email")}) {
        // Built with an empty handler because the real one needs the button's own pointer, which
        // exists only after construction.
        auto *button = new AppButton(choice, {}, AppButtonVariant::secondary, AppButtonSize::medium, choices);
        button->setExpand(true);
        // The button tells which sheet to close, and the choice travels back as the sheet's
        // result, which the wait below receives.
        button->setOnPressed([button, choice] { closeAppBottomSheet(button, choice); });
        layout->addWidget(button);
    }
    auto showing = showAppBottomSheet(context, QStringLiteral("Receipt"), choices);
    // An empty optional means the sheet closed without a choice. Pressing "Email" shows a toast
    // with "Email"; closing it otherwise shows "Dismissed".
    const std::optional<QVariant> picked = co_await std::move(showing);
    if (context)
        showAppToast(context, picked ? picked->toString() : QStringLiteral("Dismissed"), AppAlertTone::info);
}

} // namespace

// The theme is used only during this call and no handler keeps a reference to it, so it need not
// outlive the call. The returned widget belongs to the given parent; with a null parent the caller
// owns it.
QWidget *buildGalleryControls(const AppTheme &theme, const QString &prefix, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    layout->addWidget(heading(theme, QStringLiteral("Buttons"), box));
    layout->addWidget(buttons(theme, prefix, box));

    layout->addWidget(heading(theme, QStringLiteral("Icon buttons and chips"), box));
    auto *outline = new AppIconButton(kSearchIcon, [] {}, AppIconButtonVariant::outline, QStringLiteral("Search"));
    outline->setObjectName(prefix + QStringLiteral("iconButton-outline"));
    auto *ghost = new AppIconButton(kMoreIcon, [] {}, AppIconButtonVariant::ghost, QStringLiteral("More"));
    ghost->setObjectName(prefix + QStringLiteral("iconButton-ghost"));
    QList<QWidget *> chipRow{outline, ghost};
    // The handlers share one list because each is made before the later chips exist: the first
    // chip's handler must still reach the third. The list holds guarded pointers and doesn't own
    // the chips.
    auto chips = std::make_shared<QList<QPointer<AppChip>>>();
    for (const QString &label : {QStringLiteral("All"), QStringLiteral("Open"), QStringLiteral("Closed")}) {
        // The list is empty only for the first label, so "All" starts out selected.
        auto *chip = new AppChip(label, chips->isEmpty());
        chip->setObjectName(prefix + QStringLiteral("chip-") + label.toLower());
        // Exactly the tapped chip ends up selected. Tapping "Open" clears "All" and "Closed", and
        // tapping it again leaves it selected, so the row never loses its selection through a tap.
        chip->setOnTap([chips, chip] {
            for (const auto &other : *chips)
                if (other)
                    other->setSelected(other == chip);
        });
        chips->append(chip);
        chipRow.append(chip);
    }
    layout->addWidget(row(box, chipRow));

    layout->addWidget(heading(theme, QStringLiteral("Badges and avatars"), box));
    QList<QWidget *> badgeRow;
    const QList<std::pair<StatusTone, QString>> tones{{StatusTone::success, QStringLiteral("Approved")},
                                                      {StatusTone::warning, QStringLiteral("Pending")},
                                                      {StatusTone::danger, QStringLiteral("Refused")},
                                                      {StatusTone::info, QStringLiteral("Draft")}};
    for (const auto &[tone, label] : tones) {
        auto *badge = new StatusBadge(label, tone);
        badge->setObjectName(prefix + QStringLiteral("statusBadge-") + label.toLower());
        badgeRow.append(badge);
    }
    // Covers zero, one, and both sides of the step from two digits to three, where a badge's width
    // and text are most likely to change.
    for (int count : {0, 1, 99, 100}) {
        auto *badge = new CountBadge(count);
        badge->setObjectName(prefix + QStringLiteral("countBadge-%1").arg(count));
        badgeRow.append(badge);
    }
    layout->addWidget(row(box, badgeRow));
    QList<QWidget *> avatars;
    // One-word and two-word names, and a name that is just a space, to show what an avatar does
    // without any letters.
    for (const QString &name : {QStringLiteral("Joko"), QStringLiteral("Rina Wulandari"), QStringLiteral("Budi Santoso"),
                                QStringLiteral("Anna"), QStringLiteral(" ")}) {
        auto *avatar = new AppAvatar(name);
        // Named by position, from "avatar-0" to "avatar-4", because the blank name would make a
        // poor object name. The size is read before the avatar is appended.
        avatar->setObjectName(prefix + QStringLiteral("avatar-%1").arg(avatars.size()));
        avatar->setToolTip(name);
        avatars.append(avatar);
    }
    layout->addWidget(row(box, avatars));

    layout->addWidget(heading(theme, QStringLiteral("Fields"), box));
    auto *fields = new QWidget(box);
    auto *fieldGrid = new QGridLayout(fields);
    fieldGrid->setContentsMargins(0, 0, 0, 0);
    fieldGrid->setSpacing(12);
    // Each sample gets its own options and changes only what it is meant to show, leaving the rest
    // at their defaults.
    AppField::Options hint;
    hint.hint = QStringLiteral("Name on the receipt");
    AppField::Options error;
    error.errorText = QStringLiteral("Enter an amount");
    AppField::Options disabled;
    disabled.enabled = false;
    AppField::Options secret;
    secret.obscureText = true;
    secret.keyboardType = Qt::ImhDigitsOnly;
    AppField::Options notes;
    notes.maxLines = 3;
    notes.hint = QStringLiteral("Anything the next shift should know");
    const QList<std::tuple<QString, QString, AppField::Options>> specs{
        {QStringLiteral("hint"), QStringLiteral("Customer"), hint},
        {QStringLiteral("error"), QStringLiteral("Amount"), error},
        {QStringLiteral("disabled"), QStringLiteral("Branch"), disabled},
        {QStringLiteral("obscure"), QStringLiteral("PIN"), secret},
        {QStringLiteral("multiline"), QStringLiteral("Notes"), notes},
    };
    // Counts cells of a two-column grid, not fields. The row is at / 2 and the column at % 2, so
    // the fourth field, at 3, lands in row 1, column 1.
    int at = 0;
    for (const auto &[name, label, options] : specs) {
        auto *field = new AppField(label, options, fields);
        field->setObjectName(prefix + QStringLiteral("field-") + name);
        // Filled in because a disabled or obscured field shows its look only when it holds text.
        if (name == QStringLiteral("disabled"))
            field->setText(QStringLiteral("Central"));
        if (name == QStringLiteral("obscure"))
            field->setText(QStringLiteral("1234"));
        // The multiline field takes two cells and so has to start at an even count. It starts at
        // 4, row 2, column 0; one more single field before it would push it to column 1 and open a
        // third column.
        fieldGrid->addWidget(field, at / 2, at % 2, 1, name == QStringLiteral("multiline") ? 2 : 1);
        at += name == QStringLiteral("multiline") ? 2 : 1;
    }
    layout->addWidget(fields);

    layout->addWidget(heading(theme, QStringLiteral("Segmented and select"), box));
    auto *choices = new QWidget(box);
    auto *choiceLayout = new QHBoxLayout(choices);
    choiceLayout->setContentsMargins(0, 0, 0, 0);
    choiceLayout->setSpacing(12);
    // The screen owns the selection: each control's handler sets it on the control.
    auto segmentedRef = std::make_shared<QPointer<AppSegmented>>();
    // The handler is made before the control exists, so capturing the control's pointer here would
    // copy an unset value. It captures a shared holder instead, which is filled right after
    // construction and reads as null once the control is destroyed.
    auto *segmented = new AppSegmented({QStringLiteral("%"), QStringLiteral("Rp")}, 0, [segmentedRef](int i) {
        if (AppSegmented *control = segmentedRef->data())
            control->setSelected(i);
    }, choices);
    *segmentedRef = segmented;
    segmented->setObjectName(prefix + QStringLiteral("segmented"));
    segmented->setMinimumWidth(160);
    // Bottom alignment keeps the control at its own height and in line with the foot of the taller
    // items in the row.
    choiceLayout->addWidget(segmented, 0, Qt::AlignBottom);
    const QStringList methods{QStringLiteral("Cash"), QStringLiteral("Card"), QStringLiteral("QR payment")};
    // The first select starts on "Card", the second method, and the other has no value, so that
    // the hint text shows. Each turn makes its own holder, so a pick changes only the select it
    // was made in.
    for (bool withValue : {true, false}) {
        auto selectRef = std::make_shared<QPointer<AppSelect<QString>>>();
        auto *select = new AppSelect<QString>(
            withValue ? std::optional<QString>(methods.at(1)) : std::nullopt, methods,
            [selectRef](const QString &picked) {
                if (AppSelect<QString> *control = selectRef->data())
                    control->setValue(picked);
            },
            QStringLiteral("Payment"), [](const QString &m) { return m; }, QStringLiteral("Choose a method"), choices);
        *selectRef = select;
        select->setObjectName(prefix + (withValue ? QStringLiteral("select-value") : QStringLiteral("select-placeholder")));
        choiceLayout->addWidget(select, 1);
    }
    layout->addWidget(choices);

    layout->addWidget(heading(theme, QStringLiteral("Cards and empty state"), box));
    auto *cardLabel = new QLabel(QStringLiteral("Shift 3 · open since 08:00"));
    // This card has a handler and the tinted one beside it has none, so the pair shows a card that
    // can be pressed next to a plain one.
    auto *card = new AppCard(cardLabel, [] {});
    card->setObjectName(prefix + QStringLiteral("card"));
    auto *tinted = new AppCard(new QLabel(QStringLiteral("Paid in full")), {},
                               [](const AppTheme &t) { return t.colors.successTint(); });
    tinted->setObjectName(prefix + QStringLiteral("card-colored"));
    layout->addWidget(row(box, {card, tinted}));
    auto *empty = new AppEmptyState(kInboxIcon, QStringLiteral("No products yet"),
                                    QStringLiteral("Add a product or import a catalog file to start selling."),
                                    QStringLiteral("Add product"), [] {}, box);
    empty->setObjectName(prefix + QStringLiteral("emptyState"));
    layout->addWidget(empty);
    // The counterpart of the sample above, with neither an action label nor a handler.
    auto *bare = new AppEmptyState(kSearchIcon, QStringLiteral("Nothing found"),
                                   QStringLiteral("Try another name or code."), QString(), {}, box);
    bare->setObjectName(prefix + QStringLiteral("emptyState-bare"));
    layout->addWidget(bare);

    layout->addWidget(heading(theme, QStringLiteral("Dialog and sheet"), box));
    // Placed in the column as an ordinary child, so its look can be seen without opening it. Its
    // two handlers do nothing; the live dialog is behind the button below.
    auto *dialog = new AppDialog(QStringLiteral("Close the shift?"),
                                 QStringLiteral("The drawer count is saved with the shift and cannot be changed later."),
                                 QStringLiteral("Close shift"), QStringLiteral("Keep open"), [] {}, [] {}, box);
    dialog->setObjectName(prefix + QStringLiteral("dialog"));
    // The height is asked for at the same width that is then fixed, so the wrapped text fits and
    // the column can't stretch the dialog.
    dialog->setFixedSize(400, dialog->heightForWidth(400));
    layout->addWidget(dialog);
    // Guarded because a dialog or sheet opened from here may still be waiting when the gallery is
    // destroyed.
    QPointer<QWidget> context = box;
    // A click handler can't wait for a coroutine, so the task is handed to detach() with a label
    // and the handler returns.
    auto *openDialog = new AppButton(QStringLiteral("Open dialog"), [context] { detach(demoDialog(context), "gallery dialog"); },
                                     AppButtonVariant::secondary);
    openDialog->setObjectName(prefix + QStringLiteral("openDialog"));
    auto *openSheet = new AppButton(QStringLiteral("Open sheet"), [context] { detach(demoSheet(context), "gallery sheet"); },
                                    AppButtonVariant::secondary);
    openSheet->setObjectName(prefix + QStringLiteral("openSheet"));
    layout->addWidget(row(box, {openDialog, openSheet}));
    // Takes up spare height at the end, so that the sections stay together at the top.
    layout->addStretch();
    return box;
}

} // namespace kuvra
