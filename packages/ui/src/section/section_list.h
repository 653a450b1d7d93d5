#pragma once

#include "sync/clock.h"
#include "ui/atoms/glyph.h"

#include <QAbstractButton>
#include <QDate>
#include <QList>
#include <functional>

class QLabel;

// The plain building blocks of a section's lists: rows, headings, dividers and icon glyphs.
namespace kuvra {

// Today on the local calendar of clock.
QDate today(const Clock &clock);

// Shows icon on a button in the icon font, with tip as its tooltip and accessible name.
void setIcon(QAbstractButton *button, char16_t icon, const QString &tip);

// A list row: a title, a line under it (hidden when empty) and an optional control at the end.
// It is tappable only when given an action.
class ListRow final : public QAbstractButton {
    Q_OBJECT
public:
    ListRow(const QString &title, const QString &subtitle, QWidget *trailing = nullptr, char16_t leading = 0,
            QWidget *parent = nullptr);

    QLabel *titleLabel() const { return title_; }
    QLabel *subtitleLabel() const { return subtitle_; }
    QLabel *endLabel() const;
    void setOnTap(std::function<void()> onTap);
    // Puts leading before the texts, in place of any icon (an avatar, say). The row owns it.
    void setLeading(QWidget *leading);
    bool tappable() const { return tappable_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *title_;
    QLabel *subtitle_;
    bool tappable_ = false;
};

// A label of plain text with an object name.
QLabel *plainLabel(const QString &text, const char *name);
// A heading of a list.
QLabel *heading(const QString &text, const char *name);
// A thin line between the parts of a list, with room above and below.
QWidget *divider();
// A scrolling column of rows, room below the last.
QWidget *scrollingList(const QList<QWidget *> &rows, int bottomMargin = 0);

} // namespace kuvra
