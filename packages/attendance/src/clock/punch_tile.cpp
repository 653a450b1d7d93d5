/*
 * Lays out one punch as a row: an icon for its kind, a title over a subtitle and, where it
 * applies, a flag at the end. titleOf and subtitleOf make the texts, and the constructor uses them
 * both for the labels and for the accessible name and description, so a screen reader gets what
 * the row shows.
 */
#include "punch_tile.h"

#include "attendance/clock/attendance_icons.h"
#include "attendance_strings.h"

#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"

#include <QHBoxLayout>
#include <QStringList>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr int kPaddingV = 8;
constexpr int kPaddingH = 16;
constexpr int kIconSize = 24;
constexpr int kGap = 16;

const QString separator = QStringLiteral(" · ");

const auto &texts() { return attendanceStrings().current(); }

} // namespace

QString PunchTile::titleOf(const Punch &punch, const std::optional<QString> &name)
{
    QStringList parts;
    if (name)
        parts << *name;
    // Any kind other than "in" is labelled as a clock-out, and the constructor picks its icon by
    // the same rule.
    parts << (punch.kind == QLatin1String("in") ? texts().clockIn : texts().clockOut);
    parts << when(punch.at);
    return parts.join(separator);
}

QString PunchTile::subtitleOf(const Punch &punch, bool waiting)
{
    QStringList parts;
    if (waiting)
        parts << texts().waiting;
    if (punch.via == QLatin1String("relay"))
        parts << texts().viaRelay;
    // The labels keep the order of the flags. A relayed punch with two flags gives three parts,
    // and a punch with nothing to report gives an empty text.
    for (PunchFlag flag : punch.flags)
        parts << punchFlagLabel(flag);
    return parts.join(separator);
}

PunchTile::PunchTile(const Punch &punch, std::optional<QString> name, bool waiting, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("punch-") + punch.id);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPaddingH, kPaddingV, kPaddingH, kPaddingV);
    row->setSpacing(kGap);

    auto *leading = new Glyph(punch.kind == QLatin1String("in") ? attendanceIcons::login : attendanceIcons::logout,
                              kIconSize, [](const AppTheme &theme) { return theme.scheme.onSurfaceVariant; }, this);
    leading->setObjectName(QStringLiteral("kind"));
    row->addWidget(leading, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *title = new StyledText(titleOf(punch, name), [](const AppTheme &theme) {
        return theme.textTheme.bodyLarge.withColor(theme.scheme.onSurface);
    }, this);
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);
    const QString subtitleText = subtitleOf(punch, waiting);
    auto *subtitle = new StyledText(subtitleText, [](const AppTheme &theme) {
        return theme.textTheme.bodyMedium.withColor(theme.scheme.onSurfaceVariant);
    }, this);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    // Hidden when empty, so it takes no height and the title alone is centred beside the icon.
    subtitle->setVisible(!subtitleText.isEmpty());
    column->addWidget(subtitle);
    row->addLayout(column, 1);

    // A waiting draft gets no flag icon, whatever flags it carries.
    if (showsFlag(punch, waiting)) {
        auto *flag = new Glyph(attendanceIcons::flag, kIconSize,
                               [](const AppTheme &theme) { return theme.scheme.error; }, this);
        flag->setObjectName(QStringLiteral("flag"));
        row->addWidget(flag, 0, Qt::AlignVCenter);
    }
    setAccessibleName(titleOf(punch, name));
    setAccessibleDescription(subtitleText);
}

} // namespace kuvra
