#include "accessible_list.h"

#include "ui/atoms/accessible_role.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QWindow>

#include <algorithm>

namespace kuvra {
namespace {

const char *const kRowsProperty = "kuvraListRows"; // an exposed view's RowActions
const char *const kRowProperty = "kuvraListRow";   // the row an index widget shows

void sendKey(QWidget *to, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &release);
}

// What a person uses rather than reads; a row's controls are its children, not its text.
bool isControl(const QWidget *widget)
{
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QComboBox *>(widget)
           || qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
           || qobject_cast<const QAbstractSlider *>(widget);
}

bool holdsControls(const QWidget *widget)
{
    const QList<QWidget *> inner = widget->findChildren<QWidget *>();
    return std::any_of(inner.cbegin(), inner.cend(), [](const QWidget *child) { return isControl(child); });
}

// Icons are characters of the icon font's private use area: nothing to read.
bool onlyGlyphs(const QString &text)
{
    for (const QChar c : text)
        if (!c.isSpace() && (c.unicode() < 0xE000 || c.unicode() > 0xF8FF))
            return false;
    return true;
}

QString ownText(const QWidget *widget)
{
    QString text = widget->accessibleName();
    if (text.isEmpty()) {
        if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            text = label->text();
            if (label->textFormat() == Qt::RichText
                || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
                text = QTextDocumentFragment::fromHtml(text).toPlainText();
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
            text = button->text();
            text.remove(QLatin1Char('&'));
        }
    }
    text = text.simplified();
    return onlyGlyphs(text) ? QString() : text;
}

void layoutWidgets(const QLayout *layout, QList<QWidget *> &out)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *widget = item->widget())
            out.append(widget);
        else if (const QLayout *inner = item->layout())
            layoutWidgets(inner, out);
    }
}

// A widget's children as its layouts place them, then any it places itself.
QList<QWidget *> childrenInOrder(const QWidget *widget)
{
    QList<QWidget *> ordered;
    if (widget->layout())
        layoutWidgets(widget->layout(), ordered);
    for (QObject *child : widget->children())
        if (auto *childWidget = qobject_cast<QWidget *>(child);
            childWidget && !childWidget->isWindow() && !ordered.contains(childWidget))
            ordered.append(childWidget);
    return ordered;
}

void collectTexts(const QWidget *widget, const QWidget *row, QStringList &texts)
{
    for (const QWidget *child : childrenInOrder(widget)) {
        if (child->parentWidget() != widget || !child->isVisibleTo(row) || isControl(child))
            continue;
        const QString text = ownText(child);
        if (text.isEmpty())
            collectTexts(child, row, texts);
        else if (!texts.contains(text))
            texts.append(text);
    }
}

// A row's name is its first line, its description the others.
QString rowText(const QStringList &texts, QAccessible::Text t)
{
    if (t == QAccessible::Name)
        return texts.value(0);
    if (t == QAccessible::Description)
        return texts.mid(1).join(QStringLiteral(", "));
    return {};
}

QAbstractItemView *viewOfRowWidget(const QWidget *widget)
{
    const QWidget *viewport = widget->parentWidget();
    return viewport ? qobject_cast<QAbstractItemView *>(viewport->parentWidget()) : nullptr;
}

// The widget shown over index, if it is a marked row widget.
QWidget *rowWidgetAt(const QAbstractItemView *view, const QModelIndex &index)
{
    QWidget *widget = view->indexWidget(index);
    return widget && widget->property(kRowProperty).isValid() ? widget : nullptr;
}

RowActions actionsOf(const QAbstractItemView *view)
{
    return static_cast<RowActions>(view->property(kRowsProperty).toInt());
}

// A row the model marks as the heading of those after it is a heading, any other a list item.
QAccessible::Role rowRole(const QModelIndex &index)
{
    return index.data(kRowIsHeadingRole).toBool() ? QAccessible::Heading : QAccessible::ListItem;
}

