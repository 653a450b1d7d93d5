#pragma once

#include <QWidget>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace kuvra {

// Pages opened one above another in one place of a window, as a section opens a record's page
// from its list. The root page stays; a page pushed above it shows a bar with a back button and
// the page's window title (kept up to date as the page changes it), unless the page shows a title
// bar of its own (see markPageTitle): then that bar is the page's only one and takes the back
// button, before the title. Pages below the top keep their state. The stack owns its pages; a
// popped page is deleted once the event loop runs. When the stack goes, the pages above the root
// go first, top down, while the root they were opened from still stands.
class PageStack final : public QWidget {
    Q_OBJECT
public:
    explicit PageStack(QWidget *root, QWidget *parent = nullptr);
    ~PageStack() override;

    void push(QWidget *page);
    // Removes the top page; the root is never popped.
    void pop();

    QWidget *root() const;
    QWidget *top() const;
    // Pages above the root.
    int depth() const;

    // The nearest stack holding widget, or none.
    static PageStack *of(const QWidget *widget);

    // Shows the stack's bar unless the top page shows its own title; called when a marked title
    // shows or hides.
    void refreshBar();

signals:
    void pagesChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showTop();

    QWidget *bar_;
    QToolButton *back_;
    QLabel *title_;
    QStackedWidget *pages_;
};

// Marks title as the title of its page's own bar, a row of the page's layout (the page's actions
// may share it). While the page lies above the root of a stack and the title shows, the stack
// shows no bar of its own and a back button joins that row before the title. Titles named
// "pageTitle" in a page when it is pushed are marked as well.
void markPageTitle(QWidget *title);

// Pushes page on the stack that holds context; StateError when context is in no stack.
void pushPage(QWidget *context, QWidget *page);

} // namespace kuvra
