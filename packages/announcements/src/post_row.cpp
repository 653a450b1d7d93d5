/*
 * Draws the rows, icons and scrolling column that the announcement screens are put together from.
 * A PostRow is one button laid out around a Glyph, two labels and an optional control. The glyph
 * and labels let mouse events through, so the row itself gets the click and the hover, while the
 * trailing control keeps its own clicks. Colours are looked up at each paint, so a repaint picks
 * up the current theme.
 */
#include "post_row.h"

#include "theme/material/app_theme.h"
#include "ui/atoms/control_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kuvra::announcements {

Glyph::Glyph(char16_t icon, Tone tone, QWidget *parent) : QWidget(parent), icon_(icon), tone_(tone)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Glyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const auto &scheme = controlTheme(this).scheme;
    const QColor colour = tone_ == Tone::accent ? scheme.primary
                          : tone_ == Tone::faint ? scheme.onSurfaceVariant
                                                 : scheme.onSurface;
    drawIcon(painter, rect(), icon_, colour, 22);
}

PostRow::PostRow(Glyph *leading, const QString &title, const QString &subtitle, QWidget *trailing, QWidget *parent)
    : QAbstractButton(parent), leading_(leading), title_(new QLabel(title)), subtitle_(new QLabel(subtitle))
{
    setObjectName(QStringLiteral("postRow"));
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(16);
    leading_->setObjectName(QStringLiteral("rowIcon"));
    row->addWidget(leading_, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_->setObjectName(QStringLiteral("rowTitle"));
    title_->setWordWrap(true);
    // Plain text shows any markup in a post's title literally instead of rendering it.
    title_->setTextFormat(Qt::PlainText);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    subtitle_->setObjectName(QStringLiteral("rowSubtitle"));
    subtitle_->setWordWrap(true);
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
    subtitle_->setVisible(!subtitle.isEmpty());
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
}

// The row takes ownership of glyph, which must not be the current one, because that is deleted
// here.
void PostRow::setLeading(Glyph *glyph)
{
    glyph->setObjectName(QStringLiteral("rowIcon"));
    // replaceWidget hands back the old layout item, which the caller must delete. The old glyph is
    // a separate object and goes with deleteLater.
    delete layout()->replaceWidget(leading_, glyph);
    leading_->deleteLater();
    leading_ = glyph;
}

void PostRow::setBold(bool bold)
{
    QFont font = title_->font();
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    title_->setFont(font);
}

void PostRow::paintEvent(QPaintEvent *)
{
    // Paints only the hover or press tint; the labels and glyph are child widgets and draw
    // themselves on top.
    if (!underMouse() && !isDown())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), overlayOf(controlTheme(this).scheme.onSurface));
}

// The column takes ownership of the rows. The returned area has no parent yet, so the caller must
// place it or delete it.
QWidget *scrollingList(const QList<QWidget *> &rows, int bottomMargin)
{
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("postList"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, bottomMargin);
    layout->setSpacing(0);
    for (QWidget *row : rows)
        layout->addWidget(row);
    // Takes up the spare height, keeping a short list at the top.
    layout->addStretch(1);
    area->setWidget(column);
    return area;
}

QWidget *centredText(const QString &text, const char *name)
{
    auto *label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setContentsMargins(24, 24, 24, 24);
    return label;
}

} // namespace kuvra::announcements
