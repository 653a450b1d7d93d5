#include "page_stack.h"

#include "core/i18n/core_strings.h"

#include "sync/errors.h"

#include <QBoxLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr char kOwnTitle[] = "kuvraOwnPageTitle";

QToolButton *makeBackButton(QWidget *parent)
{
    auto *back = new QToolButton(parent);
    back->setObjectName(QStringLiteral("pageBack"));
    back->setArrowType(Qt::LeftArrow);
    back->setAutoRaise(true);
    // The target of the app's other back arrows, not the arrow's own 24 pixels.
    back->setMinimumSize(40, 40);
    back->setAccessibleName(coreStrings().current().pageStack.back);
    back->setToolTip(coreStrings().current().pageStack.back);
    return back;
}

// The row of layout, or of a layout nested in it, that holds widget, with the widget's place in it.
QBoxLayout *rowHolding(QLayout *layout, const QWidget *widget, int &index)
{
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget) {
            auto *row = qobject_cast<QBoxLayout *>(layout);
            if (!row || (row->direction() != QBoxLayout::LeftToRight && row->direction() != QBoxLayout::RightToLeft))
                return nullptr;
            index = i;
            return row;
        }
        if (QBoxLayout *found = rowHolding(item->layout(), widget, index))
            return found;
    }
    return nullptr;
}

// Tells the stack holding a marked title when the title shows or hides, for pages that build
// their title bar only once their content has loaded.
class OwnTitleWatch final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            if (PageStack *stack = PageStack::of(static_cast<QWidget *>(watched)))
                stack->refreshBar();
        return false;
    }
};

// The marked title shown in page, given its back button; none when page shows none that has a row
// to take the button.
QWidget *ownTitleShown(QWidget *page, PageStack *stack)
{
    for (QWidget *title : page->findChildren<QWidget *>()) {
        if (!title->property(kOwnTitle).toBool() || !title->isVisibleTo(page))
            continue;
        if (title->parentWidget() &&
            title->parentWidget()->findChild<QToolButton *>(QStringLiteral("pageBack"), Qt::FindDirectChildrenOnly))
            return title;
        int index = 0;
        QBoxLayout *row = title->parentWidget() ? rowHolding(title->parentWidget()->layout(), title, index) : nullptr;
        if (!row)
            continue;
        QToolButton *back = makeBackButton(title->parentWidget());
        QObject::connect(back, &QToolButton::clicked, stack, &PageStack::pop);
        row->insertWidget(index, back);
        back->show();
        return title;
    }
    return nullptr;
}

} // namespace

void markPageTitle(QWidget *title)
{
    if (title->property(kOwnTitle).toBool())
        return;
    title->setProperty(kOwnTitle, true);
    title->installEventFilter(new OwnTitleWatch(title));
}

PageStack::PageStack(QWidget *root, QWidget *parent)
    : QWidget(parent), bar_(new QWidget(this)), back_(makeBackButton(bar_)), title_(new QLabel(bar_)),
      pages_(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("pageStack"));
    bar_->setObjectName(QStringLiteral("pageBar"));
    title_->setObjectName(QStringLiteral("pageTitle"));
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    connect(back_, &QToolButton::clicked, this, &PageStack::pop);

    auto *barLayout = new QHBoxLayout(bar_);
    barLayout->setContentsMargins(8, 4, 8, 4);
    barLayout->addWidget(back_);
    barLayout->addWidget(title_, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar_);
    layout->addWidget(pages_, 1);
    pages_->addWidget(root);
    showTop();
}

PageStack::~PageStack()
{
    // A root going first may end what the pages above it follow (a link it closes), and they
    // would answer inside a window already half taken down.
    while (depth() > 0) {
        QWidget *page = top();
        page->removeEventFilter(this);
        pages_->removeWidget(page);
        delete page;
    }
}

void PageStack::push(QWidget *page)
{
    page->installEventFilter(this);
    for (QWidget *own : page->findChildren<QWidget *>(QStringLiteral("pageTitle")))
        markPageTitle(own);
    pages_->addWidget(page);
    showTop();
    emit pagesChanged();
}

void PageStack::pop()
{
    if (depth() == 0)
        return;
    QWidget *page = top();
    page->removeEventFilter(this);
    pages_->removeWidget(page);
    page->hide();
    // Out of the window at once, so work that ends later sees the page as gone from view.
    page->setParent(nullptr);
    page->deleteLater();
    showTop();
    emit pagesChanged();
}

QWidget *PageStack::root() const { return pages_->widget(0); }

QWidget *PageStack::top() const { return pages_->widget(pages_->count() - 1); }

int PageStack::depth() const { return pages_->count() - 1; }

PageStack *PageStack::of(const QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<PageStack *>(w))
            return stack;
    }
    return nullptr;
}

bool PageStack::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowTitleChange && watched == top())
        title_->setText(top()->windowTitle());
    return QWidget::eventFilter(watched, event);
}

void PageStack::showTop()
{
    pages_->setCurrentIndex(pages_->count() - 1);
    title_->setText(depth() > 0 ? top()->windowTitle() : QString());
    refreshBar();
}

void PageStack::refreshBar()
{
    // The page's own title bar names it once, with the back button; the stack's bar stands in
    // while it has none (still loading, or failed).
    bar_->setVisible(depth() > 0 && !ownTitleShown(top(), this));
}

void pushPage(QWidget *context, QWidget *page)
{
    PageStack *stack = qobject_cast<PageStack *>(context);
    if (!stack)
        stack = PageStack::of(context);
    if (!stack) {
        delete page;
        throw StateError("No page stack above this widget");
    }
    stack->push(page);
}

} // namespace kuvra
