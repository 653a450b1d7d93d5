#include "app_modal.h"

#include "ui/atoms/accessible_role.h"
#include "ui/atoms/control_theme.h"
#include "ui/molecules/sheet_surface.h"

#include "core/dialogs/outcome.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kuvra {
namespace {

constexpr int kInsetH = 32;
constexpr int kInsetV = 24;

// The face of a dialog made by showAppModal: the dialog colour with its rounded corners, holding
// the content in a scroll area that grows with it up to the route's limit; or, when the content
// scrolls its own body above its buttons (scrollingDialogBody), the content as it is.
class DialogSurface final : public QWidget {
public:
    explicit DialogSurface(QWidget *content) : content_(content)
    {
        setObjectName(QStringLiteral("appModalSurface"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        if (content->findChild<QScrollArea *>(QStringLiteral("dialogBody")))
            layout->addWidget(content);
        else
            layout->addWidget(new FittingScrollArea(content, this));
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        return content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &style = controlTheme(this).components.dialog;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(style.background);
        painter.drawRoundedRect(QRectF(rect()), style.radius, style.radius);
    }

private:
    QWidget *content_;
};

} // namespace

namespace {

// The body of a dialog above its buttons: it asks for the height the body wants at the area's
// width, so the dialog grows to show all of it where the window allows, and shrinks to nothing
// before the buttons do, scrolling the body.
class DialogBody final : public QScrollArea {
public:
    explicit DialogBody(QWidget *body)
    {
        setObjectName(QStringLiteral("dialogBody"));
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidget(body);
        viewport()->setAutoFillBackground(false);
        body->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    QSize sizeHint() const override
    {
        const QWidget *body = widget();
        if (!body)
            return QSize();
        QSize hint = body->sizeHint();
        if (body->hasHeightForWidth() && viewport()->width() > 0)
            hint.setHeight(body->heightForWidth(viewport()->width()));
        return hint;
    }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // What the body shows may grow or shrink: whoever lays this area out hears of it.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        // At another width the body wants another height.
        if (event->oldSize().width() != event->size().width())
            updateGeometry();
    }
};

} // namespace

QWidget *scrollingDialogBody(QWidget *body) { return new DialogBody(body); }

AppModalRoute::AppModalRoute(QWidget *window, QWidget *panel, int maxWidth, bool dismissible)
    : QWidget(window), panel_(panel), maxWidth_(maxWidth), dismissible_(dismissible)
{
    setObjectName(QStringLiteral("appModalRoute"));
    // It holds the focus when nothing in the panel takes it: named as the panel is.
    setAccessibleName(panel->accessibleName());
    panel->setParent(this);
    setFocusPolicy(Qt::StrongFocus);
    window->installEventFilter(this);
    place();
    raise();
    show();
    panel->show();
}

void AppModalRoute::place()
{
    const QRect area = parentWidget()->rect();
    setGeometry(area);
    const int width = std::max(0, std::min(maxWidth_, area.width() - 2 * kInsetH));
    const int wanted = panel_->hasHeightForWidth() ? panel_->heightForWidth(width) : panel_->sizeHint().height();
    const int height = std::min(wanted, std::max(0, area.height() - 2 * kInsetV));
    panel_->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
}

void AppModalRoute::close(const QVariant &value)
{
    if (closed_)
        return;
    closed_ = true;
    hide();
    emit closed(value);
    deleteLater();
}

bool AppModalRoute::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // What the panel shows may grow or shrink (an error line, a hidden row): place it again.
    else if (event->type() == QEvent::LayoutRequest && watched != parentWidget())
        place();
    return QWidget::eventFilter(watched, event);
}

void AppModalRoute::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (dismissible_)
            dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AppModalRoute::mousePressEvent(QMouseEvent *event)
{
    if (dismissible_ && !panel_->geometry().contains(event->position().toPoint()))
        dismiss();
}

void AppModalRoute::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), controlTheme(this).scheme.scrim);
}

bool AppModalRoute::focusNextPrevChild(bool next) { return cycleFocusWithin(this, next); }

QCoro::Task<std::optional<QVariant>> awaitModal(AppModalRoute *route)
{
    detail::Outcome<QVariant> outcome;
    QObject::connect(route, &AppModalRoute::closed, &outcome.context, [&outcome](const QVariant &value) {
        outcome.settle(value);
    });
    QObject::connect(route, &QObject::destroyed, &outcome.context, [&outcome] { outcome.settle(QVariant()); });
    co_await detail::OutcomeAwaiter<QVariant>{&outcome};
    if (outcome.result->isNull())
        co_return std::nullopt;
    co_return QVariant(*outcome.result);
}

QCoro::Task<std::optional<QVariant>> showAppModal(QWidget *context, QWidget *content, int maxWidth, bool dismissible)
{
    if (!context) {
        delete content;
        co_return std::nullopt;
    }
    auto *surface = new DialogSurface(content);
    setAccessibleRole(surface, QAccessible::Dialog);
    if (surface->accessibleName().isEmpty())
        surface->setAccessibleName(content->accessibleName());
    auto *route = new AppModalRoute(context->window(), surface, maxWidth, dismissible);
    carryTheme(context, route);
    content->installEventFilter(route);
    if (!content->focusWidget() && !cycleFocusWithin(surface, true))
        route->setFocus();
    auto waiting = awaitModal(route);
    std::optional<QVariant> result = co_await std::move(waiting);
    co_return result;
}

void closeAppModal(QWidget *inside, const QVariant &value)
{
    for (QWidget *w = inside; w; w = w->parentWidget()) {
        if (auto *route = qobject_cast<AppModalRoute *>(w)) {
            route->close(value);
            return;
        }
    }
}

} // namespace kuvra
