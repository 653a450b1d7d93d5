/*
 * Lets a device join by an enrolment code that is typed, scanned or delivered by a link, or by a
 * short code when a relay is configured. The widgets are built on the first show; after that
 * refresh() derives texts, visibility and button actions from busy_, errorText_, shortOpen_ and
 * the fields. Joining goes through attempt(), which lets one attempt run at a time and turns a
 * failure into the text under the code field. The work it runs holds shared pointers to the
 * configuration and controller instead of the page, because the page may be gone before the work
 * ends.
 */
#include "kuvra_people/ui/welcome_page.h"

#include "kuvra_people/kuvra_config.h"
#include "kuvra_people/kuvra_controller.h"
#include "kuvra_people/ui/owner_keys_page.h"
#include "kuvra_people/ui/page_column.h"
#include "kuvra_strings.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"

#include "core/providers/provider_scope.h"
#include "core/routing/page_stack.h"
#include "sync/detach.h"
#include "sync/enrolment_qr.h"
#include "sync/errors.h"
#include "sync/join_code.h"
#include "sync/relay_unavailable.h"
#include "sync/socket_channel.h"

#include "theme/material/app_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kuvra {
namespace {

constexpr char16_t kQrScannerIcon = 0xf206;
// A short code of the form the Head shows: four symbols of the code's alphabet, a dash, four more.
const QString kShortCodeExample = QStringLiteral("7K3M-P9QX");

// The text form of a failure: "Name: message" for the system's own failures.
QString textFormOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// The code field grows from three lines to six with what it holds.
void fitLines(QPlainTextEdit *edit, double lineHeight)
{
    // A plain text edit's document layout gives its height in lines, not pixels. With a line
    // height of 20, one line is raised to 3 and gives 3 * 20 + 28 = 88 pixels; nine lines are cut
    // to 6 and give 148.
    const double lines = edit->document()->documentLayout()->documentSize().height();
    const int shown = std::clamp(static_cast<int>(std::ceil(lines)), 3, 6);
    edit->setFixedHeight(static_cast<int>(std::ceil(shown * lineHeight + 2 * 14)));
}

} // namespace

// Kept in the provider container and not in the page, so a welcome page built later in the same
// container does not fill in the start code again.
const Provider<JoinedOnce> joinedAtStartProvider("joinedAtStartProvider", [](ProviderContainer &) {
    return std::make_shared<JoinedOnce>();
});

WelcomePage::WelcomePage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("welcome-page"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

WelcomePage::~WelcomePage()
{
    // Ends the subscription to later join codes; its loop stops without touching this page.
    if (codes_)
        codes_->stop();
}

void WelcomePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times, but the content is built once. It waits for the first show
    // because setUp() looks up its providers from this widget's place in the tree.
    if (!setUp_)
        setUp();
}

void WelcomePage::setUp()
{
    // Set before the content is built: refresh() and fill() do nothing without it, and a show
    // event arriving meanwhile must not build a second stack.
    setUp_ = true;
    ProviderContainer &providers = ProviderScope::of(this);
    const std::shared_ptr<KuvraConfig> config = providers.read(kuvraConfigProvider);

    stack_ = new PageStack(buildContent(), this);
    stack_->setObjectName(QStringLiteral("welcome-pages"));
    layout()->addWidget(stack_);
    // Made while the page is being shown, so it is shown by hand.
    stack_->show();

    const std::shared_ptr<JoinedOnce> joined = providers.read(joinedAtStartProvider);
    if (config->joinCode && !joined->done) {
        // Marked as used before the field is filled; the code is only put in the field, and the
        // user still has to press connect.
        joined->done = true;
        code_->setText(*config->joinCode);
    }
    if (config->joinCodes) {
        // Shared between the page, which stops it in its destructor, and the coroutine, which may
        // still be waiting on it at that moment.
        codes_ = std::make_shared<Broadcast<QString>::Listener>(config->joinCodes->listen());
        detach(follow(QPointer<WelcomePage>(this), codes_), "Following join links");
    }
    // The buttons were made without actions; this gives them their first ones.
    refresh();
}

