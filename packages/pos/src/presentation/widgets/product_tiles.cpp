/*
 * Shows a long product list with only as many cards as the view needs. The cards form a pool that
 * layoutCards spreads over the visible rows, rebinding a card when it has to show another product.
 * New products, scrolling and resizing all end in layoutCards; when the list or the size changes,
 * updateScrollRange runs first, because the layout reads the scroll position. The first shown_
 * cards of the pool are the ones in use and the rest are hidden.
 */
#include "pos/presentation/widgets/product_tiles.h"

#include "pos/presentation/widgets/product_card.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace kuvra {
namespace {

constexpr int kRowStep = ProductTiles::kTileHeight + ProductTiles::kGap;
constexpr int kScrollStep = 40;

} // namespace

ProductTiles::ProductTiles(std::shared_ptr<PosImageLoader> loader, QtyOf qtyOf,
                           std::function<void(const PosProduct &)> onAdd, QWidget *parent)
    : QAbstractScrollArea(parent), loader_(std::move(loader)), qtyOf_(std::move(qtyOf)), onAdd_(std::move(onAdd))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(kScrollStep);
}

// Whole columns that fit, but at least 2 in a narrow pane and at most 6 in a wide one.
int ProductTiles::columnsFor(int width) { return std::clamp(width / kColumnWidth, 2, 6); }

void ProductTiles::setProducts(QList<PosProduct> products)
{
    products_ = std::move(products);
    // A shorter list shrinks the range and pulls the scroll position back into it, so the layout
    // below doesn't look past the end.
    updateScrollRange();
    layoutCards();
}

void ProductTiles::setLowStockThreshold(std::int64_t threshold)
{
    lowStockThreshold_ = threshold;
    layoutCards();
}

void ProductTiles::refreshQuantities()
{
    // Hidden cards are skipped; layoutCards gives them their quantity when they come back into
    // use.
    for (int i = 0; i < shown_; ++i)
        pool_.at(i)->setCartQty(qtyOf_(pool_.at(i)->product()));
}

QList<ProductCard *> ProductTiles::shownCards() const { return pool_.mid(0, shown_); }

void ProductTiles::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    layoutCards();
}

// Nothing is shifted by the scrolled distance; the cards are placed anew from the scroll bar's
// value.
void ProductTiles::scrollContentsBy(int, int) { layoutCards(); }

bool ProductTiles::viewportEvent(QEvent *event)
{
    // The viewport's own resize (a scroll bar coming or going) changes the tiles' width.
    if (event->type() == QEvent::Resize)
        layoutCards();
    return QAbstractScrollArea::viewportEvent(event);
}

void ProductTiles::updateScrollRange()
{
    const int columns = this->columns();
    // Division rounded up: 7 products in 3 columns give (7 + 2) / 3 = 3 rows.
    const int rows = static_cast<int>((products_.size() + columns - 1) / columns);
    // There is one gap fewer than there are rows, so an empty list is handled apart; the formula
    // would give it a negative gap.
    const int content = rows == 0 ? 0 : 2 * kMargin + rows * kTileHeight + (rows - 1) * kGap;
    const int view = viewport()->height();
    verticalScrollBar()->setPageStep(view);
    verticalScrollBar()->setRange(0, std::max(0, content - view));
}

void ProductTiles::layoutCards()
{
    const int columns = this->columns();
    const int view = viewport()->height();
    const int top = verticalScrollBar()->value();
    const double tileWidth = (viewport()->width() - 2.0 * kMargin - (columns - 1) * kGap) / columns;
    const qsizetype count = products_.size();
    const int rows = static_cast<int>((count + columns - 1) / columns);

    // The rows that reach into the view, and their cards.
    const int firstRow = std::clamp((top - kMargin) / kRowStep, 0, std::max(0, rows - 1));
    // With, say, a row step of 100, a margin of 10, a scroll position of 250 and a view of 300,
    // the rows are 240 / 100 = 2 to 540 / 100 = 5. The clamp covers the top margin and the space
    // below the last row.
    const int lastRow = std::clamp((top + view - kMargin) / kRowStep, 0, std::max(0, rows - 1));
    const qsizetype first = static_cast<qsizetype>(firstRow) * columns;
    // The last row may be partly filled: with 7 products in 3 columns, row 2 would end at 9 and is
    // cut to 7.
    const qsizetype end = rows == 0 ? 0 : std::min<qsizetype>(count, static_cast<qsizetype>(lastRow + 1) * columns);
    const int needed = static_cast<int>(std::max<qsizetype>(0, end - first));

    // The pool grows only when more cards are needed than it holds; surplus cards are hidden below
    // and used again later.
    while (pool_.size() < needed) {
        auto *card = new ProductCard(loader_, viewport());
        card->setOnAdd(onAdd_);
        pool_.append(card);
    }
    for (int i = 0; i < needed; ++i) {
        const qsizetype index = first + i;
        const int row = static_cast<int>(index / columns);
        const int column = static_cast<int>(index % columns);
        ProductCard *card = pool_.at(i);
        const PosProduct &product = products_.at(index);
        // Binding is skipped for a card in use that already shows this product. The empty name
        // marks a card that was never bound, since bind is what names it.
        if (i >= shown_ || card->product() != product || card->objectName().isEmpty())
            card->bind(product, lowStockThreshold_);
        card->setCartQty(qtyOf_(product));
        const int x = qRound(kMargin + column * (tileWidth + kGap));
        // Both edges are rounded from the exact position, so rounding errors don't add up across
        // the columns. With a margin and gap of 10 and tiles 100.5 wide, the first runs from 10 to
        // 111 and the second from 121 to 221.
        const int right = qRound(kMargin + column * (tileWidth + kGap) + tileWidth);
        card->setGeometry(x, kMargin + row * kRowStep - top, right - x, kTileHeight);
        card->show();
    }
    for (int i = needed; i < shown_; ++i)
        pool_.at(i)->hide();
    // Updated last, because the loops above still need the previous count to find cards coming
    // into use and cards to hide.
    shown_ = needed;
}

} // namespace kuvra
