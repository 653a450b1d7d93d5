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

PageStack::PageStack(QWidget *root, QWidget *parent)
    : QWidget(parent), bar_(new QWidget(this)), back_(new QToolButton(bar_)), title_(new QLabel(bar_)),
      pages_(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("pageStack"));
    bar_->setObjectName(QStringLiteral("pageBar"));
    back_->setObjectName(QStringLiteral("pageBack"));
    back_->setArrowType(Qt::LeftArrow);
    back_->setAutoRaise(true);
    // The target of the app's other back arrows, not the arrow's own 24 pixels.
    back_->setMinimumSize(40, 40);
    back_->setAccessibleName(coreStrings().current().pageStack.back);
    back_->setToolTip(coreStrings().current().pageStack.back);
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
    pages_->addWidget(page);
    showTop();
    // The bar names the page: a title row of the page's own that says the same would show it twice.
    for (QLabel *own : page->findChildren<QLabel *>(QStringLiteral("pageTitle"))) {
        const QWidget *holder = own->parentWidget();
        if (holder && holder->objectName() != QLatin1String("pageBar") && own->text() == title_->text()) {
            // A stretch takes its place, so what shares its row (a page's own actions) stays at
            // the row's end.
            if (auto *row = qobject_cast<QBoxLayout *>(holder->layout()); row && row->indexOf(own) >= 0)
                row->insertStretch(row->indexOf(own), 1);
            own->hide();
        }
    }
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
    bar_->setVisible(depth() > 0);
    title_->setText(depth() > 0 ? top()->windowTitle() : QString());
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
