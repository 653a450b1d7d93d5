/*
 * Draws the approval section as a page of tabs that load again when the Head reports changes. The
 * page watches the lookup of names and passes each new one to build(), which picks the tabs this
 * device gets, makes a new header and bar, and moves surviving tabs into the new content. Each tab
 * watches its own list through load() and draws it in fill(), using the lookup the page last
 * handed down. Callbacks that reach back to a widget hold a QPointer and test it first, since they
 * can run after the widget is gone.
 */
#include "approval_page.h"

#include "approval_backend.h"
#include "approval_lookup.h"
#include "approval_strings.h"
#include "certify_dialog.h"
#include "delegate_dialog.h"
#include "flow_editor.h"
#include "lookup_scope.h"
#include "request_page.h"
#include "screen_helpers.h"
#include "text_styles.h"
#include "watched.h"

#include "approval/approval_delegate.h"
#include "approval/approval_flow.h"

#include "core/providers/provider_scope.h"
#include "core/routing/page_stack.h"
#include "ui/section/long_list.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/app_icon_button.h"
#include "ui/organisms/app_card.h"

#include "sync/detach.h"
#include "sync/errors.h"
#include "sync/json_read.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace kuvra::approvals {

using Json = nlohmann::json;
using Tab = ApprovalPage::Tab;

namespace {

// Icon font code points.
constexpr char16_t addIcon = 0xE145;
constexpr char16_t routeIcon = 0xEACD;
constexpr char16_t blockIcon = 0xE14B;
constexpr char16_t peopleIcon = 0xE7FB;
constexpr char16_t personAddIcon = 0xE7FE;
constexpr char16_t deleteIcon = 0xE872;
constexpr char16_t personSearchIcon = 0xF106;
constexpr char16_t verifiedUserIcon = 0xE8E8;

// Finds the backend through the widget's place in the tree, so the widget must already stand under
// the provider scope. Code that runs while a tab is outside the window has to do without it.
std::shared_ptr<ApprovalBackend> backendOf(const QWidget *widget)
{
    return ProviderScope::of(widget).read(approvalBackendProvider);
}

// Returns the very answer it was given, not a copy, so the caller must keep that answer in a named
// variable while it loops over the result.
const Json &requireList(const Json &answer, const char *method)
{
    if (!answer.is_array())
        throw TypeError(std::string("The answer of ") + method + " is not a list (" + json::kindName(answer) + ")");
    return answer;
}

// One row of a list: an icon, a title with an optional line under it, and an optional widget at
// the end. With onTap the row is a button.
QWidget *listRow(const char *name, char16_t icon, const QString &titleText, const QString &subtitle,
    QWidget *trailing = nullptr, std::function<void()> onTap = {})
{
    auto *body = new QWidget;
    auto *layout = new QHBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(new IconGlyph(icon, 22), 0, Qt::AlignVCenter);
    // Labels put in this column have no parent yet; addLayout() below makes them children of body,
    // which then owns them.
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(styles::named(titleText, "rowTitle", styles::title));
    if (!subtitle.isEmpty())
        column->addWidget(styles::named(subtitle, "rowSubtitle", styles::muted));
    layout->addLayout(column, 1);
    if (trailing)
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    auto *card = new AppCard(body, std::move(onTap), {}, 12);
    card->setObjectName(QString::fromLatin1(name));
    return card;
}

QWidget *headingRow(const QString &text, const char *name)
{
    auto *label = styles::named(text, name, styles::heading);
    label->setContentsMargins(4, 8, 4, 0);
    return label;
}

// Opens dialog over context inside the section; it goes when closed.
void openDialog(QWidget *context, QDialog *dialog)
{
    inSection(context, dialog);
    // open() returns at once, so no caller is left to delete the dialog; with this attribute Qt
    // deletes it on closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// The backend and the id are taken by value because they then live in the coroutine's frame and
// outlast the click handler that started it. Nothing here removes the row: the tab drops it when
// its watched list is loaded again.
QCoro::Task<void> deleteDelegate(QWidget *context, std::shared_ptr<ApprovalBackend> backend, QString id)
{
    auto guarded = guard(context, [backend, id]() -> QCoro::Task<void> {
        auto sending = backend->command(QStringLiteral("approval.deleteDelegate"), Json{{"id", id.toStdString()}});
        co_await sending;
    });
    co_await guarded;
}

QString tabTitle(Tab tab)
{
    const auto &t = approvalStrings().tabs;
    // With no default case a compiler can warn here when Tab gains a value that has no title.
    switch (tab) {
    case Tab::inbox:
        return t.inbox;
    case Tab::requests:
        return t.requests;
    case Tab::flows:
        return t.flows;
    case Tab::delegates:
        return t.delegates;
    case Tab::approvers:
        return t.approvers;
    }
    return QString();
}

// Object names stay the same in every language, unlike the titles from tabTitle().
const char *tabName(Tab tab)
{
    switch (tab) {
    case Tab::inbox:
        return "inboxTab";
    case Tab::requests:
        return "requestsTab";
    case Tab::flows:
        return "flowsTab";
    case Tab::delegates:
        return "delegatesTab";
    case Tab::approvers:
        return "approversTab";
    }
    return "";
}

} // namespace

// What one tab loaded; only its own kind's list is filled.
struct TabData {
    // Filled by both the inbox and the requests tab, whose answers differ in shape but end as the
    // same type.
    std::vector<ApprovalRequest> requests;
    std::vector<ApprovalFlow> flows;
    std::vector<ApprovalDelegate> delegates;
    // Kept as raw JSON because CertifyDialog is given the whole ask.
    std::vector<Json> asks;
};

// One tab: its own watched list, loaded again on every change notice, and drawn again with the
// page's lookup whenever that changes. The flows and delegates tabs float their add button over
// the list.
class ApprovalTab final : public QWidget {
public:
    // lookup and canSign: the page's, which it hands down on every build.
    ApprovalTab(Tab tab, std::shared_ptr<const ApprovalLookup> lookup, bool canSign, QWidget *parent = nullptr);

