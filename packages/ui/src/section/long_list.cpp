#include "long_list.h"

#include "theme/material/app_theme.h"
#include "ui/atoms/accessible_list.h"
#include "ui/atoms/row_keys.h"
#include "theme/material/theme_context.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

namespace kuvra {
namespace {

// A list this short is made whole before it knows its height.
constexpr int kFirstRows = 24;
// Of a longer one, the first rows are made at once, the others of the first screens in later
// turns.
constexpr int kFirstScreen = 6;
// Rows near the view made in one turn of the event loop.
constexpr int kRowsATurn = 6;

// Marks the controls of a row that Tab went through before the list took them out of the
// window's chain of Tab.
const char *const kTabStopProperty = "kuvraRowTabStop";

// Row widgets are placed in the window's chain of Tab as they are made, so in no useful order:
// none of them is a stop of Tab, the list leads Tab through the current row's controls itself.
// A row widget that can be tapped: an enabled button that takes focus.
bool opensByClick(const QWidget *row)
{
    const auto *button = qobject_cast<const QAbstractButton *>(row);
    return button && button->isEnabled() && button->focusPolicy() != Qt::NoFocus;
}

void takeOutOfTabChain(QWidget *row)
{
    const auto untab = [](QWidget *widget) {
        const Qt::FocusPolicy policy = widget->focusPolicy();
        if (!(policy & Qt::TabFocus))
            return false;
        widget->setFocusPolicy(policy & Qt::ClickFocus ? Qt::ClickFocus : Qt::NoFocus);
        return true;
    };
    untab(row);
    for (QWidget *inner : row->findChildren<QWidget *>())
        if (untab(inner))
            inner->setProperty(kTabStopProperty, true);
}

} // namespace

// The list's rows, whose only data is their text; the widgets show the rest.
class LongListModel final : public QAbstractListModel {
public:
    explicit LongListModel(LongList *list) : QAbstractListModel(list), list_(list) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : list_->count_;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (index.isValid() && role == kRowOpensRole)
            return list_->opens(index.row());
        if (index.isValid() && role == kRowIsHeadingRole) {
            const auto [part, row] = list_->locate(index.row());
            return part && part->part.heading;
        }
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
            return {};
        const auto [part, row] = list_->locate(index.row());
        if (!part || !part->part.text)
            return {};
        return part->part.text(row);
    }

private:
    LongList *list_;
};

// Gives every row the height of its part, places each row widget over its whole row, paints the
// keyboard's current row, and leaves the row widgets' own keys alone (an item view's delegate
// would otherwise take Tab, Enter and Escape from them as from an editor).
class LongListDelegate final : public QStyledItemDelegate {
public:
    explicit LongListDelegate(LongList *list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(option.rect.width(), list_->heightOfRow(index.row()));
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        if (!(option.state & QStyle::State_HasFocus))
            return;
        const AppTheme &theme = appThemeOf(list_);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(theme.scheme.primary, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(option.rect).adjusted(2, 2, -2, -2), 6, 6);
        painter->restore();
    }

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        editor->setGeometry(option.rect);
    }

    void heightsChanged() { emit sizeHintChanged(list_->model()->index(0, 0)); }

protected:
    bool eventFilter(QObject *, QEvent *) override { return false; }

private:
    LongList *list_;
};

LongList::Part LongList::one(std::function<QWidget *()> make, QString text)
{
    return Part{1, [make = std::move(make)](int) { return make(); }, [text](int) { return text; }};
}

LongList::Part LongList::headingPart(std::function<QWidget *()> make, QString text)
{
    Part part = one(std::move(make), std::move(text));
    part.heading = true;
    return part;
}

