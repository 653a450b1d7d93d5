/*
 * Builds the dialog that hands over an enrolment code and fetches a short code when asked. The
 * constructor lays everything out once; EnrolSteps then only moves its two steps between one row
 * and one column as its width changes. The short code part follows short_, noShortCodes_ and
 * busy_: askShort changes them and showShortCodePart turns them into what is visible. Dialogs from
 * openEnrolPhoneDialog are deleted on close, perhaps while a request still runs, so askShort
 * checks a QPointer after its wait before touching the dialog.
 */
#include "enrol_phone_dialog.h"

#include "people_frame.h"
#include "people_strings.h"

#include "core/i18n/language.h"
#include "core/providers/provider_scope.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/qr_view.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_snack_bar.h"
#include "ui/ports/clipboard.h"

#include "sync/detach.h"
#include "sync/join_link.h"
#include "sync/json_read.h"
#include "theme/material/app_theme.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kuvra::people {
namespace {

using Json = nlohmann::json;

constexpr int dialogWidth = 560;
constexpr int qrSide = 200;
constexpr int gap = 24;

StyledText *smallCentred(const QString &text, const char *name)
{
    auto *label = new StyledText(text, [](const AppTheme &theme) { return theme.textTheme.bodySmall; });
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// A step: its heading, a QR code of link and what goes under it.
QWidget *step(const QString &title, const char *name, const QString &link, const char *qrName, QWidget *under)
{
    // Made without a parent: the grid of EnrolSteps makes the box its child and so takes
    // ownership.
    auto *box = new QWidget;
    box->setObjectName(QString::fromLatin1(name));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *heading = new StyledText(title, [](const AppTheme &theme) { return theme.textTheme.titleMedium; });
    heading->setObjectName(QStringLiteral("stepTitle"));
    layout->addWidget(heading);
    auto *qr = new QrView(link, qrSide);
    qr->setObjectName(QString::fromLatin1(qrName));
    layout->addWidget(qr, 0, Qt::AlignHCenter);
    if (under)
        layout->addWidget(under);
    // Takes up spare height, so that the heading and the QR code stay together at the top.
    layout->addStretch(1);
    return box;
}

} // namespace

EnrolSteps::EnrolSteps(QWidget *install, QWidget *enrol, QWidget *parent)
    : QWidget(parent), install_(install), enrol_(enrol), grid_(new QGridLayout(this))
{
    setObjectName(QStringLiteral("enrolSteps"));
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(gap);
    // Set to the opposite of the first arrangement on purpose: arrange returns early when nothing
    // changes, and without this the two steps would not be put into the grid here.
    sideBySide_ = true;
    arrange(false);
}

void EnrolSteps::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The width is this widget's own, not the window's: 480 gives two columns, 479 gives one.
    arrange(width() >= sideBySideFrom);
}

void EnrolSteps::arrange(bool sideBySide)
{
    // Resize events come in quick succession; the grid is only rebuilt when the limit is crossed.
    if (sideBySide == sideBySide_)
        return;
    sideBySide_ = sideBySide;
    // This drops the grid's items only. The widgets stay children of this one, so they can be
    // placed again in other cells.
    grid_->removeWidget(install_);
    grid_->removeWidget(enrol_);
    if (sideBySide) {
        grid_->addWidget(install_, 0, 0, Qt::AlignTop);
        grid_->addWidget(enrol_, 0, 1, Qt::AlignTop);
        grid_->setColumnStretch(0, 1);
        grid_->setColumnStretch(1, 1);
    } else {
        grid_->addWidget(install_, 0, 0, Qt::AlignHCenter);
        grid_->addWidget(enrol_, 1, 0, Qt::AlignHCenter);
        grid_->setColumnStretch(0, 1);
        // Stretch belongs to the column and outlasts its widgets: left at 1, the empty second
        // column would still take half of the width.
        grid_->setColumnStretch(1, 0);
    }
}

QString appPageLink() { return QStringLiteral("https://") + joinLinkHost + QStringLiteral("/app"); }

// Converts to this computer's time zone first. Five past two in the afternoon gives "14.05" in
// Indonesian, otherwise "2:05 PM" or "14:05".
QString timeOfDay(const QDateTime &moment)
{
    const QTime time = moment.toLocalTime().time();
    if (appLanguage() == Language::indonesian)
        return QLocale(QLocale::Indonesian, QLocale::Indonesia).toString(time, QStringLiteral("HH.mm"));
    // The patterns are fixed here; whether the clock has 12 or 24 hours is the locale's choice.
    const QString format = QLocale().timeFormat(QLocale::ShortFormat);
    // A 12-hour pattern carries an AM/PM marker written with an "a" in either case, as in "h:mm
    // AP"; "HH:mm" has none.
    const bool twelve = format.contains(QLatin1Char('a'), Qt::CaseInsensitive);
    // A fixed English locale keeps the digits and the AM/PM words English whatever the system's
    // locale is.
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(time, twelve ? QStringLiteral("h:mm AP") : QStringLiteral("HH:mm"));
}