    Tab tab() const { return tab_; }
    // Draws the loaded list again with the page's new lookup. The page calls it while it builds,
    // before the tab is back under the window, so drawing reads nothing from above the tab.
    void refresh(std::shared_ptr<const ApprovalLookup> lookup, bool canSign);

protected:
    // The floating button belongs to no layout, so each resize has to place it anew.
    void resizeEvent(QResizeEvent *event) override;

private:
    // Static and given its backend, so a load that is still waiting touches nothing of a tab
    // deleted in the meantime.
    static QCoro::Task<TabData> load(Tab tab, std::shared_ptr<ApprovalBackend> backend);
    void fill();
    void addRows(QVBoxLayout *rows, const ApprovalLookup &lookup);
    QWidget *requestList();
    void placeButton();

    Tab tab_;
    std::shared_ptr<const ApprovalLookup> lookup_;
    bool canSign_;
    // The data of the last load. It is shared so that the long list's callbacks keep the list they
    // index even after a newer load has replaced it here.
    std::shared_ptr<const TabData> value_;
    // Belongs to the scroll area made by the last build. The pointer clears itself when that area
    // goes, and refresh() then draws nothing.
    QPointer<QWidget> body_;
    // Stays null on tabs without an add button; fill() and placeButton() test for that.
    AppButton *button_ = nullptr;
};

ApprovalTab::ApprovalTab(Tab tab, std::shared_ptr<const ApprovalLookup> lookup, bool canSign, QWidget *parent)
    : QWidget(parent), tab_(tab), lookup_(std::move(lookup)), canSign_(canSign)
{
    setObjectName(QString::fromLatin1(tabName(tab)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<ApprovalTab> self(this);
    // The callbacks find the backend when they run, not here: build() makes the tab without a
    // parent, so during construction it has no scope above it to read from.
    auto *watched = new Watched<TabData>(
        [self, tab]() -> QCoro::Task<TabData> {
            if (!self)
                throw StateError("The approval tab is gone");
            return load(tab, backendOf(self));
        },
        [self] {
            if (!self)
                throw StateError("The approval tab is gone");
            return backendOf(self)->changes();
        },
        [self](QWidget *, const TabData &value, std::function<void()>) -> QWidget * {
            auto *scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            auto *body = new QWidget;
            body->setObjectName(QStringLiteral("tabBody"));
            scroll->setWidget(body);
            // Even when the tab is gone the builder has to return a widget, and then hands back
            // the scroll area with an empty body.
            if (self) {
                // Both members must be set before fill(), which reads its data from value_ and
                // puts its rows into body_. With the old body_ the rows would land in the widget
                // being replaced.
                self->value_ = std::make_shared<const TabData>(value);
                self->body_ = body;
                self->fill();
            }
            return scroll;
        });
    watched->setObjectName(QStringLiteral("tabWatched"));
    layout->addWidget(watched);

    const auto &s = approvalStrings();
    if (tab == Tab::flows) {
        // An editor made with nullopt starts without a flow, whereas a tap on a flow's row passes
        // that flow in.
        button_ = new AppButton(s.flows.add, [self] {
            if (self)
                pushPage(self, inSection(self, new FlowEditor(std::nullopt)));
        });
        button_->setObjectName(QStringLiteral("addFlow"));
        button_->setIcon(addIcon);
    } else if (tab == Tab::delegates) {
        button_ = new AppButton(s.delegates.name, [self] {
            if (self)
                openDialog(self, new DelegateDialog(self));
        });
        button_->setObjectName(QStringLiteral("nameDelegate"));
        button_->setIcon(personAddIcon);
    }
    if (button_) {
        // The button becomes a child of the tab without entering its layout, so it floats over the
        // list, and raise() puts it in front of the watched widget.
        button_->setParent(this);
        button_->raise();
    }
}

// An entry that cannot be parsed throws out of the whole load, so a list with one bad entry is not
// returned in part.
QCoro::Task<TabData> ApprovalTab::load(Tab tab, std::shared_ptr<ApprovalBackend> backend)
{
    TabData data;
    switch (tab) {
    case Tab::inbox: {
        auto asked = backend->call(QStringLiteral("approval.inbox"));
        const Json answer = co_await asked;
        // Each inbox entry wraps its request in a "request" field, while the requests tab below
        // gets the requests bare.
        for (const Json &entry : requireList(answer, "approval.inbox"))
            data.requests.push_back(ApprovalRequest::fromJson(json::requireObjectField(json::requireObject(entry), "request")));
        break;
    }
    case Tab::requests: {
        // A device that can sign but not configure asks for its own requests. An owner's device
        // that can sign gets true && !true, which is false, and so asks without that limit, as
        // does a device that cannot sign.
        const bool mine = canSignApprovals(*backend) && !backend->canConfigure();
        auto asked = backend->call(QStringLiteral("approval.requests"), Json{{"mine", mine}});
        const Json answer = co_await asked;
        for (const Json &entry : requireList(answer, "approval.requests"))
            data.requests.push_back(ApprovalRequest::fromJson(json::requireObject(entry)));
        break;
    }
    case Tab::flows: {
        auto asked = backend->call(QStringLiteral("approval.flows"));
        const Json answer = co_await asked;
        for (const Json &entry : requireList(answer, "approval.flows"))
            data.flows.push_back(ApprovalFlow::fromJson(json::requireObject(entry)));
        break;
    }
    case Tab::delegates: {
        auto asked = backend->call(QStringLiteral("approval.delegates"));
        const Json answer = co_await asked;
        for (const Json &entry : requireList(answer, "approval.delegates"))
            data.delegates.push_back(ApprovalDelegate::fromJson(json::requireObject(entry)));
        break;
    }
    case Tab::approvers: {
        auto asked = backend->call(QStringLiteral("approval.asks"));
        const Json answer = co_await asked;
        for (const Json &entry : requireList(answer, "approval.asks")) {
            // The rows show both; an ask without them fails the load rather than the drawing.
            json::requireString(json::requireObject(entry), "name");
            json::requireString(entry, "device");
            data.asks.push_back(entry);
        }
        break;
    }
    }
    co_return data;
}

void ApprovalTab::refresh(std::shared_ptr<const ApprovalLookup> lookup, bool canSign)
{
    lookup_ = std::move(lookup);
    canSign_ = canSign;
    // Before the first load there is nothing to draw; the two members set above are then used when
    // the list arrives.
    if (body_ && value_)
        fill();
}

void ApprovalTab::fill()
{
    // Only direct children are taken, since their own children go with them. They are hidden at
    // once but deleted from the event loop, so a handler of an old row that is still running can
    // finish.
    for (QWidget *old : body_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    // A widget accepts a new layout only while it has none, so the old one must go before the next
    // step. On the first fill layout() is null and the delete does nothing.
    delete body_->layout();
    auto *rows = new QVBoxLayout(body_);
    // The 72 pixels at the bottom let the last row scroll clear of the floating button; tabs
    // without one need only 16.
    rows->setContentsMargins(16, 12, 16, button_ ? 72 : 16);
    rows->setSpacing(8);
    // An empty inbox or request list goes on to addRows() instead, which writes the text for an
    // empty tab.
    if ((tab_ == Tab::inbox || tab_ == Tab::requests) && !value_->requests.empty()) {
        // The Head can make these long: the tiles are made as they come into view.
        rows->setContentsMargins(12, 8, 12, 8);
        rows->addWidget(requestList(), 1);
        return;
    }
    addRows(rows, *lookup_);
    // Takes up the spare height, so that a few rows stay together at the top instead of spreading
    // out.
    rows->addStretch(1);
}

QWidget *ApprovalTab::requestList()
{
    // The callbacks hold these copies instead of reading the members. They can run after a reload
    // has replaced value_, and an index is valid only for the list whose size was passed along
    // with it.
    const std::shared_ptr<const TabData> value = value_;
    const std::shared_ptr<const ApprovalLookup> lookup = lookup_;
    QPointer<ApprovalTab> self(this);
    auto makeRow = [value, lookup](int index) -> QWidget * {
        // Room around each tile, as between cards.
        auto *room = new QWidget;
        auto *layout = new QVBoxLayout(room);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->addWidget(new RequestTile(value->requests.at(std::size_t(index)), *lookup));
        return room;
    };
    auto text = [value, lookup](int index) {
        return lookup->actionLabel(value->requests.at(std::size_t(index)).entityType);
    };
    auto open = [self, value](int index) {
        if (self)
            pushPage(self, inSection(self, new RequestPage(value->requests.at(std::size_t(index)).id)));
    };
    return longList({{int(value->requests.size()), std::move(makeRow), std::move(text), std::move(open)}});
}

void ApprovalTab::addRows(QVBoxLayout *rows, const ApprovalLookup &lookup)
{
    const auto &s = approvalStrings();
    const TabData &data = *value_;
    const auto empty = [&](const QString &text) {
        auto *none = new Empty(text);
        none->setObjectName(QStringLiteral("empty"));
        rows->addWidget(none);
    };
    QPointer<ApprovalTab> self(this);
    switch (tab_) {
    case Tab::inbox:
    case Tab::requests:
        if (data.requests.empty())
            empty(tab_ == Tab::inbox ? s.empty.inbox : s.empty.requests);
        for (const ApprovalRequest &request : data.requests)
            rows->addWidget(new RequestTile(request, lookup));
        break;
    case Tab::flows:
        if (data.flows.empty())
            empty(s.empty.flows);
        for (const ApprovalFlow &flow : data.flows) {
            // The number stands between two texts, so a language can put words before it, after it
            // or on both sides.
            QStringList parts{lookup.actionLabel(flow.entityType),
                s.flows.countBefore + QString::number(flow.steps.size()) + s.flows.countAfter};
            if (!flow.isActive)
                parts.append(s.flows.inactive);
            // The handler holds its own copy of the flow, so a tap opens the flow as it was drawn,
            // even when the list has been loaded again since.
            rows->addWidget(listRow("flowRow", flow.isActive ? routeIcon : blockIcon, flow.name,
                parts.join(s.request.separator), nullptr, [self, flow] {
                    if (self)
                        pushPage(self, inSection(self, new FlowEditor(flow)));
                }));
        }
        break;
    case Tab::delegates:
        if (data.delegates.empty())
            empty(s.empty.delegates);
        for (const ApprovalDelegate &delegate : data.delegates) {
            QStringList parts{delegate.validFrom + s.delegates.until + delegate.validUntil};
            // A delegation without a flow id is shown as covering all flows. An id that the lookup
            // does not hold is shown as it is: the lookup comes from separate calls, and its flows
            // are empty when the Head forbids them.
            if (delegate.flowId) {
                const QString *name = lookup.flows.find(*delegate.flowId);
                parts.append(name ? *name : *delegate.flowId);
            } else {
                parts.append(s.delegates.allFlows);
            }
            if (delegate.reason)
                parts.append(*delegate.reason);
            // Copied because delegate refers into the loaded list, which a reload can free before
            // the button is pressed.
            const QString id = delegate.id;
            auto *remove = new AppIconButton(
                deleteIcon,
                [self, id] {
                    // A click handler returns at once and cannot await, so the coroutine is handed
                    // to detach(). The backend is looked up at the click, when the tab is in the
                    // window.
                    if (self)
                        detach(deleteDelegate(self, backendOf(self), id), "Delegate delete");
                },
                AppIconButtonVariant::ghost, s.delegates.remove);
            remove->setObjectName(QStringLiteral("deleteDelegate"));
            rows->addWidget(listRow("delegateRow", peopleIcon, lookup.name(delegate.delegateId),
                parts.join(s.request.separator), remove));
        }
        break;
    case Tab::approvers: {
        const bool canSign = canSign_;
        if (!data.asks.empty())
            rows->addWidget(headingRow(s.approvers.asking, "asksHeading"));
        for (const Json &ask : data.asks) {
            // Stays null on a device that cannot sign approvals: the ask is still listed, but its
            // row has no button.
            AppButton *make = nullptr;
            if (canSign) {
                make = new AppButton(
                    s.approvers.make,
                    [self, ask] {
                        if (self)
                            openDialog(self, new CertifyDialog(ask, self));
                    },
                    AppButtonVariant::tint, AppButtonSize::small);
                make->setObjectName(QStringLiteral("makeApprover"));
            }
            // On a const JSON object operator[] needs the key to exist. load() has required both
            // fields, so they are read here without another test.
            rows->addWidget(listRow("askRow", personSearchIcon, QString::fromStdString(ask["name"].get<std::string>()),
                QString::fromStdString(ask["device"].get<std::string>()), make));
        }
        // With no asks a muted line stands in for them rather than the Empty widget, as the
        // approvers still follow below.
        if (data.asks.empty()) {
            auto *none = styles::named(s.empty.approvers, "noAsks", styles::muted);
            none->setContentsMargins(4, 8, 4, 8);
            rows->addWidget(none);
        }
        auto *line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        rows->addWidget(line);
        rows->addWidget(headingRow(s.approvers.heading, "approversHeading"));
        // The approvers come from the page's lookup, not from this tab's own load, so a new
        // certificate appears here through refresh().
        for (const auto &[person, certificate] : lookup.approvers)
            rows->addWidget(listRow("approverRow", verifiedUserIcon, certificate.name,
                certificate.roles.join(QStringLiteral(", "))));
        break;
    }
    }
}

void ApprovalTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButton();
}

void ApprovalTab::placeButton()
{
    if (!button_)
        return;
    // The button keeps its preferred size, 16 pixels from the right and bottom edges. In a tab of
    // 400 by 600 a button of 120 by 40 sits at x = 400 - 120 - 16 = 264 and y = 600 - 40 - 16 =
    // 544.
    const QSize size = button_->sizeHint();
    button_->setGeometry(width() - size.width() - 16, height() - size.height() - 16, size.width(), size.height());
    button_->raise();
}

ApprovalPage::ApprovalPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("approvalPage"));
    setWindowTitle(approvalStrings().title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<ApprovalPage> self(this);
    // The page and its tabs listen for changes separately, so one notice can start a load of the
    // names and a load of each list. They may finish in either order: a list that comes first is
    // drawn with the old names and drawn again by refresh() when the new lookup is there.
    auto *watched = new Watched<std::shared_ptr<const ApprovalLookup>>(
        [self]() -> QCoro::Task<std::shared_ptr<const ApprovalLookup>> {
            if (!self)
                throw StateError("The approval page is gone");
            return ApprovalLookup::read(backendOf(self));
        },
        [self] {
            if (!self)
                throw StateError("The approval page is gone");
            return backendOf(self)->changes();
        },
        [self](QWidget *, const std::shared_ptr<const ApprovalLookup> &lookup, std::function<void()>) -> QWidget * {
            // The builder must return a widget even when the page is gone, hence the bare one.
            return self ? self->build(lookup) : new QWidget;
        });
    watched->setObjectName(QStringLiteral("approvalWatched"));
    layout->addWidget(watched);
}

// Defined here because ApprovalTab, which the page's map of tabs points to, is a complete type
// only in this source.
ApprovalPage::~ApprovalPage() = default;

QWidget *ApprovalPage::build(const std::shared_ptr<const ApprovalLookup> &lookup)
{
    const auto backend = backendOf(this);
    const bool canSign = canSignApprovals(*backend);
    // The two abilities are independent, and the order of the pushes is the order on the bar. A
    // device that signs but does not configure gets inbox, requests and delegates; one that
    // configures but cannot sign gets requests, flows and approvers.
    std::vector<Tab> shown;
    if (canSign)
        shown.push_back(Tab::inbox);
    shown.push_back(Tab::requests);
    if (backend->canConfigure())
        shown.push_back(Tab::flows);
    if (canSign)
        shown.push_back(Tab::delegates);
    if (backend->canConfigure())
        shown.push_back(Tab::approvers);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("approvalContent"));
    LookupScope::attach(content, lookup);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("approvalHeader"));
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(20, 14, 20, 0);
    headerLayout->setSpacing(8);
    // The title keeps a row of its own, where a back button joins it when the page is opened
    // over another.
    auto *titleRow = new QHBoxLayout;
    QWidget *title = styles::named(approvalStrings().title, "approvalTitle", styles::dialogTitle);
    titleRow->addWidget(title, 1);
    markPageTitle(title);
    headerLayout->addLayout(titleRow);
    auto *bar = new QTabBar;
    bar->setObjectName(QStringLiteral("approvalTabs"));
    bar->setUsesScrollButtons(true);
    bar->setExpanding(false);
    bar->setDrawBase(false);
    headerLayout->addWidget(bar);
    layout->addWidget(header);

