/*
 * Shows the branch's people as tappable rows and runs the punch dialog for the one tapped. The
 * first show event builds the roster from the kiosk in the provider scope, and rebuild swaps that
 * content for a fresh reading. A tap starts a detached coroutine that waits for the dialog; after
 * an accepted punch it rebuilds the page, so the row shows the new state, and then shows the
 * greeting. The page or the dialog can be destroyed during that wait, so both are watched through
 * QPointer.
 */
#include "kiosk_page.h"

#include "attendance/kiosk/local_kiosk.h"
#include "attendance/kiosk/punch_dialog.h"
#include "attendance_strings.h"

#include "core/dialogs/await_dialog.h"
#include "core/providers/provider_scope.h"
#include "sync/detach.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"
#include "ui/atoms/tap_target.h"
#include "ui/molecules/app_snack_bar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr int kPagePadding = 24;
constexpr int kTitleGap = 16;
constexpr int kEmptyPadding = 24;
constexpr int kRowPaddingV = 10;
constexpr int kRowPaddingH = 16;
constexpr int kAvatarSize = 40;
constexpr int kAvatarGap = 16;

const auto &texts() { return attendanceStrings().current(); }

// The first character of the name, never split in the middle, or "?" for an empty name.
QString firstCharacterOf(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    // A boundary can lie several code units in: for "e" followed by a combining accent it is 2, so
    // the accent stays with its letter. The finder returns -1 when it has no boundary, and then
    // one code unit is taken.
    const qsizetype end = graphemes.toNextBoundary();
    return name.left(end > 0 ? end : 1);
}

// A round avatar with one character on the primary container colour.
class InitialAvatar final : public QWidget {
public:
    InitialAvatar(const QString &name, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("avatar"));
        setFixedSize(kAvatarSize, kAvatarSize);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *initial = new StyledText(firstCharacterOf(name), [](const AppTheme &theme) {
            return theme.textTheme.titleMedium.withColor(theme.scheme.onPrimaryContainer);
        }, this);
        initial->setObjectName(QStringLiteral("initial"));
        initial->setSingleLine(true);
        initial->setAlignment(Qt::AlignCenter);
        layout->addWidget(initial, 0, Qt::AlignCenter);
    }

protected:
    // Paints the disc on the widget itself; the initial is a child widget and so appears on top of
    // it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(controlTheme(this).scheme.primaryContainer);
        painter.drawEllipse(QRectF(rect()));
    }
};

// One person of the roster: avatar, name and today's state; a tap opens the punch dialog.
class KioskRow final : public TapTarget {
public:
    KioskRow(const KioskPerson &person, const QString &status, std::function<void()> onTap, QWidget *parent)
        : TapTarget(parent)
    {
        setObjectName(QStringLiteral("person-") + person.personId);
        setAccessibleName(person.name);
        setCursor(Qt::PointingHandCursor);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(kRowPaddingH, kRowPaddingV, kRowPaddingH, kRowPaddingV);
        layout->setSpacing(kAvatarGap);
        layout->addWidget(new InitialAvatar(person.name, this));
        auto *lines = new QVBoxLayout;
        lines->setSpacing(2);
        auto *name = new StyledText(person.name, [](const AppTheme &theme) { return theme.textTheme.bodyLarge; }, this);
        name->setObjectName(QStringLiteral("name"));
        name->setSingleLine(true);
        lines->addWidget(name);
        // Without a status no second line is added, so the row holds just the name instead of an
        // empty line below it.
        if (!status.isEmpty()) {
            auto *subtitle = new StyledText(status, [](const AppTheme &theme) {
                return theme.textTheme.bodyMedium.withColor(theme.scheme.onSurfaceVariant);
            }, this);
            subtitle->setObjectName(QStringLiteral("status"));
            subtitle->setSingleLine(true);
            lines->addWidget(subtitle);
        }
        layout->addLayout(lines, 1);
        setOnTap(std::move(onTap));
    }

    // Takes the size from the row's layout, so the avatar's 40 pixels plus 10 above and 10 below
    // give a height of at least 60, and more when the text needs it.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!highlighted())
            return;
        QPainter painter(this);
        painter.fillRect(rect(), overlayOf(controlTheme(this).scheme.onSurface));
    }
};