QStringList rowActionNames(const QAbstractItemView *view, const QModelIndex &index)
{
    if (!view->isEnabled() || !index.isValid())
        return {};
    QStringList names;
    const QVariant opens = index.data(kRowOpensRole);
    if (opens.isValid() ? opens.toBool() : actionsOf(view) != RowActions::none)
        names.append(QAccessibleActionInterface::pressAction());
    if (actionsOf(view) == RowActions::pressAndMenu)
        names.append(QAccessibleActionInterface::showMenuAction());
    names.append(QAccessibleActionInterface::setFocusAction());
    return names;
}

void doRowAction(QAbstractItemView *view, const QModelIndex &index, const QString &action)
{
    if (!rowActionNames(view, index).contains(action))
        return;
    view->setCurrentIndex(index);
    if (action == QAccessibleActionInterface::setFocusAction())
        view->setFocus(Qt::OtherFocusReason);
    else
        sendKey(view, action == QAccessibleActionInterface::pressAction() ? Qt::Key_Return : Qt::Key_Menu);
}

void addRowState(const QAbstractItemView *view, const QModelIndex &index, QAccessible::State &state)
{
    state.focusable = true;
    state.selectable = view->selectionMode() != QAbstractItemView::NoSelection;
    state.selected = view->selectionModel() && view->selectionModel()->isSelected(index);
    state.focused = state.focused || (view->hasFocus() && view->currentIndex() == index);
    state.invisible = !view->isVisible() || !view->viewport()->rect().intersects(view->visualRect(index));
    state.offscreen = state.invisible;
}

// A row widget's own interface: while Qt sets up a widget it may already have made a plain one
// for it, which the row's replaces.
QAccessibleInterface *adopt(QWidget *widget);

// A row drawn as a widget over the view: a list item whose children are the widget's.
class AccessibleRowWidget final : public QAccessibleWidget {
public:
    explicit AccessibleRowWidget(QWidget *row) : QAccessibleWidget(row, QAccessible::ListItem) {}

    QAbstractItemView *view() const { return viewOfRowWidget(widget()); }
    QModelIndex index() const
    {
        const QAbstractItemView *list = view();
        if (!list || !list->model())
            return {};
        return list->model()->index(widget()->property(kRowProperty).toInt(), 0, list->rootIndex());
    }

    QAccessibleInterface *parent() const override
    {
        if (QAbstractItemView *list = view())
            return QAccessible::queryAccessibleInterface(list);
        return QAccessibleWidget::parent();
    }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name && t != QAccessible::Description)
            return QAccessibleWidget::text(t);
        return rowText(shownTexts(widget()), t);
    }
    // A row that shows no text (a divider between the parts of a list) is read as a separator.
    QAccessible::Role role() const override
    {
        if (shownTexts(widget()).isEmpty() && !holdsControls(widget()))
            return QAccessible::Separator;
        return rowRole(index());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (const QAbstractItemView *list = view())
            addRowState(list, index(), state);
        return state;
    }

    QStringList actionNames() const override
    {
        const QAbstractItemView *list = view();
        return list ? rowActionNames(list, index()) : QStringList();
    }
    void doAction(const QString &action) override
    {
        if (QAbstractItemView *list = view())
            doRowAction(list, index(), action);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

QAccessibleInterface *adopt(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    if (face && !dynamic_cast<AccessibleRowWidget *>(face)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(face));
        face = QAccessible::queryAccessibleInterface(widget);
    }
    return face;
}

