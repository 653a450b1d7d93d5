#include "accessible_role.h"

#include "ui/atoms/tap_target.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QVariant>
#include <QWindow>

namespace kuvra {
namespace {

const char *const kRoleProperty = "kuvraChoiceRole";
const char *const kWidgetRoleProperty = "kuvraAccessibleRole";

// A button of the app: a choice while it is checkable (its given role, or a radio button), a
// plain button otherwise. Its role and whether it is checkable are read at each question, for
// the interface may be made before the button is set up.
class AccessibleChoice final : public QAccessibleWidget {
public:
    explicit AccessibleChoice(QAbstractButton *button) : QAccessibleWidget(button, QAccessible::Button) {}

    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }

    QAccessible::Role role() const override
    {
        const QVariant given = button()->property(kRoleProperty);
        if (given.isValid())
            return static_cast<QAccessible::Role>(given.toInt());
        return button()->isCheckable() ? QAccessible::RadioButton : QAccessible::Button;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = button()->isCheckable();
        state.checked = button()->isChecked();
        state.pressed = button()->isDown();
        if (role() == QAccessible::PageTab)
            state.selected = button()->isChecked();
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty()) {
            text = button()->text();
            text.remove(QLatin1Char('&'));
            if (text.isEmpty())
                text = button()->toolTip();
        }
        return text;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (button()->isEnabled()) {
            if (button()->isCheckable())
                names.prepend(toggleAction());
            names.prepend(pressAction());
        }
        return names;
    }

    void doAction(const QString &action) override
    {
        if (action == pressAction() || action == toggleAction()) {
            if (button()->isEnabled())
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

void collectTexts(const QAccessibleInterface *node, QStringList &parts)
{
    for (int i = 0; i < node->childCount(); ++i) {
        const QAccessibleInterface *child = node->child(i);
        if (!child || child->state().invisible)
            continue;
        const QString name = child->text(QAccessible::Name);
        if (!name.isEmpty())
            parts.append(name);
        else
            collectTexts(child, parts);
    }
}

const char *const kActivatableProperty = "kuvraActivatable";

class AccessibleRow final : public QAccessibleWidget {
public:
    AccessibleRow(QWidget *row, QAccessible::Role role) : QAccessibleWidget(row, role) {}

    // Unnamed, the row reads as the texts it shows.
    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t != QAccessible::Name || !text.isEmpty())
            return text;
        QStringList parts;
        collectTexts(this, parts);
        return parts.join(QStringLiteral(", "));
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &action) override
    {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (!widget()->isEnabled())
            return;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(widget(), &press);
    }
};

const char *const kRowsProperty = "kuvraActivatableRows";

void sendKey(QWidget *to, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &release);
}

// One row of a list view: not a widget, so it lives in the accessibility cache under an id the
// list keeps while the model holds the same rows.
class AccessibleListRow final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    AccessibleListRow(QAbstractItemView *view, int row, bool withMenu) : view_(view), row_(row), withMenu_(withMenu) {}

    bool isValid() const override { return view_ && view_->model() && row_ < view_->model()->rowCount(); }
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
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.selectable = true;
        const QModelIndex at = index();
        state.selected = view_->selectionModel() && view_->selectionModel()->isSelected(at);
        state.focused = view_->hasFocus() && view_->currentIndex() == at;
        state.invisible = !view_->isVisible() || !view_->viewport()->rect().intersects(view_->visualRect(at));
        state.offscreen = state.invisible;
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        if (!isValid() || !view_->isEnabled())
            return {};
        QStringList names{pressAction()};
        if (withMenu_)
            names.append(showMenuAction());
        return names;
    }
    void doAction(const QString &action) override
    {
        if (!actionNames().contains(action))
            return;
        view_->setCurrentIndex(index());
        sendKey(view_, action == pressAction() ? Qt::Key_Return : Qt::Key_Menu);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QModelIndex index() const { return view_->model()->index(row_, 0, view_->rootIndex()); }

    QPointer<QAbstractItemView> view_;
    int row_;
    bool withMenu_;
};

// A list view whose children are its rows. The rows' interfaces are made when asked for and let
// go whenever the model changes its rows.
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
        if (const auto known = rows_.constFind(row); known != rows_.cend())
            return QAccessible::accessibleInterface(*known);
        auto *face = new AccessibleListRow(view(), row, view()->property(kRowsProperty).toInt() == 2);
        rows_.insert(row, QAccessible::registerAccessibleInterface(face));
        return face;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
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

// Every object that asks for an accessible interface passes here, Qt WebEngine's own items too.
// That library is built without type information, so the undefined-behaviour sanitizer cannot
// check their dynamic type and reports a valid QObject as a bad one. Only calls into Qt's own
// code are made before the object is known to be a widget (qobject_cast<QWidget *> would run
// Qt's inline, instrumented isWidgetType on it), and this function's calls are not checked.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((no_sanitize("vptr")))
#endif
QAccessibleInterface *roleFactory(const QString &, QObject *object)
{
    auto *widget = static_cast<QWidget *>(QWidget::staticMetaObject.cast(object));
    if (!widget)
        return nullptr;
    if (widget->property(kRowsProperty).isValid())
        if (auto *view = qobject_cast<QAbstractItemView *>(widget))
            return new AccessibleRowList(view);
    const QVariant rowRole = widget->property(kActivatableProperty);
    if (rowRole.isValid())
        return new AccessibleRow(widget, static_cast<QAccessible::Role>(rowRole.toInt()));
    const QVariant widgetRole = widget->property(kWidgetRoleProperty);
    if (widgetRole.isValid())
        return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(widgetRole.toInt()));
    auto *button = qobject_cast<QAbstractButton *>(object);
    if (!button)
        return nullptr;
    if (button->property(kRoleProperty).isValid() || qobject_cast<TapTarget *>(button))
        return new AccessibleChoice(button);
    return nullptr;
}

} // namespace

void installAccessibleRoles()
{
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    (void)installed;
}

void markAsChoice(QAbstractButton *button, QAccessible::Role role)
{
    installAccessibleRoles();
    button->setProperty(kRoleProperty, static_cast<int>(role));
}

void setAccessibleRole(QWidget *widget, QAccessible::Role role)
{
    installAccessibleRoles();
    widget->setProperty(kWidgetRoleProperty, static_cast<int>(role));
}

void markAsAlert(QWidget *alert, const QString &text)
{
    setAccessibleRole(alert, QAccessible::AlertMessage);
    alert->setAccessibleName(text);
}

void announce(QWidget *alert)
{
    QAccessibleEvent shown(alert, QAccessible::Alert);
    QAccessible::updateAccessibility(&shown);
}

void makeActivatable(QWidget *row, QAccessible::Role role)
{
    installAccessibleRoles();
    row->setProperty(kActivatableProperty, static_cast<int>(role));
}

void makeRowsActivatable(QAbstractItemView *view, bool withMenus)
{
    installAccessibleRoles();
    view->setProperty(kRowsProperty, withMenus ? 2 : 1);
}

} // namespace kuvra