LongList::LongList(std::vector<Part> parts, int bottomRoom, QWidget *parent) : QListView(parent)
{
    for (Part &part : parts) {
        if (part.count <= 0)
            continue;
        parts_.push_back(Placed{std::move(part), count_, 0});
        count_ += parts_.back().part.count;
    }
    exposeRows(this, RowActions::press);
    openRowsWithSpace(this);
    model_ = new LongListModel(this);
    delegate_ = new LongListDelegate(this);
    setItemDelegate(delegate_);
    // One part lays out at once whatever its length; parts of other heights ask each row's.
    setUniformItemSizes(parts_.size() <= 1);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportMargins(0, 0, 0, std::max(0, bottomRoom));
    verticalScrollBar()->setSingleStep(24);
    // The model last: a change of the scroll mode lays out every row of a model already set.
    setModel(model_);
    connect(this, &QListView::activated, this, &LongList::activate);
    fill();
}

LongList::~LongList() = default;

int LongList::count() const { return count_; }

QWidget *LongList::rowWidget(int row) const
{
    const auto found = made_.find(row);
    return found == made_.end() ? nullptr : found->second.data();
}

std::pair<const LongList::Placed *, int> LongList::locate(int row) const
{
    for (const Placed &placed : parts_)
        if (row >= placed.first && row < placed.first + placed.part.count)
            return {&placed, row - placed.first};
    return {nullptr, 0};
}

int LongList::heightOfRow(int row) const
{
    const Placed *placed = locate(row).first;
    return placed && placed->height > 0 ? placed->height : tallest_;
}

void LongList::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        remeasure();
    fill();
}

void LongList::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    fill();
}

void LongList::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    remeasure();
    fill();
}

int LongList::heightOf(QWidget *widget) const
{
    const int width = viewport()->width();
    if (isVisible() && width > 0 && widget->hasHeightForWidth())
        return std::max(1, widget->heightForWidth(width));
    return std::max(1, widget->sizeHint().height());
}

void LongList::remeasure()
{
    // Wrapped texts take another height at another width.
    if (made_.empty())
        return;
    std::vector<int> heights(parts_.size(), 0);
    for (const auto &[row, widget] : made_) {
        if (!widget)
            continue;
        const Placed *placed = locate(row).first;
        const std::size_t at = std::size_t(placed - parts_.data());
        heights[at] = std::max(heights[at], heightOf(widget));
    }
    bool changed = false;
    tallest_ = 1;
    for (std::size_t at = 0; at < parts_.size(); ++at) {
        if (heights[at] > 0 && heights[at] != parts_[at].height) {
            parts_[at].height = heights[at];
            changed = true;
        }
        tallest_ = std::max(tallest_, parts_[at].height);
    }
    if (changed)
        delegate_->heightsChanged();
}

std::pair<int, int> LongList::rowsBetween(qint64 top, qint64 bottom) const
{
    // From the heights of the parts, as the view lays them out.
    int first = -1;
    int last = 0;
    qint64 y = 0;
    for (const Placed &placed : parts_) {
        const qint64 height = placed.height > 0 ? placed.height : tallest_;
        const qint64 end = y + height * placed.part.count;
        if (first < 0 && end > top)
            first = placed.first + int((std::max<qint64>(top, y) - y) / height);
        if (end >= bottom) {
            last = placed.first + int(std::min<qint64>(placed.part.count - 1, (bottom - y) / height));
            break;
        }
        y = end;
        last = placed.first + placed.part.count - 1;
    }
    return {std::max(0, first), std::min(count_ - 1, last)};
}

bool LongList::makeRow(int row)
{
    if (made_.count(row))
        return false;
    const auto [part, inPart] = locate(row);
    QWidget *widget = part && part->part.make ? part->part.make(inPart) : nullptr;
    if (!widget)
        return false;
    setIndexWidget(model_->index(row, 0), widget);
    made_[row] = widget;
    Placed &placed = parts_[std::size_t(part - parts_.data())];
    placed.rowsOpen = placed.rowsOpen || opensByClick(widget);
    markRowWidget(widget, row);
    takeOutOfTabChain(widget);
    const int height = heightOf(widget);
    if (height <= placed.height)
        return false;
    placed.height = height;
    tallest_ = std::max(tallest_, height);
    return true;
}

