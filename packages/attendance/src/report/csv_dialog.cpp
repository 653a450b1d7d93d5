/*
 * Builds a fixed-width dialog around CSV text it keeps but does not display, and puts that text on
 * the clipboard on request. The constructor lays out the heading with the row count, the notice
 * and the two buttons; copying leaves the dialog open, and Done accepts it. Colours and fonts come
 * from functions of the theme, not from fixed values.
 */
#include "csv_dialog.h"

#include "attendance_strings.h"

#include "core/providers/provider_scope.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"
#include "ui/ports/clipboard.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr int kPadding = 24;
constexpr int kWidth = 420;
constexpr int kGap = 16;
constexpr int kButtonGap = 10;

} // namespace

CsvDialog::CsvDialog(QString csv, std::int64_t rows, QWidget *parent) : QDialog(parent), csv_(std::move(csv))
{
    const auto &words = attendanceStrings().current().report;
    setObjectName(QStringLiteral("csvDialog"));
    // The same text serves as window title and visible heading, so the row count appears in both.
    const QString title = words.rowsInCsv.arg(rows);
    setWindowTitle(title);
    setFixedWidth(kWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(kGap);
    auto *heading = new StyledText(title, [](const AppTheme &theme) {
        return theme.textTheme.titleLarge.withColor(theme.scheme.onSurface);
    }, this);
    heading->setObjectName(QStringLiteral("title"));
    layout->addWidget(heading);
    auto *notice = new StyledText(words.logged, [](const AppTheme &theme) {
        return theme.textTheme.bodyMedium.withColor(theme.scheme.onSurfaceVariant);
    }, this);
    notice->setObjectName(QStringLiteral("notice"));
    layout->addWidget(notice);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(kButtonGap);
    // The stretch takes the spare width and pushes both buttons to the trailing edge.
    actions->addStretch();
    auto *copy = new AppButton(words.copyCsv, [this] { this->copy(); }, AppButtonVariant::secondary,
                               AppButtonSize::medium, this);
    copy->setObjectName(QStringLiteral("copyCsv"));
    auto *done = new AppButton(words.done, [this] { accept(); }, AppButtonVariant::primary, AppButtonSize::medium, this);
    done->setObjectName(QStringLiteral("done"));
    actions->addWidget(copy);
    actions->addWidget(done);
    layout->addLayout(actions);
}

void CsvDialog::copy()
{
    // The lookup starts at the parent when there is one, so the dialog uses the clipboard of the
    // page that opened it; without a parent it starts at the dialog itself.
    ProviderScope::of(parentWidget() ? parentWidget() : this).read(clipboardProvider)->setText(csv_);
}

} // namespace kuvra
