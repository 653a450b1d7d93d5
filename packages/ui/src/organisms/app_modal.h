#pragma once

#include <QCoro/QCoroTask>
#include <QVariant>
#include <QWidget>

#include <optional>

namespace kuvra {

// The modal layer of a dialog: a scrim over the whole window and panel centred on it, at most
// maxWidth wide and 32 pixels in from the window's sides, as tall as panel wants at that width
// but 24 pixels clear of the window's top and bottom. Tab stays inside it. When dismissible,
// Escape and a click on the scrim dismiss it. It closes once: it hides, reports, and deletes
// itself and panel from the event loop.
class AppModalRoute final : public QWidget {
    Q_OBJECT
public:
    AppModalRoute(QWidget *window, QWidget *panel, int maxWidth, bool dismissible);

    QWidget *panel() const { return panel_; }
    bool dismissible() const { return dismissible_; }

    // Closes with value; a null QVariant counts as dismissed. Only the first close counts.
    void close(const QVariant &value);
    void dismiss() { close(QVariant()); }

signals:
    // value is null when the route was dismissed.
    void closed(const QVariant &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void place();

    QWidget *panel_;
    int maxWidth_;
    bool dismissible_;
    bool closed_ = false;
};

// Completes with the value route closed with, or nothing when it was dismissed or destroyed
// first. No nested event loop.
QCoro::Task<std::optional<QVariant>> awaitModal(AppModalRoute *route);

// Shows content on a dialog surface (the dialog colour, rounded corners) over context's window
// and completes with the value the content closes it with (closeAppModal), or nothing when it is
// dismissed. Content taller than the window scrolls. To assistive technology the surface is a
// dialog named as content is. The route owns content; a null context
// deletes content and answers nothing. After awaiting, check that the asking screen is still
// there.
QCoro::Task<std::optional<QVariant>> showAppModal(QWidget *context, QWidget *content, int maxWidth,
                                                  bool dismissible = true);

// The part of a dialog's content above its action buttons, in a scrolling area that gives way
// first when the window is short: laid out above the buttons in the content given to
// showAppModal, it keeps them in sight.
QWidget *scrollingDialogBody(QWidget *body);

// Closes the modal that holds inside with value. Does nothing when inside is in none.
void closeAppModal(QWidget *inside, const QVariant &value);

} // namespace kuvra
