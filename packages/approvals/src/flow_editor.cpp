/*
 * Edits one approval flow through a single Form that holds all the state, while the controls are
 * throwaway views of it. The constructor makes the fixed bar and an empty scroll area; the first
 * show calls redraw, which puts in what build lays out with stepCard, ruleCard and conditionRow.
 * Handlers write into the form first; choices and switches then redraw, since they can alter what
 * else is shown, while text fields do not, so typing keeps its focus. Save and remove turn the
 * form into command arguments, send them and call leave on success.
 */
#include "flow_editor.h"

#include "approval_backend.h"
#include "approval_lookup.h"
#include "approval_strings.h"
#include "lookup_scope.h"
#include "screen_helpers.h"
#include "text_styles.h"

#include "core/providers/provider_scope.h"
#include "core/routing/page_stack.h"
#include "theme/material/app_fonts.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/app_icon_button.h"
#include "ui/atoms/count_badge.h"
#include "ui/molecules/app_field.h"
#include "ui/molecules/app_select.h"
#include "ui/organisms/app_card.h"

#include "sync/canonical_json.h"
#include "sync/detach.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kuvra::approvals {
namespace {

using Json = nlohmann::json;
using flow_form::Condition;
using flow_form::Form;
using flow_form::Rule;
using flow_form::Step;

constexpr char16_t addIcon = 0xE145;
constexpr char16_t deleteIcon = 0xE872;

const std::vector<QString> &operators()
{
    // Built once and handed out by reference, so that begin and end taken from two separate calls,
    // as conditionRow does, belong to the same vector.
    static const std::vector<QString> all{QStringLiteral("eq"), QStringLiteral("ne"), QStringLiteral("gt"),
        QStringLiteral("gte"), QStringLiteral("lt"), QStringLiteral("lte")};
    return all;
}

// Compares op with each wire text to find its caption; an operator that matches none comes back as
// it is.
QString operatorLabel(const QString &op)
{
    const auto &o = approvalStrings().rule.operators;
    const std::pair<const char *, const Text *> labels[]
        = {{"eq", &o.eq}, {"ne", &o.ne}, {"gt", &o.gt}, {"gte", &o.gte}, {"lt", &o.lt}, {"lte", &o.lte}};
    for (const auto &[wireText, label] : labels) {
        if (op == QLatin1String(wireText))
            return *label;
    }
    return op;
}

// The switch has no default, so a compiler that warns about unhandled enum values can point here
// when an action is added. A value outside the cases falls through to its wire text.
QString onRejectLabel(OnRejectAction action)
{
    const auto &m = approvalStrings().flows.onRejectModes;
    switch (action) {
    case OnRejectAction::rejectAll:
        return m.rejectAll;
    case OnRejectAction::stop:
        return m.stop;
    case OnRejectAction::backToPrevious:
        return m.backToPrevious;
    case OnRejectAction::backToStart:
        return m.backToStart;
    case OnRejectAction::continueFlow:
        return m.continueFlow;
    }
    return wireText(action);
}

// Only the three types that stepCard offers have captions, so this switch does need a default: the
// others show their wire text.
QString approverTypeLabel(ApproverType type)
{
    const auto &t = approvalStrings().step.approverTypes;
    switch (type) {
    case ApproverType::role:
        return t.role;
    case ApproverType::user:
        return t.user;
    case ApproverType::nodeManager:
        return t.nodeManager;
    default:
        return wireText(type);
    }
}

// Without a default for the same reason as in onRejectLabel.
QString ruleActionLabel(RuleAction action)
{
    const auto &a = approvalStrings().rule.actions;
    switch (action) {
    case RuleAction::addStep:
        return a.addStep;
    case RuleAction::skipStep:
        return a.skipStep;
    case RuleAction::routeTo:
        return a.routeTo;
    case RuleAction::requireApprover:
        return a.requireApprover;
    }
    return wireText(action);
}

// Returned without a parent; the layout it is added to puts it under its widget, which then owns
// it.
QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

QCheckBox *toggle(const QString &label, const char *name, bool value, std::function<void(bool)> changed)
{
    auto *box = new QCheckBox(label);
    box->setObjectName(QString::fromLatin1(name));
    // Set before the connection is made. The other way round, a switch stored as on would call
    // changed while it is being built, and a handler that redraws would start another build from
    // inside this one.
    box->setChecked(value);
    QObject::connect(box, &QCheckBox::toggled, box, [changed = std::move(changed)](bool on) { changed(on); });
    return box;
}

AppField *field(const QString &label, const char *name, const QString &text, std::function<void(const QString &)> changed,
    bool numeric = false)
{
    AppField::Options options;
    // The form keeps numeric fields as text too; putInt later sends the text only if it reads as a
    // whole number.
    if (numeric)
        options.keyboardType = Qt::ImhFormattedNumbersOnly;
    auto *edit = new AppField(label, options);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setText(text);
    // Set after the first text, so that only the user's typing reaches the form.
    QObject::connect(edit->lineEdit(), &QLineEdit::textChanged, edit, std::move(changed));
    return edit;
}

// One helper for texts, enums and step numbers: labelOf turns a value into its caption and changed
// receives the picked one. An empty value means that nothing is chosen.
template<typename T>
AppSelect<T> *choice(const QString &label, const char *name, std::optional<T> value, QList<T> options,
    std::function<QString(const T &)> labelOf, std::function<void(const T &)> changed,
    const QString &placeholder = QString())
{
    auto *select = new AppSelect<T>(std::move(value), std::move(options), std::move(changed), label,
        std::move(labelOf), placeholder);
    select->setObjectName(QString::fromLatin1(name));
    return select;
}

} // namespace