    // Tabs still shown keep their lists; the others go.
    if (!stack_) {
        // A new stack has no pages, so the map is emptied with it and each shown tab is made
        // afresh below.
        stack_ = new QStackedWidget;
        stack_->setObjectName(QStringLiteral("approvalTabStack"));
        tabs_.clear();
    }
    for (auto it = tabs_.begin(); it != tabs_.end();) {
        // A null pointer means that the tab was already destroyed, so its entry is only erased.
        // erase() gives the next position, which is why the loop steps forward only past entries
        // it keeps.
        if (!it->second || std::find(shown.begin(), shown.end(), it->first) == shown.end()) {
            if (it->second)
                it->second->deleteLater();
            it = tabs_.erase(it);
        } else {
            ++it;
        }
    }
    // Only tabs from an earlier build need a refresh; a new one gets the lookup and canSign
    // through its constructor.
    std::vector<ApprovalTab *> kept;
    for (const Tab tab : shown) {
        // The lookup by key adds a null pointer for a tab not yet made, and the reference lets the
        // new widget be stored straight into the map.
        QPointer<ApprovalTab> &view = tabs_[tab];
        if (view) {
            // removeWidget() does not delete the page. Taking it out and adding it again at the
            // end brings the shown tabs into the bar's order: if inbox joins a stack that held
            // requests, inbox is added behind it, then requests moves behind inbox.
            stack_->removeWidget(view);
            kept.push_back(view);
        } else {
            view = new ApprovalTab(tab, lookup, canSign);
        }
        stack_->addWidget(view);
        bar->addTab(tabTitle(tab));
    }
    // Makes content the parent of the stack, which takes it, with the kept tabs and their loaded
    // lists, out of the previous build's content.
    layout->addWidget(stack_, 1);

