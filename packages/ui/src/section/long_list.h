#pragma once

#include <QListView>
#include <QPointer>

#include <functional>
#include <map>
#include <vector>

// A section's list that the Head can make long: a model/view list whose row widgets are made
// only while their rows are near the view.
namespace kuvra {

class LongListModel;
class LongListDelegate;

// A scrolling list of rows in parts (a heading, the rows of a kind, a divider, ...). Row widgets
// are made on demand, from the top, and dropped once they are more than a screen away from the
// view, so a list of any length lays out at once and holds about three screens of widgets. The
// rows of a part are all as tall as its tallest row made so far (a part never made is as tall as
// the tallest row of the list). Rows are chosen by keyboard (arrows, type-ahead on the row texts)
// and opened with Enter or Space (one typed within a type-ahead search goes on with the search),
// as a click opens them (see Part::activate); Tab goes through
// the controls drawn in the current row (a claim's receipt, say), then on past the list, and no
// other row widget is a stop of Tab; Shift+Tab comes back the same way. The mouse reaches the row widgets themselves;
// a row's widget that a click gave the keyboard hands it back to the list as soon as the current
// row moves on (a search, the arrows, Page Down, End) or the widget is dropped.
//
// To assistive technology each row is a list item (a heading part's a heading) read whole (its first line names it, the
// others describe it, in the order the row lays them out), with a press action, its default,
// when it opens and its controls as its children; a row not made yet reads as its part's text
// and opens as the part's rows made so far did.
class LongList final : public QListView {
    Q_OBJECT
public:
    // A new widget for the row-th row of a part; the list owns it.
    using MakeRow = std::function<QWidget *(int row)>;
    // The text of a part's row-th row for assistive tools and type-ahead.
    using RowText = std::function<QString(int row)>;

    struct Part {
        int count = 0;
        MakeRow make;
        RowText text;
        // What opening the part's row-th row does; none: it clicks the row's widget when that is
        // an enabled button that takes focus (a row that can be tapped).
        std::function<void(int row)> activate = {};
        // Its rows are the heading of the parts after it, and read as a heading.
        bool heading = false;
    };
    // A part of one row that make gives.
    static Part one(std::function<QWidget *()> make, QString text = QString());
    // A part of one row that make gives, the heading of the parts after it, titled text.
    static Part headingPart(std::function<QWidget *()> make, QString text);

    // bottomRoom: room below the view (for a floating button, say), where no row shows.
    explicit LongList(std::vector<Part> parts, int bottomRoom = 0, QWidget *parent = nullptr);
    ~LongList() override;

    int count() const;
    // The widget of row while it is made, else null.
    QWidget *rowWidget(int row) const;
    // How many row widgets are made.
    int madeRows() const { return int(made_.size()); }
    // Whether opening row does something.
    bool opens(int row) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    // Row widgets are no editors: the keyboard stays on the list, which searches and opens its
    // rows, rather than moving into the current row's widget.
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    // The view watches its row widgets: a row's widget that holds the keyboard after a click
    // passes its keys on to the list.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    friend class LongListDelegate;
    friend class LongListModel;

    struct Placed {
        Part part;
        int first = 0;   // the list's row of the part's first row
        int height = 0;  // 0 until a row of the part is made
        bool rowsOpen = false; // a row of the part made so far opens by a click
    };

    // The part holding row, and the row within it.
    std::pair<const Placed *, int> locate(int row) const;
    int heightOfRow(int row) const;
    // The first and last rows from pixel top to pixel bottom of the list.
    std::pair<int, int> rowsBetween(qint64 top, qint64 bottom) const;
    // Whether row (a row's widget) or a control inside it holds the keyboard.
    bool holdsKeyboard(const QWidget *row) const;
    // Makes row's widget unless made; whether its part grew taller.
    bool makeRow(int row);
    void fill();
    void extend();
    int heightOf(QWidget *widget) const;
    void remeasure();
    void activate(const QModelIndex &index);
    // The controls of the current row that Tab goes through, in order.
    QList<QWidget *> tabStops() const;
    // The first stop of Tab after the list and all it holds.
    QWidget *nextAfterList() const;

    std::vector<Placed> parts_;
    int count_ = 0;
    int tallest_ = 1;
    LongListModel *model_;
    LongListDelegate *delegate_;
    std::map<int, QPointer<QWidget>> made_;
    // The rows kept made: those in view and a screen on either side.
    std::pair<int, int> keep_{0, -1};
    bool filling_ = false;
    bool extending_ = false;
    // While Shift+Tab leaves the current row's first control for the list itself.
    bool backingOut_ = false;
};

// A LongList named "list" of one part of count rows.
LongList *longList(int count, LongList::MakeRow make, LongList::RowText text, int bottomRoom = 0);
// A LongList named "list" of parts.
LongList *longList(std::vector<LongList::Part> parts, int bottomRoom = 0);

} // namespace kuvra