// Builds the first page of the stack. scan_ stays unset without a scanner, and the short code
// widgets without a relay, so code that uses them has to check first. The actions are left to
// refresh().
QWidget *WelcomePage::buildContent()
{
    const auto &strings = kuvraStrings().current().welcome;
    const std::shared_ptr<KuvraConfig> config = ProviderScope::of(this).read(kuvraConfigProvider);

    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 8, 20, 24);
    layout->setSpacing(16);
    const auto body = [](const AppTheme &theme) { return theme.textTheme.bodyLarge; };

    auto *intro = new StyledText(strings.intro, body);
    intro->setObjectName(QStringLiteral("welcome-intro"));
    layout->addWidget(intro);
    auto *getCode = new StyledText(strings.getCode, body);
    getCode->setObjectName(QStringLiteral("welcome-get-code"));
    layout->addWidget(getCode);

    if (config->scanCode) {
        scan_ = new AppButton(strings.scan, {}, AppButtonVariant::primary, AppButtonSize::large);
        scan_->setObjectName(QStringLiteral("welcome-scan"));
        scan_->setIcon(kQrScannerIcon);
        scan_->setExpand(true);
        layout->addWidget(scan_);
    }

    AppField::Options codeOptions;
    codeOptions.maxLines = 6;
    codeOptions.keyboardType = Qt::ImhMultiLine;
    codeOptions.onChanged = [this](const QString &) { refresh(); };
    code_ = new AppField(strings.codeLabel, codeOptions);
    code_->setObjectName(QStringLiteral("welcome-code"));
    const double lineHeight = controlTheme(this).textTheme.bodyMedium.lineHeight;
    QPlainTextEdit *edit = code_->textEdit();
    // Its height follows the text alone: the column's spare room stays below the page's controls.
    edit->setSizePolicy(edit->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    connect(edit, &QPlainTextEdit::textChanged, code_, [edit, lineHeight] { fitLines(edit, lineHeight); });
    // An empty field sends no textChanged, so the starting height of three lines is set by hand.
    fitLines(edit, lineHeight);
    layout->addWidget(code_);

    error_ = new StyledText(QString(), [](const AppTheme &theme) {
        return theme.textTheme.bodyMedium.withColor(theme.scheme.error);
    });
    error_->setObjectName(QStringLiteral("welcome-error"));
    layout->addWidget(error_);

    connect_ = new AppButton(strings.connect, {}, AppButtonVariant::primary, AppButtonSize::large);
    connect_->setObjectName(QStringLiteral("welcome-connect"));
    connect_->setExpand(true);
    layout->addWidget(connect_);

    if (config->relay) {
        openShort_ = new AppButton(strings.haveShortCode, {}, AppButtonVariant::secondary, AppButtonSize::large);
        openShort_->setObjectName(QStringLiteral("welcome-have-short-code"));
        openShort_->setExpand(true);
        layout->addWidget(openShort_);

        shortSection_ = new QWidget;
        shortSection_->setObjectName(QStringLiteral("welcome-short-section"));
        auto *section = new QVBoxLayout(shortSection_);
        section->setContentsMargins(0, 0, 0, 0);
        section->setSpacing(16);
        auto *explained = new StyledText(strings.shortCodeExplained, body);
        explained->setObjectName(QStringLiteral("welcome-short-explained"));
        section->addWidget(explained);
        AppField::Options shortOptions;
        shortOptions.hint = kShortCodeExample;
        shortOptions.keyboardType = Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData;
        shortOptions.onChanged = [this](const QString &) { refresh(); };
        shortOptions.onSubmitted = [this](const QString &text) {
            // Submitting from the keyboard does not pass through the join button, whose action
            // refresh() takes away while busy, so the check is repeated here.
            if (!busy_)
                detach(joinShort(text), "Joining with a short code");
        };
        shortCode_ = new AppField(strings.shortCodeLabel, shortOptions);
        shortCode_->setObjectName(QStringLiteral("welcome-short-code"));
        // Capital letters as they are typed (or set through the accessibility interface), the
        // cursor kept where it was.
        QLineEdit *line = shortCode_->lineEdit();
        // setText() sends textChanged again from inside this handler; the second pass finds the
        // text already in capitals and returns, which ends the recursion. "7k" becomes "7K" in one
        // extra pass. setText() also moves the cursor to the end, so its position is read before
        // and restored after.
        connect(line, &QLineEdit::textChanged, line, [line](const QString &text) {
            const QString upper = text.toUpper();
            if (upper == text)
                return;
            const int at = line->cursorPosition();
            line->setText(upper);
            line->setCursorPosition(at);
        });
        section->addWidget(shortCode_);
        join_ = new AppButton(strings.join, {}, AppButtonVariant::primary, AppButtonSize::large);
        join_->setObjectName(QStringLiteral("welcome-join"));
        join_->setExpand(true);
        section->addWidget(join_);
        shortSection_->setVisible(false);
        layout->addWidget(shortSection_);
    }

    ownerKeys_ = new AppButton(strings.ownerKeys, {}, AppButtonVariant::ghost, AppButtonSize::medium);
    ownerKeys_->setObjectName(QStringLiteral("welcome-owner-keys"));
    layout->addWidget(ownerKeys_, 0, Qt::AlignHCenter);
    layout->addStretch();

    return pageWithTitle(QStringLiteral("welcome"), strings.title, column);
}

