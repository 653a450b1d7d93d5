#pragma once

#include "flow_form.h"

#include "approval/approval_flow.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace kuvra::approvals {

// The page on which an owner adds, changes or deletes an approval flow: its change, switches,
// steps and rules. It only collects the flow and sends it as "approval.saveFlow" (or deletes it
// with "approval.deleteFlow"); the Head judges it. The page leaves after a successful save or
// delete and stays, as the user left it, after a failure. Switches and choices redraw it; what is
// typed is kept across redraws. Open it through inSection, under the section's providers and
// lookup, on the section's page stack.
class FlowEditor final : public QWidget {
    Q_OBJECT
public:
    explicit FlowEditor(std::optional<ApprovalFlow> flow, QWidget *parent = nullptr);

    const flow_form::Form &form() const { return form_; }

    QCoro::Task<void> save();
    QCoro::Task<void> remove();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Builds the content afresh from the form, keeping the scroll position.
    void redraw();
    QWidget *build();
    QWidget *stepCard(std::size_t index);
    QWidget *ruleCard(std::size_t index);
    // condition finds the condition in the form each time, as steps and rules come and go.
    QWidget *conditionRow(std::function<flow_form::Condition &()> condition);
    void leave();

    flow_form::Form form_;
    QScrollArea *scroll_;
    bool built_ = false;
};

} // namespace kuvra::approvals
