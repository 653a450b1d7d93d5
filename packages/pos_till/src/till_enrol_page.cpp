/*
 * Lays out the enrolment screen and runs one enrolment at a time. The buttons start connectWith
 * directly or through scan; connectWith awaits the enrol action, keeps a failure as text by its
 * kind, and lets the screen be tried again. What is shown follows from busy_, errorText_ and the
 * field's text, which refresh puts into the widgets, so it has to run after each change to them.
 */
#include "pos_till/till_enrol_page.h"

#include "pos_till/till_enrolment.h"
#include "till_strings.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"

#include "sync/detach.h"
#include "sync/socket_channel.h"

#include "theme/material/app_theme.h"

#include <QPointer>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr int kMaxWidth = 480;
constexpr char16_t kQrScannerIcon = 0xf206;

} // namespace

TillEnrolPage::TillEnrolPage(EnrolAction enrol, std::function<void()> afterEnrol, Scanner scanner, QWidget *parent)
    : QWidget(parent), enrol_(std::move(enrol)), afterEnrol_(std::move(afterEnrol)), scanner_(std::move(scanner))
{
    const auto &strings = tillStrings().current().enrol;
    setObjectName(QStringLiteral("till-enrol"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *column = new QWidget;
    column->setMaximumWidth(kMaxWidth);
    // The column takes the width first, up to kMaxWidth; the stretches on both sides share what is
    // left, which centres it in a wide window.
    row->addWidget(column, 1);
    row->addStretch();
    outer->addLayout(row);
    outer->addStretch();

    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 14, 20, 20);
    layout->setSpacing(16);
    // The title bar spans the same column as the rest, so that a wide window keeps them aligned.
    auto *title = new StyledText(strings.title, [](const AppTheme &theme) { return theme.textTheme.titleLarge; });
    title->setSingleLine(true);
    layout->addWidget(title);
    layout->addWidget(new StyledText(strings.explanation, [](const AppTheme &theme) { return theme.textTheme.bodyLarge; }));

    // Without a scanner no button is made and scan_ stays null, which refresh checks for.
    if (scanner_) {
        scan_ = new AppButton(strings.scan, {}, AppButtonVariant::primary, AppButtonSize::large);
        scan_->setObjectName(QStringLiteral("till-enrol-scan"));
        scan_->setIcon(kQrScannerIcon);
        scan_->setExpand(true);
        layout->addWidget(scan_);
    }

    AppField::Options options;
    options.maxLines = 6;
    // refresh uses error_ and connect_, which are made further down, so the field's text must not
    // change before both exist.
    options.onChanged = [this](const QString &) { refresh(); };
    field_ = new AppField(strings.fieldLabel, options);
    field_->setObjectName(QStringLiteral("till-enrol-code"));
    layout->addWidget(field_);

    error_ = new StyledText(QString(), [](const AppTheme &theme) {
        return theme.textTheme.bodyMedium.withColor(theme.scheme.error);
    });
    error_->setObjectName(QStringLiteral("till-enrol-error"));
    layout->addWidget(error_);

    connect_ = new AppButton(strings.connect, {}, AppButtonVariant::primary, AppButtonSize::large);
    connect_->setObjectName(QStringLiteral("till-enrol-connect"));
    connect_->setExpand(true);
    layout->addWidget(connect_);

    refresh();
}

void TillEnrolPage::refresh()
{
    error_->setText(errorText_);
    error_->setVisible(!errorText_.isEmpty());
    connect_->setLoading(busy_);
    // The trim only decides whether there is a code: spaces alone leave the button without an
    // action, but the text is passed on untrimmed.
    if (!busy_ && !field_->text().trimmed().isEmpty())
        connect_->setOnPressed([this] { detach(connectWith(field_->text()), "till enrolment"); });
    else
        connect_->setOnPressed({});
    if (scan_) {
        if (busy_)
            scan_->setOnPressed({});
        else
            scan_->setOnPressed([this] { detach(scan(), "till enrolment scan"); });
    }
}

QString TillEnrolPage::errorTextOf(std::exception_ptr failure)
{
    const auto &strings = tillStrings().current().enrol;
    // The first matching handler wins, so the particular kinds must stay above KuvraError and
    // std::exception, or their own texts would not show. The failure must not be null, as
    // rethrowing needs an exception.
    try {
        std::rethrow_exception(failure);
    } catch (const NotATillCode &) {
        return strings.notATill;
    } catch (const FormatError &) {
        return strings.notACode;
    } catch (const EnrolmentRejected &) {
        return strings.refused;
    } catch (const SocketError &) {
        return strings.unreachable;
    } catch (const KuvraError &error) {
        return QString::fromStdString(error.message());
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("?");
    }
}

QCoro::Task<void> TillEnrolPage::connectWith(QString code)
{
    // A second press or a scanned code that comes while an enrolment runs is dropped here.
    if (busy_)
        co_return;
    QPointer<TillEnrolPage> self(this);
    busy_ = true;
    errorText_.clear();
    refresh();
    // The action may replace this screen: keep what runs after it out of this.
    const EnrolAction enrol = enrol_;
    const std::function<void()> afterEnrol = afterEnrol_;
    // The failure is kept and handled after the try block, so that afterEnrol runs outside it and
    // its own exceptions are not shown as enrolment failures.
    std::exception_ptr failure;
    try {
        co_await enrol(code);
    } catch (...) {
        failure = std::current_exception();
    }
    // This comes before the check of self, because it must run even when the enrolment has already
    // taken this screen away; it uses only the local copies.
    if (!failure && afterEnrol)
        afterEnrol();
    if (!self)
        co_return;
    if (failure)
        self->errorText_ = errorTextOf(failure);
    // Cleared after success too, so a screen that is still there can be used again.
    self->busy_ = false;
    self->refresh();
}

QCoro::Task<void> TillEnrolPage::scan()
{
    if (busy_ || !scanner_)
        co_return;
    QPointer<TillEnrolPage> self(this);
    const Scanner scanner = scanner_;
    // busy_ is not set while the scanner is open, so a pasted code can still be sent meanwhile.
    const std::optional<QString> text = co_await scanner(this);
    // A scan that ends without a code changes nothing. The screen may have gone during the wait,
    // so self is checked before it is used.
    if (text && self)
        co_await self->connectWith(*text);
}

} // namespace kuvra
