/*
 * Holds what the panels of the phone page share: following a topic, reading JSON without throwing
 * on a missing or mistyped field, themed labels and emptying layouts. A panel typically owns a
 * TopicWatch whose callback calls readState() and then redraws from the answer.
 */
#include "phone_support.h"

#include "head_link/shell_link.h"
#include "sync/detach.h"
#include "theme/material/app_theme.h"
#include "ui/atoms/styled_text.h"

#include <QLayout>
#include <QProgressBar>

namespace kuvra::phone {
namespace {

// Ends at the first false notice or once owner is gone. owner is checked after each wait and
// before onChange, which may hold a bare pointer to it.
QCoro::Task<void> follow(QPointer<QObject> owner, TopicChanges changes, std::function<void()> onChange)
{
    while (true) {
        auto next = changes.next();
        const auto changed = co_await next;
        if (!changed || !owner)
            co_return;
        onChange();
    }
}

} // namespace

// A failed call and an answer that is not an object both give none, so a caller can use object
// lookups on any value it receives.
QCoro::Task<std::optional<Json>> readState(std::shared_ptr<ShellLink> link, QString call)
{
    try {
        auto reading = link->call(call);
        Json answer = co_await reading;
        if (answer.is_object())
            co_return answer;
    } catch (...) {
    }
    co_return std::nullopt;
}

TopicWatch::TopicWatch(ShellLink &link, const QString &topic, QObject *owner, std::function<void()> onChange)
{
    TopicChanges changes = link.changesOf(topic);
    // Kept as a closure so that the destructor can end the subscription without the class storing
    // a TopicChanges.
    stop_ = [changes]() mutable { changes.stop(); };
    detach(follow(owner, changes, std::move(onChange)), "Following the Head's change notices");
}

TopicWatch::~TopicWatch()
{
    stop_();
}

QString textAt(const Json &object, const char *key)
{
    return isText(object, key) ? QString::fromStdString(object.at(key).get<std::string>()) : QString();
}

// Accepts any JSON value: one that is not an object, such as null or a list, gives false instead
// of making find() or at() throw in the callers.
bool isText(const Json &object, const char *key)
{
    if (!object.is_object())
        return false;
    const auto found = object.find(key);
    return found != object.end() && found->is_string();
}

StyledText *styledText(const QString &text, const char *name, std::function<TextStyle(const AppTheme &)> style)
{
    auto *label = new StyledText(text, std::move(style));
    label->setObjectName(QString::fromLatin1(name));
    label->setAccessibleName(text);
    return label;
}

TextStyle bodyStyle(const AppTheme &theme)
{
    return theme.textTheme.bodyMedium.withColor(theme.scheme.onSurface);
}

TextStyle smallStyle(const AppTheme &theme)
{
    return theme.textTheme.bodySmall.withColor(theme.scheme.onSurfaceVariant);
}

TextStyle titleStyle(const AppTheme &theme)
{
    return theme.textTheme.titleMedium.withColor(theme.scheme.onSurface);
}

TextStyle errorStyle(const AppTheme &theme)
{
    return theme.textTheme.bodyMedium.withColor(theme.scheme.error);
}

QWidget *progressIndicator(const char *name, bool thin)
{
    auto *progress = new QProgressBar;
    progress->setObjectName(QString::fromLatin1(name));
    // Qt draws a range from 0 to 0 as a busy bar without a percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    if (thin)
        progress->setMaximumHeight(4);
    return progress;
}

void clearLayout(QLayout *layout, int from)
{
    // Taking an item shifts the later ones down, so the index stays at from. With three items and
    // from 1, index 1 is taken twice and item 0 remains.
    while (layout->count() > from) {
        QLayoutItem *item = layout->takeAt(from);
        if (QWidget *widget = item->widget()) {
            // Deletion waits for the event loop, because the widget may be the one whose handler
            // led here; hiding it makes it disappear at once.
            widget->hide();
            widget->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearLayout(inner);
        }
        // The item taken out belongs to this code. For a nested layout the item is the layout
        // itself, which was emptied just above.
        delete item;
    }
}

} // namespace kuvra::phone