    // A choice made earlier survives a rebuild as long as its tab is shown; otherwise the first
    // tab is taken. front() needs a list that is not empty, and the requests tab is pushed without
    // a condition.
    if (!chosen_ || std::find(shown.begin(), shown.end(), selected_) == shown.end()) {
        selected_ = shown.front();
        chosen_ = true;
    }
    // The search cannot miss, as selected_ was just made one of the shown tabs. With inbox,
    // requests and delegates shown and delegates selected, index is 2.
    const int index = static_cast<int>(std::find(shown.begin(), shown.end(), selected_) - shown.begin());
    bar->setCurrentIndex(index);
    stack_->setCurrentIndex(index);
    QPointer<ApprovalPage> self(this);
    // Connected only after the bar is filled, because adding the first tab already emits
    // currentChanged with 0, which would overwrite selected_ with the first tab. The handler
    // copies shown, so an index is read against the tabs of its own build. A bar that loses its
    // last tab reports -1, which the range test drops.
    connect(bar, &QTabBar::currentChanged, content, [self, shown](int current) {
        if (!self || current < 0 || current >= static_cast<int>(shown.size()) || !self->stack_)
            return;
        self->selected_ = shown[static_cast<std::size_t>(current)];
        self->stack_->setCurrentIndex(current);
    });
    // Tabs kept from the last build show the names of the new lookup.
    for (ApprovalTab *tab : kept)
        tab->refresh(lookup, canSign);
    return content;
}