void LongList::fill()
{
    if (filling_ || count_ == 0)
        return;
    filling_ = true;
    // The rows at the top of the view are made at once; the rest of the view and a screen of rows
    // on either side follow a few rows a turn of the event loop, so that no turn makes more than
    // a few rows of a long list. Until the list is shown, the first rows.
    keep_ = {0, std::min(count_, kFirstRows) - 1};
    std::pair<int, int> now{0, count_ <= kFirstRows ? count_ - 1 : kFirstScreen - 1};
    const int screen = viewport()->height();
    if (isVisible() && screen > 0) {
        const qint64 value = verticalScrollBar()->value();
        now = rowsBetween(value, value + screen);
        keep_ = rowsBetween(std::max<qint64>(0, value - screen), value + 2 * qint64(screen));
        keep_.first = std::min(keep_.first, now.first);
        keep_.second = std::max(keep_.second, now.second);
    }
    for (auto it = made_.begin(); it != made_.end();) {
        if (it->first < keep_.first || it->first > keep_.second || !it->second) {
            // A dropped row that holds the keyboard (a clicked one) hands it to the list, which
            // would otherwise leave the window with no focus at all.
            if (holdsKeyboard(it->second))
                setFocus(Qt::OtherFocusReason);
            const QModelIndex index = model_->index(it->first, 0);
            it = made_.erase(it);
            setIndexWidget(index, nullptr);
        } else {
            ++it;
        }
    }
    // A jump across a long list: the rest of the view follows in the next turns.
    now.second = std::min(now.second, now.first + (count_ <= kFirstRows ? kFirstRows : kRowsATurn) - 1);
    bool grew = false;
    for (int row = now.first; row <= now.second; ++row)
        grew = makeRow(row) || grew;
    filling_ = false;
    if (grew) {
        delegate_->heightsChanged();
        fill(); // taller rows fit fewer to a screen
        return;
    }
    if (!extending_ && int(made_.size()) < keep_.second - keep_.first + 1) {
        extending_ = true;
        QTimer::singleShot(0, this, &LongList::extend);
    }
}

void LongList::extend()
{
    extending_ = false;
    // A few of the missing rows, from the top of those kept.
    int made = 0;
    bool grew = false;
    for (int row = keep_.first; row <= keep_.second && made < kRowsATurn; ++row) {
        if (!made_.count(row)) {
            grew = makeRow(row) || grew;
            ++made;
        }
    }
    if (grew)
        delegate_->heightsChanged();
    if (made > 0)
        fill();
}

bool LongList::opens(int row) const
{
    const auto [placed, inPart] = locate(row);
    if (placed && placed->part.activate)
        return true;
    const QWidget *widget = rowWidget(row);
    return widget ? opensByClick(widget) : placed && placed->rowsOpen;
}

void LongList::activate(const QModelIndex &index)
{
    if (!index.isValid() || !opens(index.row()))
        return;
    if (const auto [placed, row] = locate(index.row()); placed && placed->part.activate) {
        placed->part.activate(row);
        return;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(rowWidget(index.row())))
        button->click();
}

bool LongList::edit(const QModelIndex &, EditTrigger, QEvent *)
{
    // An item view hands the keyboard to a widget placed over the current row as to an open
    // editor: a button row would then take a Space typed into a search and click itself, and
    // the letters typed after it would search nothing.
    return false;
}