// Brings the widgets in line with the page's state. It has to be called after a change to busy_,
// errorText_ or shortOpen_, since nothing else carries those to the screen. Before setUp() the
// widgets do not exist, hence the early return.
void WelcomePage::refresh()
{
    if (!setUp_)
        return;
    error_->setText(errorText_);
    error_->setVisible(!errorText_.isEmpty());
    // Accepts a button that was never built, and gives an existing one an empty action while an
    // attempt runs.
    const auto idle = [this](AppButton *button, std::function<void()> action) {
        if (button)
            button->setOnPressed(busy_ ? std::function<void()>() : std::move(action));
    };
    idle(scan_, [this] { detach(scan(), "Scanning an enrolment code"); });
    connect_->setLoading(busy_);
    // A field holding only spaces counts as empty. The text is read when the button is pressed,
    // not when the action is set.
    if (!busy_ && !code_->text().trimmed().isEmpty())
        connect_->setOnPressed([this] { detach(enrolWith(code_->text()), "Enrolling"); });
    else
        connect_->setOnPressed({});
    // openShort_, shortSection_, shortCode_ and join_ are created together, so testing one is
    // enough for all four.
    if (openShort_) {
        openShort_->setVisible(!shortOpen_);
        shortSection_->setVisible(shortOpen_);
        idle(openShort_, [this] { openShortCode(); });
        if (!busy_ && !shortCode_->text().trimmed().isEmpty())
            join_->setOnPressed([this] { detach(joinShort(shortCode_->text()), "Joining with a short code"); });
        else
            join_->setOnPressed({});
    }
    idle(ownerKeys_, [this] { openOwnerKeys(); });
}

void WelcomePage::openShortCode()
{
    shortOpen_ = true;
    // Makes the section visible first, so the field is on screen when it takes the focus.
    refresh();
    shortCode_->setFocus();
}

void WelcomePage::openOwnerKeys()
{
    stack_->push(new OwnerKeysPage);
}

void WelcomePage::fill(const QString &code)
{
    // A code arriving during an attempt is dropped, so the field keeps the code that is being
    // tried and that an error would refer to.
    if (busy_ || !setUp_)
        return;
    code_->setText(code);
    refresh();
}

// Fills in join codes as they arrive, until the listener ends or the page is gone. Page and
// listener come in as parameters so that the coroutine's own frame holds them; it must not rely on
// members of a page that may be deleted while it waits.
QCoro::Task<void> WelcomePage::follow(QPointer<WelcomePage> page, std::shared_ptr<Broadcast<QString>::Listener> codes)
{
    while (true) {
        auto next = codes->next();
        const std::optional<QString> code = co_await next;
        if (!code || !page)
            co_return;
        page->fill(*code);
    }
}

// Runs one joining attempt: clears the old error, blocks the controls, awaits the work and shows
// what errorOf makes of a failure. A second call while one is running returns without doing
// anything. Both functions are taken by value, so they live in this coroutine's frame until it
// ends.
QCoro::Task<void> WelcomePage::attempt(std::function<QCoro::Task<void>()> work,
                                       std::function<QString(std::exception_ptr)> errorOf)
{
    if (busy_)
        co_return;
    QPointer<WelcomePage> self(this);
    // There is no wait between the test of busy_ and this line, so two calls on the page's thread
    // cannot both get through.
    busy_ = true;
    errorText_.clear();
    refresh();
    std::exception_ptr failure;
    try {
        // The callers' lambdas are coroutines that read their captures from the lambda object, so
        // work has to stay alive until working has finished. Calling it inside the try also
        // catches what it throws before its first wait.
        auto working = work();
        co_await working;
    } catch (...) {
        failure = std::current_exception();
    }
    // A success replaces this page; so may a failure that ends person mode.
    if (!self)
        co_return;
    if (failure)
        self->errorText_ = errorOf(failure);
    // Cleared before refresh(), which would otherwise leave the buttons without actions.
    self->busy_ = false;
    self->refresh();
}

