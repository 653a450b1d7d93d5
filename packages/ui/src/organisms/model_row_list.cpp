/*
 * Draws the rows of a list view straight from a flat list of values, with no widget per row.
 * setUpRowList joins the parts: the view asks the model for a row's texts by role, and the
 * delegate paints them in the fonts and colours of the themed widget's theme. New content comes in
 * through setRows, which resets every attached view. The actions value decides both whether rows
 * end in a menu glyph and whether Space opens them.
 */
#include "ui/organisms/model_row_list.h"

#include "theme/material/app_fonts.h"
#include "theme/material/app_theme.h"
#include "theme/material/theme_context.h"
#include "ui/atoms/row_keys.h"

#include <QPainter>

namespace kuvra {

void RowListModel::setRows(QList<ModelRow> rows)
{
    // The swap sits between the two reset calls so that views drop what they knew of the old rows.
    // Persistent indexes become invalid, so a view's current row does not survive a call.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int RowListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant RowListModel::data(const QModelIndex &index, int role) const
{
    // isValid rules out negative rows; the second test catches an index kept from before a shorter
    // list was set.
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const ModelRow &row = rows_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.title;
    case Qt::AccessibleDescriptionRole:
        // With "Paid" and "12.50" this reads "Paid, 12.50"; with one of them empty the other
        // stands alone, without a stray comma.
        if (row.subtitle.isEmpty() || row.trailing.isEmpty())
            return row.subtitle.isEmpty() ? row.trailing : row.subtitle;
        return row.subtitle + QStringLiteral(", ") + row.trailing;
    case SubtitleRole:
        return row.subtitle;
    case TrailingRole:
        return row.trailing;
    case DimmedRole:
        return row.dimmed;
    default:
        return {};
    }
}

RowDelegate::RowDelegate(QWidget *themed, bool withMenu, QObject *parent)
    : QStyledItemDelegate(parent), themed_(themed), withMenu_(withMenu)
{
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The height must stay the same for every index: setUpRowList turns on uniform item sizes, so
    // the view measures one row and applies it to the rest.
    return QSize(option.rect.width(), kHeight);
}

void RowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const AppTheme &theme = appThemeOf(themed_);
    painter->save();
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(option.rect, theme.scheme.surfaceContainerLow);
    // The texts share area, which shrinks from the right as each end piece is drawn. In a row 400
    // wide at x 0 it ends at 383; a menu moves that to 351, and a trailing text 50 wide to 289.
    QRect area = option.rect.adjusted(16, 8, -16, -8);
    if (withMenu_) {
        const QRect menu(option.rect.right() - kMenuWidth, option.rect.top(), kMenuWidth, option.rect.height());
        painter->setFont(iconFont(22));
        painter->setPen(theme.scheme.onSurfaceVariant);
        painter->drawText(menu, Qt::AlignCenter, QString(QChar(char16_t(0xE5D4)))); // more_vert
        area.setRight(menu.left() - 4);
    }
    const QString trailing = index.data(RowListModel::TrailingRole).toString();
    if (!trailing.isEmpty()) {
        const TextStyle style = theme.textTheme.titleSmall.withColor(theme.scheme.onSurface);
        painter->setFont(style.font());
        painter->setPen(style.color);
        const int width = painter->fontMetrics().horizontalAdvance(trailing);
        painter->drawText(area, Qt::AlignRight | Qt::AlignVCenter, trailing);
        area.setRight(area.right() - width - 12);
    }
    const bool dimmed = index.data(RowListModel::DimmedRole).toBool();
    QColor titleColour = theme.scheme.onSurface;
    if (dimmed)
        titleColour.setAlphaF(0.38);
    const TextStyle title = theme.textTheme.bodyLarge.withColor(titleColour);
    const TextStyle subtitle = theme.textTheme.bodyMedium.withColor(theme.scheme.onSurfaceVariant);
    // Of the 60 pixels of height, 44 remain between the margins, 22 for each line of text.
    const QRect top(area.left(), area.top(), area.width(), area.height() / 2);
    const QRect bottom(area.left(), top.bottom(), area.width(), area.height() - top.height());
    painter->setFont(title.font());
    painter->setPen(title.color);
    painter->drawText(top, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, top.width()));
    painter->setFont(subtitle.font());
    painter->setPen(subtitle.color);
    painter->drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(index.data(RowListModel::SubtitleRole).toString(),
                                                        Qt::ElideRight, bottom.width()));
    painter->setPen(theme.divider);
    painter->drawLine(option.rect.bottomLeft() + QPoint(16, 0), option.rect.bottomRight());
    painter->restore();
}

void setUpRowList(QListView *view, RowListModel *model, RowActions actions)
{
    exposeRows(view, actions);
    view->setModel(model);
    // A view does not own its delegate, so view is also passed as the parent; the delegate's
    // themed widget therefore lives as long as it does.
    view->setItemDelegate(new RowDelegate(view, actions == RowActions::pressAndMenu, view));
    view->setUniformItemSizes(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setMouseTracking(true);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    if (actions != RowActions::none)
        openRowsWithSpace(view);
}

QListView *makeRowList(QWidget *parent, RowListModel *model, RowActions actions)
{
    auto *view = new QListView(parent);
    setUpRowList(view, model, actions);
    return view;
}

} // namespace kuvra