bool LongList::eventFilter(QObject *watched, QEvent *event)
{
    // A click gives a row's widget the keyboard (the view then makes its row current). Its keys
    // are the list's, so a search goes on and a Space opens the current row rather than clicking
    // the widget; Tab and Shift+Tab move on from the widget as from any in the list.
    if (event->type() == QEvent::KeyPress && watched != viewport()) {
        const auto *widget = qobject_cast<QWidget *>(watched);
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (widget && widget->parentWidget() == viewport() && key != Qt::Key_Tab && key != Qt::Key_Backtab) {
            QCoreApplication::sendEvent(this, event);
            // Taken whether or not the list used it: what the list leaves has gone on to its
            // parents already, and passed on from the row it would reach the list a second time
            // (a second Return, a second opening).
            event->accept();
            return true;
        }
    }
    return QListView::eventFilter(watched, event);
}

QList<QWidget *> LongList::tabStops() const
{
    QList<QWidget *> stops;
    QWidget *row = currentIndex().isValid() ? rowWidget(currentIndex().row()) : nullptr;
    if (!row)
        return stops;
    for (QWidget *inner : row->findChildren<QWidget *>())
        if (inner->property(kTabStopProperty).toBool() && inner->isEnabled() && inner->isVisibleTo(row))
            stops.append(inner);
    return stops;
}

QWidget *LongList::nextAfterList() const
{
    for (QWidget *widget = nextInFocusChain(); widget && widget != this; widget = widget->nextInFocusChain()) {
        if (isAncestorOf(widget) || widget->window() != window())
            continue;
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisible())
            return widget;
    }
    return nullptr;
}

bool LongList::focusNextPrevChild(bool next)
{
    QWidget *focus = QApplication::focusWidget();
    if (focus != this && !isAncestorOf(focus))
        return QListView::focusNextPrevChild(next);
    // From the list to the current row's controls and on past the list; a control of another
    // row (clicked) leads out of the list alike.
    const QList<QWidget *> stops = tabStops();
    int at = focus == this ? -1 : int(stops.indexOf(focus));
    if (focus != this && at < 0)
        at = next ? int(stops.size()) - 1 : 0;
    const int to = at + (next ? 1 : -1);
    if (to >= 0 && to < stops.size()) {
        stops.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    if (focus != this && !next) {
        backingOut_ = true;
        setFocus(Qt::BacktabFocusReason);
        backingOut_ = false;
        return true;
    }
    if (focus != this) {
        if (QWidget *after = nextAfterList()) {
            after->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QListView::focusNextPrevChild(next);
}

void LongList::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    // Shift+Tab from past the list comes back through the current row's controls, the last first.
    if (event->reason() != Qt::BacktabFocusReason || backingOut_)
        return;
    if (const QList<QWidget *> stops = tabStops(); !stops.isEmpty())
        stops.last()->setFocus(Qt::BacktabFocusReason);
}

void LongList::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The current row is made at once: assistive technology reads it as the keyboard gets there.
    if (current.isValid() && makeRow(current.row()))
        delegate_->heightsChanged();
    // The keyboard follows the current row within the list: held by another row's widget (one
    // clicked before a search, arrows or Page Down moved on), it goes back to the list, which
    // searches and opens the row now current. The current row's own controls keep it (Tab).
    const QWidget *focus = QApplication::focusWidget();
    if (focus && focus != viewport() && viewport()->isAncestorOf(focus)
        && !holdsKeyboard(current.isValid() ? rowWidget(current.row()) : nullptr))
        setFocus(Qt::OtherFocusReason);
    QListView::currentChanged(current, previous);
}

bool LongList::holdsKeyboard(const QWidget *row) const
{
    const QWidget *focus = QApplication::focusWidget();
    return row && focus && (focus == row || row->isAncestorOf(focus));
}

LongList *longList(int count, LongList::MakeRow make, LongList::RowText text, int bottomRoom)
{
    return longList(std::vector<LongList::Part>{{count, std::move(make), std::move(text)}}, bottomRoom);
}

LongList *longList(std::vector<LongList::Part> parts, int bottomRoom)
{
    auto *list = new LongList(std::move(parts), bottomRoom);
    list->setObjectName(QStringLiteral("list"));
    return list;
}

} // namespace kuvra