// The form is filled before the bar is made, because the title and the delete button depend on
// whether form_.flow is set. The content waits for showEvent.
FlowEditor::FlowEditor(std::optional<ApprovalFlow> flow, QWidget *parent)
    : QWidget(parent), form_(Form::from(flow, approvalStrings().flows.firstStep)), scroll_(new QScrollArea)
{
    setObjectName(QStringLiteral("flowEditor"));
    const auto &s = approvalStrings().flows;
    setWindowTitle(form_.flow ? s.edit : s.add);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(20, 8, 20, 8);
    bar->setSpacing(8);
    bar->addStretch(1);
    // Callbacks hold the editor through a QPointer, so one that fires after the editor is gone
    // does nothing.
    QPointer<FlowEditor> self(this);
    // A new flow has no id to delete by, so the button is made only for a stored one.
    if (form_.flow) {
        auto *remove = new AppIconButton(
            deleteIcon,
            [self] {
                if (self)
                    detach(self->remove(), "Flow delete");
            },
            AppIconButtonVariant::ghost, s.deleteFlow);
        remove->setObjectName(QStringLiteral("deleteFlow"));
        bar->addWidget(remove);
    }
    auto *save = new AppButton(s.save, [self] {
        if (self)
            detach(self->save(), "Flow save");
    });
    save->setObjectName(QStringLiteral("saveFlow"));
    bar->addWidget(save);
    layout->addLayout(bar);

    // Lets the content follow the width of the scroll area; otherwise it would keep its own
    // preferred size.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll_, 1);
}

// The first show builds the content. Later shows leave the controls as they are, since handlers
// redraw whenever the form calls for it.
void FlowEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The lookup is reachable only once the page sits in the section.
    if (!built_) {
        built_ = true;
        redraw();
    }
}