// The request and the lookup are read only during construction, and the tap needs no more than the
// copied id, so the caller need not keep either for the tile.
RequestTile::RequestTile(const ApprovalRequest &request, const ApprovalLookup &lookup, QWidget *parent)
    : QWidget(parent), id_(request.id)
{
    setObjectName(QStringLiteral("requestTile"));
    const auto &s = approvalStrings().request;
    QStringList subtitle;
    // An empty summary is left out, as joining it would start the line with a separator. In
    // English, one fact "Amount: 5" and the requester "head-1" give "Amount: 5 · From Head".
    if (const QString summary = lookup.summary(request); !summary.isEmpty())
        subtitle.append(summary);
    subtitle.append(s.from + lookup.name(request.requesterId));

    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new IconGlyph(statusIcon(request.status), 22), 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(styles::named(lookup.actionLabel(request.entityType), "rowTitle", styles::title));
    column->addWidget(styles::named(subtitle.join(s.separator), "rowSubtitle", styles::muted));
    row->addLayout(column, 1);
    // The label is looked up by the status's wire text, whereas the icon above is chosen from the
    // status value itself.
    row->addWidget(styles::named(statusLabel(wireText(request.status)), "rowStatus", styles::muted), 0,
        Qt::AlignVCenter);
    QPointer<RequestTile> self(this);
    auto *card = new AppCard(body, [self] {
        if (self)
            pushPage(self, inSection(self, new RequestPage(self->id_)));
    }, {}, 12);
    card->setObjectName(QStringLiteral("requestCard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
}

} // namespace kuvra::approvals
