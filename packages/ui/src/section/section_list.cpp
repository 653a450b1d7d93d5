/*
 * Makes the widgets that a section's list is put together from and settles how a row reacts. A
 * ListRow starts as inert text that takes no focus; setOnTap turns it into a button, and only from
 * then on does it paint a highlight. Parts of a row are found again by object name, so the names
 * set here are part of how the methods work together. The free functions that make a widget return
 * it without a parent: the caller owns it until a layout or a parent takes it.
 */
#include "section_list.h"

#include "core/routing/page_stack.h"

#include "theme/material/app_fonts.h"
#include "theme/material/app_theme.h"
#include "ui/atoms/control_theme.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStyleOption>
#include <QVBoxLayout>

namespace kuvra {

QDate today(const Clock &clock)
{
    // The date turns at midnight in the machine's time zone, not in UTC: at UTC+7, 18:00 UTC
    // already gives the next day.
    return QDateTime::fromMSecsSinceEpoch(clock.nowMs()).toLocalTime().date();
}

namespace {

// A row's leading icon in the theme's muted text colour.
Glyph *rowGlyph(char16_t icon)
{
    auto *glyph = new Glyph(icon, 22, [](const AppTheme &theme) { return theme.scheme.onSurfaceVariant; });
    // setLeading looks the icon up by this name; under another name the old icon would stay beside
    // the new widget.
    glyph->setObjectName(QStringLiteral("rowIcon"));
    return glyph;
}

} // namespace

void setIcon(QAbstractButton *button, char16_t icon, const QString &tip)
{
    button->setFont(iconFont(22));
    button->setText(QString(QChar(icon)));
    button->setToolTip(tip);
    // The button's text is a bare icon character, so assistive tools need words to read in its
    // place.
    button->setAccessibleName(tip);
}

ListRow::ListRow(const QString &title, const QString &subtitle, QWidget *trailing, char16_t leading, QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("listRow"));
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(16);
    if (leading)
        layout->addWidget(rowGlyph(leading), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = plainLabel(title, "rowTitle");
    title_->setWordWrap(true);
    subtitle_ = plainLabel(subtitle, "rowSubtitle");
    subtitle_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    layout->addLayout(texts, 1);
    // Once the label is the row's: shown while it has no parent, it would open as a window of
    // its own for a moment and take the active window's place (and its keyboard).
    subtitle_->setVisible(!subtitle.isEmpty());
    if (trailing)
        layout->addWidget(trailing);
    setAccessibleName(title);
}

QLabel *ListRow::endLabel() const
{
    // Searches all levels below the row, so the label may sit inside the trailing widget; null
    // when none has this name.
    return findChild<QLabel *>(QStringLiteral("rowEnd"));
}

void ListRow::setOnTap(std::function<void()> onTap)
{
    tappable_ = true;
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Each call adds a connection and replaces none, so a second call would make one click run
    // both actions.
    connect(this, &QAbstractButton::clicked, this, std::move(onTap));
}

void ListRow::setLeading(QWidget *leading)
{
    // The cast holds because the constructor gives the row a QHBoxLayout.
    auto *row = static_cast<QHBoxLayout *>(layout());
    if (QWidget *icon = findChild<QWidget *>(QStringLiteral("rowIcon"), Qt::FindDirectChildrenOnly)) {
        row->removeWidget(icon);
        icon->deleteLater();
    }
    row->insertWidget(0, leading, 0, Qt::AlignVCenter);
}

void ListRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Only the highlight is drawn here; the texts and icon are child widgets that paint themselves
    // on top.
    if (tappable_ && (underMouse() || isDown()))
        painter.fillRect(rect(), palette().color(QPalette::Midlight));
}

QLabel *plainLabel(const QString &text, const char *name)
{
    auto *label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    // Left to detect the format itself, QLabel would render a title holding tags as rich text.
    label->setTextFormat(Qt::PlainText);
    // A page's own title: a page stack shows it as the page's one title, with its back button.
    if (qstrcmp(name, "pageTitle") == 0)
        markPageTitle(label);
    return label;
}

QLabel *heading(const QString &text, const char *name)
{
    QLabel *label = plainLabel(text, name);
    label->setContentsMargins(16, 12, 16, 4);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QWidget *divider()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("divider"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 8, 0, 8);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    layout->addWidget(line);
    return box;
}

QWidget *scrollingList(const QList<QWidget *> &rows, int bottomMargin)
{
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("list"));
    // Lets the column take the width of the area, so rows fill it and long titles wrap.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, bottomMargin);
    layout->setSpacing(0);
    for (QWidget *row : rows)
        layout->addWidget(row);
    // Takes up the spare height when the rows are few, so they stay at the top at their own
    // height.
    layout->addStretch(1);
    area->setWidget(column);
    return area;
}

} // namespace kuvra