// Tries a full enrolment code, typed or scanned. A staff device's code goes to becomeTill where
// the configuration has one; other text, including text that is no code at all, goes to the
// controller, whose exception then selects the message.
QCoro::Task<void> WelcomePage::enrolWith(QString text)
{
    if (!setUp_)
        co_return;
    ProviderContainer &providers = ProviderScope::of(this);
    const std::shared_ptr<KuvraConfig> config = providers.read(kuvraConfigProvider);
    const std::shared_ptr<KuvraController> controller = providers.read(kuvraControllerProvider);
    auto attempting = attempt(
        [config, controller, text]() -> QCoro::Task<void> {
            if (config->becomeTill && isTill(text)) {
                auto becoming = config->becomeTill(text.trimmed());
                co_await becoming;
            } else {
                auto enrolling = controller->enrol(text);
                co_await enrolling;
            }
        },
        [text](std::exception_ptr failure) { return enrolErrorOf(failure, text); });
    co_await attempting;
}

// Takes the same path as enrolWith(), but with the controller's short code call and its own set of
// error texts.
QCoro::Task<void> WelcomePage::joinShort(QString text)
{
    if (!setUp_)
        co_return;
    const std::shared_ptr<KuvraController> controller = ProviderScope::of(this).read(kuvraControllerProvider);
    auto attempting = attempt(
        [controller, text]() -> QCoro::Task<void> {
            auto joining = controller->joinWithShortCode(text);
            co_await joining;
        },
        &WelcomePage::joinErrorOf);
    co_await attempting;
}

QCoro::Task<void> WelcomePage::scan()
{
    if (busy_ || !setUp_)
        co_return;
    const std::shared_ptr<KuvraConfig> config = ProviderScope::of(this).read(kuvraConfigProvider);
    if (!config->scanCode)
        co_return;
    QPointer<WelcomePage> self(this);
    auto scanning = config->scanCode(this);
    // busy_ is not set while the scanner is open, so another attempt may have started by the time
    // it answers; attempt() then ignores the scanned code. No text means there is nothing to enrol
    // with, and the page stays as it was.
    const std::optional<QString> text = co_await scanning;
    if (!text || !self)
        co_return;
    auto enrolling = self->enrolWith(*text);
    co_await enrolling;
}

// Tells whether the text is an enrolment code for the staff role. Text that cannot be parsed gives
// false and no error, so this can be asked of whatever the user typed.
bool WelcomePage::isTill(const QString &text)
{
    try {
        return EnrolmentQr::parse(text.trimmed()).role() == DeviceRole::staff;
    } catch (const std::exception &) {
        return false;
    }
}

// Chooses the message by rethrowing the failure and matching its type. The first matching handler
// wins, so a type derived from another listed here has to stand before it.
QString WelcomePage::enrolErrorOf(std::exception_ptr failure, const QString &text)
{
    const auto &strings = kuvraStrings().current().welcome;
    try {
        std::rethrow_exception(failure);
    } catch (const FormatError &) {
        // A till's code can end here when the configuration has no becomeTill and the controller
        // rejects its format; the user then reads that it is a till's code, not that it is no
        // code.
        return isTill(text) ? strings.tillCode : strings.notACode;
    } catch (const EnrolmentRejected &) {
        return strings.refused;
    } catch (const SocketError &) {
        return strings.headUnreachable;
    } catch (...) {
        return textFormOf(std::current_exception());
    }
}

// Needs nothing from the page, which lets attempt() take it as a plain function.
QString WelcomePage::joinErrorOf(std::exception_ptr failure)
{
    const auto &strings = kuvraStrings().current().welcome;
    try {
        std::rethrow_exception(failure);
    } catch (const JoinCodeFormatException &error) {
        // An exception without a character is reported as a wrong length; otherwise the offending
        // character is put into the message.
        return error.character().isEmpty() ? strings.notEight.toString() : strings.badCharacter.arg(error.character());
    } catch (const JoinRefused &error) {
        // Depends on the exact text "Wrong code": a refusal worded in another way is shown as a
        // code that is gone.
        return error.message() == "Wrong code" ? strings.wrongCode : strings.codeGone;
    } catch (const RelayUnavailable &error) {
        // Busy is tested first, so it wins whatever reachedRelay() says. After that, a relay that
        // was reached means the code is gone, and one that was not means it is unreachable.
        if (error.busy())
            return strings.relayBusy;
        return error.reachedRelay() ? strings.codeGone : strings.relayUnreachable;
    } catch (const FormatError &) {
        return strings.notACode;
    } catch (const EnrolmentRejected &) {
        return strings.refused;
    } catch (const SocketError &) {
        return strings.headUnreachable;
    } catch (...) {
        return textFormOf(std::current_exception());
    }
}

} // namespace kuvra
