#include "accessible_role.h"

#include "ui/atoms/accessible_list.h"
#include "ui/atoms/tap_target.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QVariant>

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
    if (QAccessibleInterface *part = accessibleListPart(widget))
        return part;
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

} // namespace kuvra
