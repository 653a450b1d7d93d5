#pragma once

#include <QWidget>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace kuvra {

// Pages opened one above another in one place of a window, as a section opens a record's page
// from its list. The root page stays; a page pushed above it shows a bar with a back button and
// the page's window title (kept up to date as the page changes it). Pages below the top keep
// their state. The stack owns its pages; a popped page is deleted once the event loop runs. When
// the stack goes, the pages above the root go first, top down, while the root they were opened
// from still stands.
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

// Pushes page on the stack that holds context; StateError when context is in no stack.
void pushPage(QWidget *context, QWidget *page);

} // namespace kuvra