// Turns the last punch of the day into the row's second line. No punch today, or a kind other than
// "in" and "out", gives an empty string, which KioskRow takes as no status line.
QString statusOf(const std::optional<QString> &lastToday)
{
    if (lastToday == QStringLiteral("in"))
        return texts().kiosk.atWork;
    if (lastToday == QStringLiteral("out"))
        return texts().kiosk.clockedOut;
    return QString();
}

} // namespace

KioskPage::KioskPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("kioskPage"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(kPagePadding, kPagePadding, kPagePadding, 0);
    layout_->setSpacing(0);
    auto *title = new StyledText(texts().kiosk.title, [](const AppTheme &theme) { return theme.textTheme.titleLarge; }, this);
    title->setObjectName(QStringLiteral("title"));
    layout_->addWidget(title);
    layout_->addSpacing(kTitleGap);
}

void KioskPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first build waits for the show event because buildRoster needs the provider scope, which
    // need not be in place while the constructor runs. Later shows keep the content that is there.
    if (!content_)
        rebuild();
}

void KioskPage::rebuild()
{
    // Built before the old content is touched: if reading the kiosk throws, the page still shows
    // what it had.
    QWidget *next = buildRoster();
    if (content_) {
        // replaceWidget puts the new widget in the old one's place and hands back the old layout
        // item, which the caller must delete. The old widget itself remains a child of the page,
        // so it is hidden at once and deleted later, when no handler of its rows can still be
        // running.
        delete layout_->replaceWidget(content_, next);
        content_->hide();
        content_->deleteLater();
    } else {
        layout_->addWidget(next, 1);
    }
    content_ = next;
}

QWidget *KioskPage::buildRoster()
{
    LocalKiosk &kiosk = ProviderScope::of(this).get(kioskProvider);
    const std::vector<KioskPerson> people = kiosk.roster();
    if (people.empty()) {
        auto *empty = new QWidget(this);
        auto *layout = new QVBoxLayout(empty);
        layout->setContentsMargins(kEmptyPadding, kEmptyPadding, kEmptyPadding, kEmptyPadding);
        auto *text = new StyledText(texts().kiosk.empty, [](const AppTheme &theme) {
            return theme.textTheme.bodyMedium.withColor(theme.scheme.onSurfaceVariant);
        }, empty);
        text->setObjectName(QStringLiteral("empty"));
        text->setAlignment(Qt::AlignHCenter);
        layout->addStretch();
        layout->addWidget(text);
        layout->addStretch();
        return empty;
    }

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("roster"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the width of the scroll area, so rows fill the page and their tap area
    // reaches its edge.
    scroll->setWidgetResizable(true);
    auto *list = new QWidget(scroll);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const KioskPerson &person : people) {
        // The person is captured by value because the roster vector ends with this function, while
        // the row can be tapped long afterwards. The status is read now and stays as it is until
        // the next rebuild.
        rows->addWidget(new KioskRow(person, statusOf(kiosk.lastToday(person.personId)), [this, person] {
            detach(openPunchDialog(person), "kiosk punch dialog");
        }, list));
    }
    // Takes up the spare height, so a short roster stays at the top instead of spreading over the
    // page.
    rows->addStretch();
    scroll->setWidget(list);
    return scroll;
}

// The person is taken by value, so the coroutine's frame holds its own copy even if a rebuild
// deletes the tapped row during the wait.
QCoro::Task<void> KioskPage::openPunchDialog(KioskPerson person)
{
    const QPointer<KioskPage> self(this);
    ProviderContainer &scope = ProviderScope::of(this);
    auto *dialog = new PunchDialog(scope.read(kioskProvider), person, *scope.read(kioskSignInGateProvider), this);
    // The dialog is a child of the page and goes with it, so after the wait neither pointer may be
    // used before both are checked.
    const QPointer<PunchDialog> shown(dialog);
    QCoro::Task<int> showing = awaitDialog(dialog);
    const int result = co_await std::move(showing);
    if (!self || !shown)
        co_return;
    const QString greeting = shown->greeting();
    shown->deleteLater();
    // A cancelled dialog or an empty greeting ends here, and the roster is not read again.
    if (result != QDialog::Accepted || greeting.isEmpty())
        co_return;
    rebuild();
    showAppSnackBar(this, greeting);
}

} // namespace kuvra
