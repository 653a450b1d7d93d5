/*
 * Covers a child widget until the key plug-in says that the device can authenticate its user.
 * Construction, a return to the active state and the retry button all lead to check(), which
 * starts runCheck() without waiting for it. runCheck() asks the plug-in, records the answer in
 * canAuthenticate_ and, when it changed, has showState() choose the waiting page, the child or the
 * gate in one stacked layout.
 */
#include "require_screen_lock.h"

#include "sigilbox_strings.h"

#include "sync/detach.h"
#include "theme/material/app_theme.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr char16_t kLockIcon = 0xE897;
constexpr int kIconBox = 64;
constexpr double kIconPixels = 48;
constexpr int kMargin = 24;
constexpr int kIconGap = 16;
constexpr int kTitleGap = 8;
constexpr int kButtonGap = 24;
constexpr int kColumnWidth = 360;
constexpr int kProgressWidth = 160;

// Indonesian for "id" and for its legacy code "in" (QLocale reads "in_ID" as Indonesian),
// English for every other language.
Language languageOfLocale(const QLocale &locale)
{
    return locale.language() == QLocale::Indonesian ? Language::indonesian : Language::english;
}

class LockIcon final : public QWidget {
public:
    explicit LockIcon(QWidget *parent) : QWidget(parent) { setFixedSize(kIconBox, kIconBox); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        drawIcon(painter, QRectF(rect()), kLockIcon, controlTheme(this).scheme.primary, kIconPixels);
    }
};

QWidget *waitingPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("waiting"));
    auto *layout = new QVBoxLayout(page);
    auto *progress = new QProgressBar(page);
    progress->setObjectName(QStringLiteral("progress"));
    // A range from 0 to 0 makes QProgressBar show a busy animation, as there is no progress to
    // measure.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(kProgressWidth);
    layout->addWidget(progress, 0, Qt::AlignCenter);
    return page;
}

} // namespace

// A null child is replaced by an empty widget, so child_ can be added to the layout below. Adding
// it there also makes this widget its parent and owner.
RequireScreenLock::RequireScreenLock(QWidget *child, Sigilbox keys, QWidget *parent)
    : QWidget(parent), keys_(std::move(keys)), child_(child ? child : new QWidget)
{
    setObjectName(QStringLiteral("requireScreenLock"));
    setAutoFillBackground(true);
    pages_ = new QStackedLayout(this);
    waiting_ = waitingPage(this);
    pages_->addWidget(waiting_);
    pages_->addWidget(child_);
    pages_->setCurrentWidget(waiting_);

    // A screen lock set up (or removed) in the system settings is noticed on return. The
    // connection ends with this widget.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            check();
    });
    check();
}

void RequireScreenLock::check()
{
    detach(runCheck(), "screen-lock check");
}

QCoro::Task<void> RequireScreenLock::runCheck()
{
    // The widget may be destroyed while the plug-in is being asked. The guarded pointer tells this
    // afterwards, and the copy of keys_ keeps the call independent of the member.
    const QPointer<RequireScreenLock> self(this);
    const Sigilbox keys = keys_;
    bool available = false;
    try {
        auto asking = keys.support();
        const KeySupport support = co_await std::move(asking);
        available = support.available;
    } catch (...) {
        // A failing or missing plug-in keeps the gate: the app stays closed.
    }
    // self is tested first because canAuthenticate_ belongs to the widget. An empty optional
    // equals neither true nor false, so the first answer always gets through, even a no; later, a
    // repeated answer leaves the page alone.
    if (!self || canAuthenticate_ == available)
        co_return;
    canAuthenticate_ = available;
    showState();
}

void RequireScreenLock::showState()
{
    if (!canAuthenticate_)
        pages_->setCurrentWidget(waiting_);
    else if (*canAuthenticate_)
        pages_->setCurrentWidget(child_);
    else
        pages_->setCurrentWidget(gate());
}

// Builds the gate the first time it is needed and returns the same widget afterwards. The locale
// is read during that build, so a later change of language does not alter its texts.
QWidget *RequireScreenLock::gate()
{
    if (gate_)
        return gate_;
    const auto &texts = sigilboxStrings().in(languageOfLocale(QLocale())).screenLock;
    gate_ = new QWidget(this);
    gate_->setObjectName(QStringLiteral("gate"));
    auto *outer = new QVBoxLayout(gate_);
    outer->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    auto *column = new QWidget(gate_);
    column->setMaximumWidth(kColumnWidth);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *icon = new LockIcon(column);
    icon->setObjectName(QStringLiteral("lockIcon"));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(kIconGap);
    auto *title = new StyledText(texts.title, [](const AppTheme &theme) { return theme.textTheme.titleLarge; }, column);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    layout->addSpacing(kTitleGap);
    auto *explanation = new StyledText(texts.explanation, [](const AppTheme &theme) {
        return theme.textTheme.bodyMedium.withColor(theme.scheme.onSurfaceVariant);
    }, column);
    explanation->setObjectName(QStringLiteral("explanation"));
    explanation->setAlignment(Qt::AlignHCenter);
    layout->addWidget(explanation);
    layout->addSpacing(kButtonGap);
    // The lambda may hold this because the button is a descendant of this widget and is deleted
    // with it.
    auto *retry = new AppButton(texts.tryAgain, [this] { check(); }, AppButtonVariant::primary,
                                AppButtonSize::medium, column);
    retry->setObjectName(QStringLiteral("tryAgain"));
    layout->addWidget(retry, 0, Qt::AlignHCenter);

    outer->addWidget(column, 0, Qt::AlignCenter);
    // The gate must be in the stack before showState() makes it current, since QStackedLayout can
    // only switch to a widget it contains.
    pages_->addWidget(gate_);
    return gate_;
}

} // namespace kuvra
