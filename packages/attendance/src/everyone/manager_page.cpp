/*
 * Gives the manager pages their common frame: access to the attendance backend, a way to open one
 * page above another, and the column and rows they are laid out with. A page finds its backend
 * through its provider scope, so openAbove prepares a child scope with the opener's backend and
 * position source before it pushes the page. pageColumn supplies the column to whose end
 * placeWatched in the header adds the watched view.
 */
#include "manager_page.h"

#include "attendance/position/position_source.h"

#include "core/providers/provider_scope.h"
#include "core/routing/page_stack.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>

namespace kuvra::everyone {
namespace {

constexpr int kDividerHeight = 32;
constexpr int kBarPaddingH = 8;
constexpr int kBarPaddingV = 4;

class TallDivider final : public QWidget {
public:
    TallDivider()
    {
        setObjectName(QStringLiteral("divider"));
        setFixedHeight(kDividerHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // At the fixed height of 32 this is a line one pixel high at y = 16, across the full
        // width.
        painter.fillRect(QRect(0, height() / 2, width(), 1), controlTheme(this).scheme.outlineVariant);
    }
};

} // namespace

std::shared_ptr<AttendanceBackend> backendOf(const QWidget *widget)
{
    return ProviderScope::of(widget).read(attendanceBackendProvider);
}

void openAbove(QWidget *from, QWidget *page)
{
    auto scope = ProviderScope::sharedOf(from)->child();
    scope->overrideWithValue(attendanceBackendProvider, backendOf(from));
    scope->overrideWithValue(positionSourceProvider, ProviderScope::of(from).read(positionSourceProvider));
    // Attached before the push, so that a page which reads its providers when it is first shown
    // already finds them.
    ProviderScope::attach(page, scope);
    pushPage(from, page);
}

PageColumn pageColumn(QWidget *page, const QString &title)
{
    page->setWindowTitle(title);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(kBarPaddingH, kBarPaddingV, kBarPaddingH, kBarPaddingV);
    // The stretch comes first, so buttons a page adds later gather at the far end of the bar.
    actions->addStretch(1);
    layout->addLayout(actions);
    return {layout, actions};
}

QWidget *tallDivider() { return new TallDivider; }

QWidget *titleRow(const QString &text, const char *name)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 16, 4);
    auto *title = new StyledText(text, [](const AppTheme &theme) {
        return theme.textTheme.titleMedium.withColor(theme.scheme.onSurface);
    }, row);
    title->setObjectName(QString::fromLatin1(name));
    layout->addWidget(title);
    return row;
}

} // namespace kuvra::everyone
