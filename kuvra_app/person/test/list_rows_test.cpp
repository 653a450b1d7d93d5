/*
 * Opens section pages over a demo company and checks that what a list row shows and does for the
 * eye and mouse also works through the accessibility interface and the keyboard. A table of cases
 * names the section, the list, the row to pick and the checks that tell whether opening it worked.
 * Each case runs twice in a newly opened window, once with Space and once with the press action.
 * Pages fill in late, so lists, buttons and results are polled while the event loop turns.
 */
#include "person/in_vault.h"
#include "person/sections.h"

#include "announcements/announcements_page.h"
#include "announcements/unread_count.h"
#include "catalog/ui/product_dialogs.h"
#include "core/providers/provider_container.h"
#include "core/providers/provider_scope.h"
#include "core/routing/page_stack.h"
#include "expense/receipt_dialog.h"
#include "fixtures/test_company.h"
#include "head_link/memory_vault.h"
#include "kuvra_people/ui/section_scope.h"
#include "people/person_page.h"
#include "section_head/demo_company.h"
#include "section_head/section_head.h"
#include "support/run_task.h"
#include "support/screen_test_support.h"
#include "ui/atoms/status_badge.h"
#include "ui/atoms/styled_text.h"
#include "ui/organisms/model_row_list.h"
#include "ui/section/section_list.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

namespace kuvra {
namespace {

using nlohmann::json;
using testing::spinUntil;

// Made on first use and shared as const; what a test changes lives in the fixture's own
// DemoCompany.
const testing::TestCompany &company()
{
    static const testing::TestCompany instance;
    return instance;
}

// A section page as the owner's computer shows it in person mode, over the demo company, in a
// window with a page stack.
class ListRows : public ::testing::Test {
protected:
    ListRows()
    {
        // The demo is declared after far, so it can be connected only here, once both exist.
        far.demo = &demo;
        // One product with a stock of 40 in branch b1, and one cashier who works in that same
        // branch.
        demo.setShop(json::array({{{"id", "i-kopi"}, {"variantId", nullptr}, {"name", "Kopi Susu"}, {"price", 18000},
                                   {"sku", nullptr}, {"barcode", "8991234567890"}, {"category", "Minuman"},
                                   {"unit", "gelas"}, {"active", true}, {"stock", {{"b1", 40}}}}}),
                     json::array({{{"id", "c-ani"}, {"personId", "p-c-ani"}, {"name", "Ani"}, {"role", "cashier"},
                                   {"branchId", "b1"}, {"active", true}}}));
    }

