#pragma once

#include "theme/material/text_theme.h"

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLayout;
class QWidget;

namespace kuvra {

class ShellLink;
class StyledText;
struct AppTheme;

namespace phone {

using Json = nlohmann::json;

// Runs onChange on every change notice of topic (and on every "anything may have changed" after
// a connection) for as long as it lives; owner going away ends it too.
class TopicWatch {
public:
    TopicWatch(ShellLink &link, const QString &topic, QObject *owner, std::function<void()> onChange);
    ~TopicWatch();
    TopicWatch(const TopicWatch &) = delete;
    TopicWatch &operator=(const TopicWatch &) = delete;

private:
    std::function<void()> stop_;
};

// The answer of a call that reads a panel's state, when it is an object; none when the call fails
// or answers anything else, and the panel then keeps what it showed until the next notice.
QCoro::Task<std::optional<Json>> readState(std::shared_ptr<ShellLink> link, QString call);

// The text under key, or an empty text when it is absent or not a text.
QString textAt(const Json &object, const char *key);
bool isText(const Json &object, const char *key);

// Text in a style of the theme, named for tests.
StyledText *styledText(const QString &text, const char *name, std::function<TextStyle(const AppTheme &)> style);
TextStyle bodyStyle(const AppTheme &theme);
TextStyle smallStyle(const AppTheme &theme);
TextStyle titleStyle(const AppTheme &theme);
TextStyle errorStyle(const AppTheme &theme);

// An indeterminate progress indicator; thin draws it as a bar a few pixels high.
QWidget *progressIndicator(const char *name, bool thin = false);

// Deletes every item of layout from index on, widgets included.
void clearLayout(QLayout *layout, int from = 0);

} // namespace phone
} // namespace kuvra