// Rebuilds everything from form_, so a control can affect others without knowing them. Anything
// not stored in the form, such as keyboard focus, is lost here.
void FlowEditor::redraw()
{
    // Read before the old content is taken out, as the bar's range, and its value with it, can
    // shrink once that content is gone.
    const int position = scroll_->verticalScrollBar()->value();
    // A choice redraws from inside its own handler: the old controls go once that has returned.
    if (QWidget *old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll_->setWidget(build());
    QPointer<QScrollArea> scroll(scroll_);
    // The bar's range follows the layout of the new content, which may settle only once control is
    // back in the event loop. Set too early, a position of 600 against a range still ending at 0
    // would be cut to 0.
    QTimer::singleShot(0, scroll_, [scroll, position] {
        if (scroll)
            scroll->verticalScrollBar()->setValue(position);
    });
}

// Lays the page out from top to bottom and returns it without a parent; setWidget in redraw takes
// ownership. It only reads the form, and the handlers made here change it later.
QWidget *FlowEditor::build()
{
    const auto &s = approvalStrings().flows;
    const auto lookup = LookupScope::of(this);
    QPointer<FlowEditor> self(this);
    // Redraws at once despite its name; what comes later is the deletion of the old controls.
    // Handlers must therefore write to the form before they call it, or the new controls show the
    // old value.
    const auto redrawLater = [self] {
        if (self)
            self->redraw();
    };

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("flowContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(10);

    // No redraw here: it would replace the very field the user is typing in.
    column->addWidget(field(s.name, "flowName", form_.name, [self](const QString &text) {
        if (self)
            self->form_.name = text;
    }));

    QList<QString> methods;
    for (const auto &[method, action] : lookup->actions)
        methods.append(method);
    // The change decides which fields conditions can use, so picking another one redraws the step
    // and rule cards as well.
    auto *change = choice<QString>(
        s.change, "flowChange", form_.action, methods,
        [lookup](const QString &method) { return lookup->actionLabel(method); },
        [self, redrawLater](const QString &method) {
            if (!self)
                return;
            self->form_.action = method;
            redrawLater();
        });
    // The change can be picked only while the flow is new. Form::toJson also derives the code from
    // it at that time and sends no code for a stored flow.
    change->setEnabled(!form_.flow);
    column->addWidget(change);

    // A new flow gets no such switch and goes out with the form's initial value.
    if (form_.flow)
        column->addWidget(toggle(s.active, "flowActive", form_.active, [self, redrawLater](bool on) {
            if (self)
                self->form_.active = on;
            redrawLater();
        }));
    // The pointer to member serves both to read the switch for display and to write it in the
    // handler. The outer lambda may capture by reference as it is called only within build; the
    // inner one outlives build and copies what it needs.
    const auto flag = [&](const QString &label, const char *name, bool Form::*member) {
        column->addWidget(toggle(label, name, form_.*member, [self, member, redrawLater](bool on) {
            if (self)
                self->form_.*member = on;
            redrawLater();
        }));
    };
    flag(s.sequential, "flowSequential", &Form::sequential);
    flag(s.requireAll, "flowRequireAll", &Form::requireAll);
    flag(s.selfApproval, "flowSelfApproval", &Form::selfApproval);
    column->addWidget(field(
        s.timeout, "flowTimeout", form_.timeout,
        [self](const QString &text) {
            if (self)
                self->form_.timeout = text;
        },
        true));
    flag(s.autoApprove, "flowAutoApprove", &Form::autoApprove);
    column->addWidget(choice<OnRejectAction>(
        s.onReject, "flowOnReject", form_.onReject,
        {OnRejectAction::rejectAll, OnRejectAction::stop, OnRejectAction::backToPrevious, OnRejectAction::backToStart,
            OnRejectAction::continueFlow},
        onRejectLabel, [self, redrawLater](const OnRejectAction &action) {
            if (!self)
                return;
            self->form_.onReject = action;
            redrawLater();
        }));

    column->addWidget(divider());
    column->addWidget(styles::named(s.steps, "stepsHeading", styles::heading));
    // Each card's handlers hold its index. That works because adding or removing a step redraws,
    // which gives the cards fresh indexes.
    for (std::size_t index = 0; index < form_.steps.size(); ++index)
        column->addWidget(stepCard(index));
    auto *addStep = new AppButton(
        s.addStep,
        [self, redrawLater] {
            if (!self)
                return;
            self->form_.steps.push_back(Step{});
            redrawLater();
        },
        AppButtonVariant::ghost);
    addStep->setObjectName(QStringLiteral("addStep"));
    addStep->setIcon(addIcon);
    column->addWidget(addStep, 0, Qt::AlignLeft);

    column->addWidget(divider());
    column->addWidget(styles::named(s.rules, "rulesHeading", styles::heading));
    for (std::size_t index = 0; index < form_.rules.size(); ++index)
        column->addWidget(ruleCard(index));
    // Null when no change is chosen or the lookup does not have it.
    const LookupAction *action = form_.action ? lookup->actions.find(*form_.action) : nullptr;
    // A rule compares a field of the change. Without a known change that has at least one field
    // this function stays empty, and the button gets nothing to call.
    std::function<void()> addRule;
    if (action && !action->fields.empty()) {
        const QString first = action->fields.begin()->first;
        addRule = [self, redrawLater, first] {
            if (!self)
                return;
            Rule rule;
            // A new rule starts with a field because Form::toJson leaves out rules that have none.
            rule.condition.field = first;
            self->form_.rules.push_back(rule);
            redrawLater();
        };
    }
    auto *addRuleButton = new AppButton(s.addRule, addRule, AppButtonVariant::ghost);
    addRuleButton->setObjectName(QStringLiteral("addRule"));
    addRuleButton->setIcon(addIcon);
    column->addWidget(addRuleButton, 0, Qt::AlignLeft);
    // Takes up the spare height, so that a short form stays at the top.
    column->addStretch(1);
    return content;
}

// Builds the card for the step at index. The reference to the step serves only while building;
// handlers look it up again by index, as adding or erasing steps can move the vector's elements.
QWidget *FlowEditor::stepCard(std::size_t index)
{
    const auto &s = approvalStrings().step;
    const auto lookup = LookupScope::of(this);
    const LookupAction *action = form_.action ? lookup->actions.find(*form_.action) : nullptr;
    const bool hasFields = action && !action->fields.empty();
    const Step &step = form_.steps[index];
    QPointer<FlowEditor> self(this);
    // Makes a handler from apply, which writes one value into the step. The bounds check covers a
    // control of an older card that still fires: after the second of two steps is removed, index 1
    // is not below size 1, so nothing is written. Pass true for redraw where a picked value can
    // change what is shown, false for typed text.
    const auto edit = [self, index](auto apply, bool redraw) {
        return [self, index, apply, redraw](const auto &value) {
            if (!self || index >= self->form_.steps.size())
                return;
            apply(self->form_.steps[index], value);
            if (redraw)
                self->redraw();
        };
    };

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    // The index counts from 0 and the badge from 1, the same numbering in which rules point at a
    // step.
    header->addWidget(new CountBadge(static_cast<int>(index + 1), 999), 0, Qt::AlignVCenter);
    header->addWidget(field(s.name, "stepName", step.name,
                          edit([](Step &st, const QString &text) { st.name = text; }, false)),
        1);
    // The button is missing when one step is left, so removing can never empty the list.
    if (form_.steps.size() > 1) {
        auto *remove = new AppIconButton(
            icons::close,
            [self, index] {
                if (!self || index >= self->form_.steps.size())
                    return;
                // Later steps move down by one, and the redraw renumbers their cards.
                self->form_.steps.erase(self->form_.steps.begin() + static_cast<std::ptrdiff_t>(index));
                self->redraw();
            },
            AppIconButtonVariant::ghost, s.remove);
        remove->setObjectName(QStringLiteral("removeStep"));
        header->addWidget(remove, 0, Qt::AlignVCenter);
    }
    column->addLayout(header);

    // A stored type outside this list leaves the choice without a selection. It stays in the form
    // and is sent again unless the user picks another.
    const QList<ApproverType> types{ApproverType::role, ApproverType::user, ApproverType::nodeManager};
    auto *type = choice<ApproverType>(s.approver, "approverType",
        types.contains(step.approverType) ? std::optional(step.approverType) : std::nullopt, types,
        approverTypeLabel, edit([](Step &st, const ApproverType &chosen) { st.approverType = chosen; }, true),
        // A type the page does not offer shows as it is stored.
        wireText(step.approverType));
    column->addWidget(type);
    // Role and person each show only for their own type. The hidden one keeps its value in the
    // form, so switching back brings it up again, and Step::toJson sends just the one that fits.
    if (step.approverType == ApproverType::role)
        column->addWidget(field(
            s.role, "stepRole", step.role, edit([](Step &st, const QString &text) { st.role = text; }, false)));
    if (step.approverType == ApproverType::user) {
        QList<QString> people;
        for (const auto &[person, certificate] : lookup->approvers)
            people.append(person);
        // Works on the approver's key, which becomes approver_id, and shows the name from the
        // lookup.
        column->addWidget(choice<QString>(
            s.approver, "stepApprover", step.approverId, people,
            [lookup](const QString &person) { return lookup->name(person); },
            edit([](Step &st, const QString &person) { st.approverId = person; }, true)));
    }

    auto *numbers = new QHBoxLayout;
    numbers->setSpacing(8);
    numbers->addWidget(field(
        s.quorum, "stepQuorum", step.quorum, edit([](Step &st, const QString &text) { st.quorum = text; }, false),
        true));
    numbers->addWidget(field(
        s.timeout, "stepTimeout", step.timeout, edit([](Step &st, const QString &text) { st.timeout = text; }, false),
        true));
    numbers->addWidget(field(
        s.reminder, "stepReminder", step.reminder,
        edit([](Step &st, const QString &text) { st.reminder = text; }, false), true));
    column->addLayout(numbers);
    column->addWidget(field(s.escalation, "stepEscalation", step.escalation,
        edit([](Step &st, const QString &text) { st.escalation = text; }, false)));
    column->addWidget(toggle(
        s.canDelegate, "stepCanDelegate", step.canDelegate, edit([](Step &st, bool on) { st.canDelegate = on; }, true)));
    // A skip condition needs a field to compare, so without fields the switch is not offered;
    // canSkip then keeps its stored value and is still sent.
    if (hasFields) {
        const QString first = action->fields.begin()->first;
        column->addWidget(toggle(s.canSkip, "stepCanSkip", step.canSkip, edit(
                                                                              [first](Step &st, bool on) {
                                                                                  // Gives an empty condition the first field, because
                                                                                  // Step::toJson sends the condition only if it has
                                                                                  // one. A field picked earlier is kept, so switching
                                                                                  // off and on again brings the old condition back.
                                                                                  st.canSkip = on;
                                                                                  if (!st.skip.field)
                                                                                      st.skip.field = first;
                                                                              },
                                                                              true)));
        if (step.canSkip)
            column->addWidget(conditionRow([self, index]() -> Condition & { return self->form_.steps[index].skip; }));
    }

    auto *card = new AppCard(body, {}, {}, 14);
    card->setObjectName(QStringLiteral("stepCard"));
    return card;
}

// Builds one rule from its condition, its action and the controls that action needs. Unlike steps,
// rules can all be removed, so every card has the button.
QWidget *FlowEditor::ruleCard(std::size_t index)
{
    const auto &s = approvalStrings().rule;
    const Rule &rule = form_.rules[index];
    QPointer<FlowEditor> self(this);
    // Works like edit in stepCard, but on the rules.
    const auto edit = [self, index](auto apply, bool redraw) {
        return [self, index, apply, redraw](const auto &value) {
            if (!self || index >= self->form_.rules.size())
                return;
            apply(self->form_.rules[index], value);
            if (redraw)
                self->redraw();
        };
    };

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->addWidget(styles::named(s.when, "ruleWhen", styles::title), 1);
    auto *remove = new AppIconButton(
        icons::close,
        [self, index] {
            if (!self || index >= self->form_.rules.size())
                return;
            // Rule::toJson names a rule by its position, so those after this one get new names:
            // with the first gone, rule-2 is sent as rule-1.
            self->form_.rules.erase(self->form_.rules.begin() + static_cast<std::ptrdiff_t>(index));
            self->redraw();
        },
        AppIconButtonVariant::ghost, s.remove);
    remove->setObjectName(QStringLiteral("removeRule"));
    header->addWidget(remove);
    column->addLayout(header);
    column->addWidget(conditionRow([self, index]() -> Condition & { return self->form_.rules[index].condition; }));

    // The choice's caption reads "Then".
    column->addWidget(choice<RuleAction>(s.then, "ruleAction", rule.action,
        {RuleAction::addStep, RuleAction::skipStep, RuleAction::routeTo, RuleAction::requireApprover},
        ruleActionLabel, edit([](Rule &r, const RuleAction &chosen) { r.action = chosen; }, true)));

    // Adding a step points at no existing one; the other three actions do and show the number.
    if (rule.action != RuleAction::addStep) {
        // With no step on the page the choice has nothing to offer; the stored number stays.
        const auto steps = static_cast<std::int64_t>(form_.steps.size());
        QList<std::int64_t> numbers;
        for (std::int64_t n = 1; n <= steps; ++n)
            numbers.append(n);
        std::optional<std::int64_t> shown;
        // The clamp needs a lower bound no higher than the upper one, hence the check for steps
        // first. It affects only what is shown: with 2 steps a stored 5 appears as 2, and the form
        // changes when the user picks a number.
        if (steps > 0)
            shown = std::clamp<std::int64_t>(rule.stepOrder, 1, steps);
        auto *step = choice<std::int64_t>(
            s.stepNumber, "ruleStep", shown, numbers, [](const std::int64_t &n) { return QString::number(n); },
            edit([](Rule &r, const std::int64_t &n) { r.stepOrder = n; }, true));
        step->setEnabled(steps > 0);
        column->addWidget(step);
    }
    // Skipping involves no approver; for the other actions the role goes into action_config.
    if (rule.action != RuleAction::skipStep)
        column->addWidget(field(approvalStrings().step.role, "ruleRole", rule.role,
            edit([](Rule &r, const QString &text) { r.role = text; }, false)));

    auto *card = new AppCard(body, {}, {}, 14);
    card->setObjectName(QStringLiteral("ruleCard"));
    return card;
}

// Serves both a step's skip condition and a rule's condition, without knowing which it edits. The
// reference that condition returns must not be kept in a handler, as a later change to the steps
// or rules can make it dangle.
QWidget *FlowEditor::conditionRow(std::function<Condition &()> condition)
{
    const auto &s = approvalStrings().rule;
    const auto lookup = LookupScope::of(this);
    const LookupAction *action = form_.action ? lookup->actions.find(*form_.action) : nullptr;
    QList<QString> keys;
    if (action) {
        for (const auto &[key, label] : action->fields)
            keys.append(key);
    }
    const Condition &current = condition();
    QPointer<FlowEditor> self(this);

    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("condition"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // A field the chosen change does not have, for instance after another change was picked, shows
    // as not chosen.
    const std::optional<QString> shownField
        = current.field && keys.contains(*current.field) ? current.field : std::nullopt;
    layout->addWidget(choice<QString>(
                          s.field, "conditionField", shownField, keys,
                          [action](const QString &key) {
                              // Falls back to the key itself when there is no caption for it.
                              const QString *label = action ? action->fields.find(key) : nullptr;
                              return label ? *label : key;
                          },
                          [self, condition](const QString &key) {
                              if (!self)
                                  return;
                              // Call condition only after the check of self, because the functions
                              // passed in reach the form through self.
                              condition().field = key;
                              self->redraw();
                          }),
        1);
    const bool known = std::find(operators().begin(), operators().end(), current.op) != operators().end();
    layout->addWidget(choice<QString>(
                          s.comparison, "conditionOperator", known ? current.op : QStringLiteral("eq"),
                          QList<QString>(operators().begin(), operators().end()), operatorLabel,
                          [self, condition](const QString &op) {
                              if (!self)
                                  return;
                              condition().op = op;
                              self->redraw();
                          }),
        1);
    // Kept as typed; flow_form::value gives it a JSON type when the flow is sent, so 12 goes as a
    // number and yes as true.
    layout->addWidget(field(s.value, "conditionValue", current.value,
                          [self, condition](const QString &text) {
                              if (self)
                                  condition().value = text;
                          }),
        1);
    return row;
}

QCoro::Task<void> FlowEditor::save()
{
    // Without a change and a name nothing is sent and the page stays open.
    if (!form_.canSave())
        co_return;
    // The page can be closed while the command is under way, so after the wait it is reached only
    // through this pointer.
    QPointer<FlowEditor> self(this);
    ProviderContainer &providers = ProviderScope::of(this);
    const std::shared_ptr<ApprovalBackend> backend = providers.read(approvalBackendProvider);
    // Taken before the first wait and copied into the lambda, so what the user types while the
    // command is under way does not get into it.
    const Json arguments = form_.saveArguments(providers.read(approvalClockProvider)->nowMs());
    auto guarded = guard(this, [backend, arguments]() -> QCoro::Task<void> {
        // What the signed command could not carry fails here, before anything goes.
        canonicalJson(arguments);
        auto sending = backend->command(QStringLiteral("approval.saveFlow"), arguments);
        co_await sending;
    });
    const bool saved = co_await guarded;
    // A false result leaves the page open with the form untouched, so the user can try again.
    if (saved && self)
        self->leave();
}

QCoro::Task<void> FlowEditor::remove()
{
    // The bar has no delete button for a new flow, but this method is public and reads the id
    // below, so it checks for itself.
    if (!form_.flow)
        co_return;
    QPointer<FlowEditor> self(this);
    const std::shared_ptr<ApprovalBackend> backend = ProviderScope::of(this).read(approvalBackendProvider);
    const Json arguments{{"id", form_.flow->id.toStdString()}};
    auto guarded = guard(this, [backend, arguments]() -> QCoro::Task<void> {
        auto sending = backend->command(QStringLiteral("approval.deleteFlow"), arguments);
        co_await sending;
    });
    const bool deleted = co_await guarded;
    if (deleted && self)
        self->leave();
}

// Pops only while this page is on top and visible. The user may have moved on during the wait, and
// pop would then take away a different page. The editor may not outlive the pop, so callers do
// nothing after this.
void FlowEditor::leave()
{
    PageStack *stack = PageStack::of(this);
    if (stack && stack->top() == this && isVisible())
        stack->pop();
}

} // namespace kuvra::approvals