    // Replaces the previous window completely, while the company, link and vault stay. What one
    // round changed, such as a post read or a claim paid, is therefore still there in the next.
    void open(const KuvraSection &section)
    {
        window.reset();
        // Deletions put off with deleteLater() are carried out now, so nothing of the old page is
        // still alive when the new one is built.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window = testing::themedWindow();
        auto container = ProviderContainer::create();
        // The page finds its vault through the scope attached to the window, so the override is in
        // place before the page is created.
        container->overrideWithValue<HeadVault>(kuvraVaultProvider, vault);
        ProviderScope::attach(window.get(), container);
        DeviceCertificate certificate;
        certificate.company = QStringLiteral("c1");
        certificate.device = QStringLiteral("phone-1");
        // The owner's role is what the cases about everyone's leave, claims and punches rely on.
        certificate.role = DeviceRole::owner;
        stack = new PageStack(section.page(link, certificate));
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout gives the stack to the window, which from then on owns it.
        layout->addWidget(stack);
        window->show();
        window->activateWindow();
        // Key presses and the focus check need an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    template<typename T>
    T *shown() const
    {
        // Looks through the window's whole tree, dialogs parented to it included, and gives null
        // while nothing of this type is visible.
        for (T *found : window->findChildren<T *>())
            if (found->isVisible())
                return found;
        return nullptr;
    }

    QAbstractItemView *list(const char *name) const
    {
        // A list without rows counts as not found, because rows arrive after the page does;
        // callers ask again until they get one.
        for (auto *found : window->findChildren<QAbstractItemView *>(QString::fromLatin1(name)))
            if (found->isVisible() && found->model() && found->model()->rowCount() > 0)
                return found;
        return nullptr;
    }

    testing::SectionHead far;
    testing::DemoCompany demo{company()};
    // The empty deleter leaves the link to far, which owns it and is declared earlier, so it
    // outlives this pointer.
    std::shared_ptr<ShellLink> link{&far.link(), [](ShellLink *) {}};
    std::shared_ptr<MemoryVault> vault = std::make_shared<MemoryVault>();
    std::unique_ptr<QWidget> window;
    // Points into window and is valid until the next open() or reset.
    PageStack *stack = nullptr;
};

// What a row draws, line by line: the texts of the widget over it (its labels and badges, not
// its controls), or the texts a delegate paints.
QStringList drawnLines(QAbstractItemView *view, const QModelIndex &index)
{
    QStringList lines;
    // No widget over the index means that a delegate paints the row, and its texts are read from
    // the model's roles.
    QWidget *row = view->indexWidget(index);
    if (!row) {
        for (const int role : {int(Qt::DisplayRole), int(RowListModel::SubtitleRole), int(RowListModel::TrailingRole)})
            lines.append(index.data(role).toString());
    } else {
        // Labels inside a button are left out as part of a control, unless that button is the row
        // itself. Labels are gathered before styled texts and badges, so the first line, which the
        // test expects to be the row's name, is a label where the row has one.
        for (const QLabel *label : row->findChildren<QLabel *>())
            if (label->isVisibleTo(row) && (label->parentWidget() == row || !qobject_cast<QAbstractButton *>(label->parentWidget())))
                lines.append(label->text());
        for (const StyledText *text : row->findChildren<StyledText *>())
            if (text->isVisibleTo(row))
                lines.append(text->text());
        for (const StatusBadge *badge : row->findChildren<StatusBadge *>())
            if (badge->isVisibleTo(row))
                lines.append(badge->label());
        // findChildren() does not return the row itself, so a row that is a label is added here.
        if (const auto *label = qobject_cast<QLabel *>(row))
            lines.append(label->text());
    }
    // A null QString equals an empty one, so blank texts go too; left in, a blank first line would
    // be taken for the row's name.
    lines.removeAll(QString());
    return lines;
}

QAccessibleInterface *descendantOf(QAccessibleInterface *face, const QObject *object)
{
    // Searches depth first and skips positions for which the interface gives no child; null means
    // that the object is nowhere below face.
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface *child = face->child(i);
        if (!child)
            continue;
        if (child->object() == object)
            return child;
        if (QAccessibleInterface *deeper = descendantOf(child, object))
            return deeper;
    }
    return nullptr;
}

// Every model/view list of person mode: a row reads whole through the accessibility interface
// (its first line names it, the rest describes it), its press action or Space opens it as a
// click does, and the controls drawn in it are its children, which work through the interface and
// which Tab reaches from the list.
TEST_F(ListRows, ReadWholeOpenByActionOrKeyAndReachTheirControls)
{
    using Check = std::function<bool()>;
    std::optional<std::int64_t> unreadBefore;
    // Taken just before the control is pressed, so a claim paid in an earlier round is not
    // mistaken for a new one.
    std::size_t markedPaid = 0;
    const auto unread = [this] { return unreadOn(link); };
    struct Case {
        const char *what;
        KuvraSection section;
        // The object name of the view, as list() looks it up.
        const char *list;
        // Picks the row to check (null: the first); the list's rows are widgets when it does.
        std::function<bool(QWidget *row)> pick;
        // What opening it shows; null: it does not open.
        Check opened;
        // A control drawn in the row and what pressing it shows.
        const char *control = nullptr;
        Check controlOpened = {};
        // Steps from the freshly opened section to the wanted list, such as pressing the button
        // that shows everyone's entries; empty when the list is there at once.
        std::function<void()> reach = {};
    };
    const auto press = [this](const char *name) {
        QAbstractButton *button = nullptr;
        // The button may not exist yet when the page has just opened, so it is waited for.
        ASSERT_TRUE(spinUntil([&] { return (button = window->findChild<QAbstractButton *>(name)) != nullptr; }));
        QTest::mouseClick(button, Qt::LeftButton);
    };
    const auto named = [](const char *name) {
        return [name](QWidget *row) { return row->objectName() == QLatin1String(name) && row->isEnabled(); };
    };
    // The checks run later and repeatedly, so they read the state of that moment. An announcement
    // counts as opened when its page is visible and the unread count has dropped: from 3 before,
    // it must be 2 or less.
    const Case cases[] = {
        {"an unread announcement", announcementsSection(), "postList",
         [](QWidget *row) { return row->objectName() == "postRow" && !row->property("read").toBool(); },
         [&] { return shown<announcements::PostPage>() && unread()->value() < unreadBefore; }},
        {"a request in everyone's leave", leaveSection(), "list", named("requestRow"), nullptr, nullptr, {},
         [&] { press("administrationAction"); }},
        {"a leave balance", leaveSection(), "list", named("balanceRow"), nullptr},
        // Its receipt opens from the row; it is marked paid by a button drawn in the row.
        {"a claim of everyone's", expenseSection(), "list",
         [](QWidget *row) {
             // The row must both open by a tap and hold the button, since both are tried below.
             const auto *claim = qobject_cast<ListRow *>(row);
             return claim && claim->objectName() == "claimRow" && claim->tappable()
                    && claim->findChild<QWidget *>("markPaid");
         },
         [&] { return shown<expense::ReceiptDialog>() != nullptr; }, "markPaid",
         [&] { return far.received(QStringLiteral("expense.markPaid")).size() > markedPaid; },
         [&] { press("administrationAction"); }},
        {"a person", peopleSection(), "list", named("personRow"), [&] { return shown<people::PersonPage>() != nullptr; }},
        {"a punch of everyone's week", attendanceSection(), "list",
         [](QWidget *row) { return row->objectName().startsWith("punch-"); }, nullptr, nullptr, {},
         [&] { press("everyone"); }},
        {"a product", catalogSection(), "products-list", {}, [&] { return shown<ProductDialog>() != nullptr; }},
        // Yesterday's sales, a whole day of them.
        {"a sale", salesSection(), "sales-list", {}, nullptr, nullptr, {}, [&] { press("sales-previous"); }},
    };
    for (const Case &c : cases) {
        for (const bool byKey : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (byKey ? ", by Space" : ", by its press action"));
            open(c.section);
            if (c.reach)
                c.reach();
            QAbstractItemView *view = nullptr;
            int row = -1;
            ASSERT_TRUE(spinUntil([&] {
                view = list(c.list);
                if (!view)
                    return false;
                // Stops at the first match. With a pick, a row whose widget has not been made yet
                // is passed over and tried again on the next poll.
                for (int at = 0; at < view->model()->rowCount() && row < 0; ++at)
                    if (!c.pick || (view->indexWidget(view->model()->index(at, 0)) &&
                                    c.pick(view->indexWidget(view->model()->index(at, 0)))))
                        row = at;
                return row >= 0;
            }));
            const QModelIndex index = view->model()->index(row, 0);
            // The view's accessible children are addressed by row number here, so the face belongs
            // to the same row as index.
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(view)->child(row);
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(face->role(), QAccessible::ListItem);
            const QString read = face->text(QAccessible::Name) + QLatin1Char('\n') + face->text(QAccessible::Description);
            const QStringList lines = drawnLines(view, index);
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_EQ(face->text(QAccessible::Name), lines.first()) << "the first line names the row";
            for (const QString &line : lines)
                EXPECT_TRUE(read.contains(line)) << line.toStdString() << " is not in " << read.toStdString();
            const QString description = face->text(QAccessible::Description);
            // Strips a comma or middle dot from either end and expects no difference: "Ani ·"
            // would become "Ani" and fail.
            EXPECT_EQ(description, description.trimmed().remove(QRegularExpression(QStringLiteral("^[,·]\\s*|\\s*[,·]$"))))
                << "no separator reads before or after the lines: " << description.toStdString();

            // A row without an action interface counts as one without actions.
            const QStringList actions = face->actionInterface() ? face->actionInterface()->actionNames() : QStringList();
            if (!c.opened) {
                EXPECT_FALSE(actions.contains(QAccessibleActionInterface::pressAction()));
            } else {
                ASSERT_FALSE(actions.isEmpty());
                EXPECT_EQ(actions.first(), QAccessibleActionInterface::pressAction()) << "pressing is its default";
                if (c.section.id == QLatin1String("announcements")) {
                    // The count is fetched before the row is opened; with unreadBefore still
                    // empty, no count would compare as lower and the check could not succeed.
                    testing::runTask(unread()->refresh());
                    unreadBefore = unread()->value();
                }
                if (byKey) {
                    view->setFocus();
                    // Space acts on the current row, so focus alone is not enough.
                    view->setCurrentIndex(index);
                    QTest::keyClick(view, Qt::Key_Space);
                } else {
                    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                }
                EXPECT_TRUE(spinUntil(c.opened));
            }

            if (c.control) {
                // Opening the row may have left a dialog over the list, such as the receipt, so it
                // is closed and the window made active again before the control is tried.
                for (QDialog *dialog : window->findChildren<QDialog *>())
                    dialog->close();
                window->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
                markedPaid = far.received(QStringLiteral("expense.markPaid")).size();
                QWidget *control = view->indexWidget(index)->findChild<QWidget *>(QString::fromLatin1(c.control));
                // The search starts at the row's own face, so finding the control proves that it
                // hangs below the row and not merely somewhere in the window.
                QAccessibleInterface *inner = descendantOf(face, control);
                ASSERT_NE(inner, nullptr) << "the control is the row's child";
                EXPECT_EQ(inner->role(), QAccessible::Button);
                EXPECT_FALSE(inner->text(QAccessible::Name).isEmpty());
                // This round checks just that Tab reaches the control; the other one presses it
                // and waits for its effect.
                if (byKey) {
                    view->setFocus();
                    view->setCurrentIndex(index);
                    QTest::keyClick(view, Qt::Key_Tab);
                    EXPECT_EQ(QApplication::focusWidget(), control) << "Tab goes from the list to the row's control";
                } else {
                    ASSERT_NE(inner->actionInterface(), nullptr);
                    inner->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                    EXPECT_TRUE(spinUntil(c.controlOpened));
                }
            }
        }
    }
    // Takes the last window down while the link and the demo company it uses are still alive.
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace kuvra