// A row with no widget over it, painted by the delegate or not yet made: not a widget, so it
// lives in the accessibility cache under an id the list keeps while the model holds the same
// rows. Once a widget shows it, it reads as the widget.
class AccessibleListRow final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    AccessibleListRow(QAbstractItemView *view, int row) : view_(view), row_(row) {}

    bool isValid() const override
    {
        return view_ && view_->model() && row_ < view_->model()->rowCount(view_->rootIndex());
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const QModelIndex at = index();
        if (const QWidget *widget = rowWidgetAt(view_, at))
            return rowText(shownTexts(widget), t);
        if (t == QAccessible::Name) {
            const QString name = at.data(Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? at.data(Qt::DisplayRole).toString() : name;
        }
        if (t == QAccessible::Description)
            return at.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = view_->visualRect(index());
        return QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return isValid() ? rowRole(index()) : QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        addRowState(view_, index(), state);
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return isValid() ? rowActionNames(view_, index()) : QStringList(); }
    void doAction(const QString &action) override
    {
        if (isValid())
            doRowAction(view_, index(), action);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QModelIndex index() const { return view_->model()->index(row_, 0, view_->rootIndex()); }

    QPointer<QAbstractItemView> view_;
    int row_;
};

// A list view whose children are its rows. The interfaces of rows without a widget are made
// when asked for and let go whenever the model changes its rows.
class AccessibleRowList final : public QAccessibleWidget {
public:
    explicit AccessibleRowList(QAbstractItemView *view) : QAccessibleWidget(view, QAccessible::List)
    {
        if (QAbstractItemModel *model = view->model()) {
            const auto forgetRows = [this] { forget(); };
            QObject::connect(model, &QAbstractItemModel::modelReset, view, forgetRows);
            QObject::connect(model, &QAbstractItemModel::layoutChanged, view, forgetRows);
            QObject::connect(model, &QAbstractItemModel::rowsInserted, view, forgetRows);
            QObject::connect(model, &QAbstractItemModel::rowsRemoved, view, forgetRows);
            QObject::connect(model, &QAbstractItemModel::rowsMoved, view, forgetRows);
        }
    }
    ~AccessibleRowList() override { forget(); }

    QAbstractItemView *view() const { return static_cast<QAbstractItemView *>(widget()); }

    int childCount() const override
    {
        return view()->model() ? view()->model()->rowCount(view()->rootIndex()) : 0;
    }
    QAccessibleInterface *child(int row) const override
    {
        if (row < 0 || row >= childCount())
            return nullptr;
        if (QWidget *widget = rowWidgetAt(view(), view()->model()->index(row, 0, view()->rootIndex())))
            return adopt(widget);
        if (const auto known = rows_.constFind(row); known != rows_.cend())
            return QAccessible::accessibleInterface(*known);
        auto *face = new AccessibleListRow(view(), row);
        rows_.insert(row, QAccessible::registerAccessibleInterface(face));
        return face;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        if (const auto *widget = qobject_cast<const QWidget *>(child->object());
            widget && widget->property(kRowProperty).isValid() && viewOfRowWidget(widget) == view())
            return widget->property(kRowProperty).toInt();
        for (auto it = rows_.cbegin(); it != rows_.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(at.row()) : nullptr;
    }

private:
    void forget()
    {
        for (const QAccessible::Id id : std::as_const(rows_))
            QAccessible::deleteAccessibleInterface(id);
        rows_.clear();
    }

    mutable QHash<int, QAccessible::Id> rows_;
};

} // namespace

QStringList shownTexts(const QWidget *row)
{
    QStringList texts;
    if (const QString own = ownText(row); !own.isEmpty())
        texts.append(own);
    collectTexts(row, row, texts);
    return texts;
}

void exposeRows(QAbstractItemView *view, RowActions actions)
{
    installAccessibleRoles();
    view->setProperty(kRowsProperty, static_cast<int>(actions));
    // While assistive technology listens, the view may have told it of its model already, with
    // the interface Qt makes for any view.
    if (!QAccessible::isActive())
        return;
    if (QAccessibleInterface *face = QAccessible::queryAccessibleInterface(view);
        face && !dynamic_cast<AccessibleRowList *>(face))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(face));
}

void markRowWidget(QWidget *widget, int row)
{
    widget->setProperty(kRowProperty, row);
    // Qt makes a widget's interface for its own notices (a label's new text, a widget shown)
    // whether or not assistive technology listens, so one made before the mark is replaced
    // now, not when assistive technology starts: a control inside the row leads up to the
    // row's interface found there.
    adopt(widget);
}

QAccessibleInterface *accessibleListPart(QWidget *widget)
{
    if (widget->property(kRowProperty).isValid() && viewOfRowWidget(widget))
        return new AccessibleRowWidget(widget);
    if (widget->property(kRowsProperty).isValid())
        if (auto *view = qobject_cast<QAbstractItemView *>(widget))
            return new AccessibleRowList(view);
    return nullptr;
}

} // namespace kuvra
