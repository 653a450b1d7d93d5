#pragma once

#include <QScrollArea>
#include <QWidget>

namespace kuvra {

// The face of a modal bottom sheet: the card colour with rounded top corners and the drag
// handle, holding body below the handle. Tab stays inside it while it shows.
class SheetSurface final : public QWidget {
    Q_OBJECT
public:
    explicit SheetSurface(QWidget *body, QWidget *parent = nullptr);

    QWidget *body() const { return body_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QWidget *body_;
};

// A scroll area as tall as its content wants, so a sheet shrinks to fit short content and
// scrolls long content once the sheet reaches its limit.
class FittingScrollArea final : public QScrollArea {
    Q_OBJECT
public:
    explicit FittingScrollArea(QWidget *content, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // The content's new size reaches whoever lays this area out.
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace kuvra
