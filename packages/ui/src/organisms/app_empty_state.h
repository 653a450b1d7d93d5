#pragma once

#include <QWidget>

#include <functional>

namespace kuvra {

class AppButton;

// What a list shows when it has nothing: an icon in a tinted circle, a title, a message, and
// optionally one action.
class AppEmptyState final : public QWidget {
    Q_OBJECT
public:
    AppEmptyState(char16_t icon, const QString &title, const QString &message, const QString &actionLabel = QString(),
                  std::function<void()> onAction = {}, QWidget *parent = nullptr);

    // The action's button, when there is an action label.
    AppButton *actionButton() const { return action_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppButton *action_ = nullptr;
};

} // namespace kuvra