EnrolPhoneDialog::EnrolPhoneDialog(QString name, QString code, ShortCodeRequest askShortCode, QWidget *parent)
    : QDialog(parent), name_(std::move(name)), code_(std::move(code)), askShortCode_(std::move(askShortCode))
{
    const auto &strings = peopleStrings().current().enrol;
    setObjectName(QStringLiteral("enrolPhoneDialog"));
    setWindowTitle(strings.title.arg(name_));
    // Turns null when the dialog is destroyed; the button callbacks hold this instead of a bare
    // pointer and then do nothing.
    QPointer<EnrolPhoneDialog> self(this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 16);
    outer->setSpacing(16);
    auto *title = new StyledText(windowTitle(), [](const AppTheme &theme) { return theme.textTheme.titleLarge; });
    title->setObjectName(QStringLiteral("enrolTitle"));
    outer->addWidget(title);

    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // With no sideways scrolling the content has to fit the width, which is why EnrolSteps stacks
    // its steps when there is little room.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *intro = new StyledText(strings.intro.arg(name_), [](const AppTheme &theme) { return theme.textTheme.bodyMedium; });
    intro->setObjectName(QStringLiteral("enrolIntro"));
    column->addWidget(intro);
    // The second QR code holds the bare code, not the join link; the link is only offered through
    // the copy button.
    column->addWidget(new EnrolSteps(
        step(strings.installStep, "installStep", appPageLink(), "appPageQr", smallCentred(strings.installHint, "installHint")),
        step(strings.enrolStep, "enrolStep", code_, "codeQr", nullptr)));
    auto *shortBox = new QWidget;
    shortBox->setObjectName(QStringLiteral("shortCodePart"));
    // Left empty here: showShortCodePart fills this layout on its first call, so it must exist
    // before that call.
    shortPart_ = new QVBoxLayout(shortBox);
    shortPart_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(shortBox);
    column->addStretch(1);
    area->setWidget(content);
    outer->addWidget(area, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *copyCode = new AppButton(strings.copyCode, [self] {
        if (self)
            self->copy(self->code_);
    }, AppButtonVariant::ghost);
    copyCode->setObjectName(QStringLiteral("copyCode"));
    auto *copyLink = new AppButton(strings.copyLink, [self] {
        // Fully encoded, so that characters with a meaning of their own in a URL are
        // percent-encoded in the copied text.
        if (self)
            self->copy(joinLink(self->code_).toString(QUrl::FullyEncoded));
    }, AppButtonVariant::ghost);
    copyLink->setObjectName(QStringLiteral("copyLink"));
    auto *done = new AppButton(strings.done, [self] {
        if (self)
            self->accept();
    });
    done->setObjectName(QStringLiteral("doneButton"));
    actions->addWidget(copyCode);
    actions->addWidget(copyLink);
    actions->addWidget(done);
    outer->addLayout(actions);

    // First call, with no code asked for yet: it creates the widgets and leaves just the button
    // showing.
    showShortCodePart();
    // No larger than the window it opens over: the steps scroll, the buttons stay in sight.
    int width = dialogWidth + 48;
    int height = 720;
    if (parent) {
        width = std::min(width, parent->window()->width());
        height = std::min(height, parent->window()->height());
    }
    resize(width, height);
}

void EnrolPhoneDialog::copy(const QString &text)
{
    ProviderScope::of(this).read(clipboardProvider)->setText(text);
}

// Brings the short code part in line with the state. It can be called at any time after shortPart_
// is set and as often as needed: the widgets are made once, their texts, visibility and press
// handler are set again on each call.
void EnrolPhoneDialog::showShortCodePart()
{
    const auto &strings = peopleStrings().current().enrol;
    // The button is the last widget made, so its pointer tells whether the whole part has been
    // built.
    if (!askButton_) {
        shortCodeLabel_ = new QLabel;
        shortCodeLabel_->setObjectName(QStringLiteral("shortCode"));
        // The code comes from an answer of the Head: as plain text it is shown character by
        // character, with nothing read as markup.
        shortCodeLabel_->setTextFormat(Qt::PlainText);
        shortCodeLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(24);
        mono.setLetterSpacing(QFont::AbsoluteSpacing, 4);
        shortCodeLabel_->setFont(mono);
        shortCodeLabel_->setAlignment(Qt::AlignHCenter);
        shortPart_->addWidget(shortCodeLabel_);
        shortCodeText_ = smallCentred(QString(), "shortCodeText");
        shortPart_->addWidget(shortCodeText_);
        noShortCodesText_
            = new StyledText(strings.noShortCodes, [](const AppTheme &theme) { return theme.textTheme.bodySmall; });
        noShortCodesText_->setObjectName(QStringLiteral("noShortCodes"));
        shortPart_->addWidget(noShortCodesText_);
        askButton_ = new AppButton(strings.shortCode, {}, AppButtonVariant::ghost);
        askButton_->setObjectName(QStringLiteral("shortCodeButton"));
        askButton_->setIcon(icons::dialpad);
        shortPart_->addWidget(askButton_, 0, Qt::AlignHCenter);
    }
    if (short_) {
        shortCodeLabel_->setText(short_->code);
        shortCodeText_->setText(strings.shortCodeText.arg(name_, timeOfDay(short_->until)));
    }
    // Exactly one of three views shows: the code with its text, the note that there are none, or
    // the button. A code that was received wins over the note.
    shortCodeLabel_->setVisible(short_.has_value());
    shortCodeText_->setVisible(short_.has_value());
    noShortCodesText_->setVisible(!short_ && noShortCodes_);
    askButton_->setVisible(!short_ && !noShortCodes_);
    QPointer<EnrolPhoneDialog> self(this);
    // While a request runs the button gets an empty handler; the call at the end of askShort puts
    // the real one back.
    askButton_->setOnPressed(busy_ ? std::function<void()>() : [self] {
        if (self)
            detach(self->askShort(), "Asking for a short code");
    });
}

// Runs until the first wait on the caller's stack, then resumes when the answer arrives. Failures
// are caught and shown here, not passed on to the caller.
QCoro::Task<void> EnrolPhoneDialog::askShort()
{
    // One request at a time, and none once there is a code or the Head has said it has none. The
    // flags are tested here too because askShort is public and can be called without the button.
    if (busy_ || short_ || noShortCodes_)
        co_return;
    QPointer<EnrolPhoneDialog> self(this);
    busy_ = true;
    showShortCodePart();
    // Copied into the coroutine's frame: if the dialog is deleted during the wait, its member goes
    // with it, while the function and what it captured must last until the request ends.
    const ShortCodeRequest request = askShortCode_;
    try {
        // Called inside the try, so that a failure to start the request is handled like a failed
        // answer.
        auto asking = request();
        const Json answer = co_await asking;
        json::requireObject(answer, "The short code");
        const QString code = QString::fromStdString(json::requireString(answer, "code"));
        const QDateTime until
            = QDateTime::fromString(QString::fromStdString(json::requireString(answer, "until")), Qt::ISODateWithMs);
        // An unreadable time leaves an invalid QDateTime and throws nothing by itself. Throwing
        // here keeps short_ empty, so no code appears without its end, and the button returns.
        if (!until.isValid())
            throw TypeError("The short code's \"until\" is not a date and time");
        if (self)
            self->short_ = ShortCode{code, until};
    } catch (const CallFailed &refusal) {
        // Only this refusal is remembered: the note replaces the button for the rest of this
        // dialog's life. After any other failure the button comes back and the user can try again.
        if (self && refusal.code() == "unavailable")
            self->noShortCodes_ = true;
        else if (self && self->isVisible())
            showAppSnackBar(self, why(refusal));
    } catch (...) {
        // Once the dialog is closed or hidden there is no place for a message, so the failure is
        // dropped.
        if (self && self->isVisible())
            showAppSnackBar(self, whyNot(std::current_exception()));
    }
    // Reached after success and failure alike, as both handlers fall through to here; otherwise
    // busy_ would stay set and block further requests.
    if (self) {
        self->busy_ = false;
        self->showShortCodePart();
    }
}

EnrolPhoneDialog *openEnrolPhoneDialog(QWidget *context, QString name, QString code,
                                       EnrolPhoneDialog::ShortCodeRequest askShortCode)
{
    auto *dialog = new EnrolPhoneDialog(std::move(name), std::move(code), std::move(askShortCode), context);
    // The dialog frees itself when closed, so the returned pointer must not be used after that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // Returns at once instead of waiting for the dialog to close; modality holds back only the
    // window it belongs to.
    dialog->open();
    return dialog;
}

} // namespace kuvra::people
