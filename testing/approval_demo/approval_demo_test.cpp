/*
 * Drives the approval page as the owner would, by clicks and typed text, against a fake backend
 * whose lists DemoHead keeps current. A click sends a write, until() lets the head apply it and
 * announce the change, and the test then waits for the screen to show the result. The steps share
 * one head and one window, so each starts from what the earlier ones left behind.
 */
#include "demo_head.h"

#include "approvals/approval_page.h"
#include "approvals/flow_editor.h"
#include "approvals/request_page.h"

#include "core/dialogs/modal_sheet.h"
#include "core/providers/provider_scope.h"
#include "core/routing/page_stack.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/app_icon_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"
#include "ui/molecules/app_select.h"
#include "ui/organisms/app_card.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

namespace kuvra::testing {
namespace {

class OwnersFirstSession : public ::testing::Test {
protected:
    // The head comes before the page so that its answers are in place for the first reads, and the
    // provider scope is attached before the stack joins the window. The tab bar doesn't exist at
    // once, hence the wait at the end.
    void SetUp() override
    {
        backend = std::make_shared<FakeApprovalBackend>(company, company.owner);
        head = std::make_unique<DemoHead>(company, backend);
        auto providers = ProviderContainer::create();
        providers->overrideWithValue<approvals::ApprovalBackend>(approvals::approvalBackendProvider, backend);
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        ProviderScope::attach(window.get(), providers);
        auto *root = new QWidget;
        (new QVBoxLayout(root))->addWidget(page = new approvals::ApprovalPage);
        stack = new PageStack(root);
        (new QVBoxLayout(window.get()))->addWidget(stack);
        window->show();
        ASSERT_TRUE(until([&] { return page->findChild<QTabBar *>("approvalTabs") != nullptr; }));
    }

    void TearDown() override
    {
        // The window goes while the head and backend still live. Deletions queued by its widgets
        // are then carried out here, so that none are left over for the next test.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Waits for condition while the Head takes in what the screens send.
    bool until(const std::function<bool()> &condition)
    {
        // The head is polled before the condition is checked, so a write just sent can satisfy it.
        // Deferred deletions are sent by hand because plain event processing doesn't deliver them,
        // and closed dialogs would otherwise seem to stay alive.
        return spinUntil([&] {
            head->poll();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return condition();
        });
    }

    QWidget *openTab(const QString &title)
    {
        auto *bar = page->findChild<QTabBar *>("approvalTabs");
        for (int i = 0; i < bar->count(); ++i) {
            if (bar->tabText(i) == title)
                bar->setCurrentIndex(i);
        }
        // The tab is recognised by a visible widget whose name ends in "Tab" and which already
        // holds a "tabBody". Waiting for the body keeps callers from reading a tab that is still
        // loading. It stays null, with a failure recorded, if none appears in time.
        QWidget *tab = nullptr;
        EXPECT_TRUE(until([&] {
            for (auto *candidate : page->findChildren<QWidget *>()) {
                if (candidate->objectName().endsWith("Tab") && candidate->isVisible()
                    && candidate->findChild<QWidget *>("tabBody"))
                    tab = candidate;
            }
            return tab != nullptr;
        }));
        return tab;
    }

    // Reads the rows once, without waiting and without checking visibility, so callers wrap it in
    // until() after a change. A card with no "rowTitle" is left out.
    static QStringList titles(const QWidget *tab, const char *row)
    {
        QStringList texts;
        for (auto *card : tab->findChildren<AppCard *>(row)) {
            if (auto *title = card->findChild<StyledText *>("rowTitle"))
                texts.append(title->text());
        }
        return texts;
    }

    // The shown widget named name in in, once it shows (rows added to a shown list show a turn later).
    template<typename T>
    static T *find(const QWidget *in, const char *name)
    {
        // This wait doesn't poll the head, so it suits widgets that need no further write to be
        // applied. If several visible widgets share the name, the last one is returned.
        T *found = nullptr;
        spinUntil([&] {
            for (T *candidate : in->findChildren<T *>(name)) {
                if (candidate->isVisible())
                    found = candidate;
            }
            return found != nullptr;
        });
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    static void choose(AppSelectBase *select, int index)
    {
        // Options are numbered from zero, so index 1 clicks "option-1", the second choice. Events
        // and deferred deletions are run afterwards so that a closed sheet is out of the way
        // before the next click.
        select->open();
        QTest::mouseClick(select->sheet()->findChild<QAbstractButton *>(QStringLiteral("option-%1").arg(index)),
            Qt::LeftButton);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void type(const QWidget *in, const char *field, const QString &text)
    {
        // Key clicks insert at the cursor and clear nothing, so the field should be empty
        // beforehand.
        QTest::keyClicks(find<AppField>(in, field)->lineEdit(), text);
    }

    QDialog *dialog(const char *name)
    {
        QDialog *found = nullptr;
        EXPECT_TRUE(until([&] {
            found = window->findChild<QDialog *>(name);
            return found && found->isVisible();
        }));
        return found;
    }

    TestCompany company;
    std::shared_ptr<FakeApprovalBackend> backend;
    std::unique_ptr<DemoHead> head;
    std::unique_ptr<QWidget> window;
    // Both belong to the window's widget tree and dangle once TearDown has reset the window.
    PageStack *stack = nullptr;
    approvals::ApprovalPage *page = nullptr;
};

TEST_F(OwnersFirstSession, AddsAndDeletesAFlowNamesADelegateAndMakesAnApprover)
{
    // A new flow for leave, saved, then opened again and deleted.
    QWidget *flows = openTab("Alur");
    EXPECT_EQ(titles(flows, "flowRow"), QStringList{"Harga"});
    QTest::mouseClick(find<AppButton>(flows, "addFlow"), Qt::LeftButton);
    // The cast gives null when another kind of page is on top, so it also checks which page the
    // click opened.
    auto *editor = qobject_cast<approvals::FlowEditor *>(stack->top());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(until([&] { return editor->findChild<QWidget *>("flowContent") != nullptr; }));
    type(editor, "flowName", "Cuti panjang");
    choose(find<AppSelectBase>(editor, "flowChange"), 1);
    QTest::mouseClick(find<AppButton>(editor, "saveFlow"), Qt::LeftButton);
    // Leaving the editor and reloading the list are separate events, so both are awaited before
    // the rows are compared.
    ASSERT_TRUE(until([&] { return stack->depth() == 0 && titles(flows, "flowRow").size() == 2; }));
    EXPECT_EQ(titles(flows, "flowRow"), (QStringList{"Harga", "Cuti panjang"}));
    // The test added no step, so the one counted here comes with a new flow. "Cuti" is the change
    // picked by index 1 above.
    EXPECT_EQ(flows->findChildren<AppCard *>("flowRow").at(1)->findChild<StyledText *>("rowSubtitle")->text(),
        "Cuti · 1 langkah");
    QTest::mouseClick(flows->findChildren<AppCard *>("flowRow").at(1), Qt::LeftButton);
    editor = qobject_cast<approvals::FlowEditor *>(stack->top());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(until([&] { return editor->findChild<QWidget *>("flowContent") != nullptr; }));
    EXPECT_EQ(find<AppField>(editor, "flowName")->text(), "Cuti panjang");
    QTest::mouseClick(find<AppIconButton>(editor, "deleteFlow"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return stack->depth() == 0 && titles(flows, "flowRow").size() == 1; }));

    // A delegate for every flow, then taken back.
    QWidget *delegates = openTab("Wakil");
    EXPECT_EQ(find<StyledText>(delegates, "emptyText")->text(), "Anda belum menunjuk wakil.");
    QTest::mouseClick(find<AppButton>(delegates, "nameDelegate"), Qt::LeftButton);
    // QPointer turns null when the dialog is destroyed, which lets the wait below tell a dialog
    // that is gone from one merely hidden.
    QPointer<QDialog> naming = dialog("delegateDialog");
    ASSERT_TRUE(naming);
    choose(find<AppSelectBase>(naming, "delegateChoice"), 0);
    QTest::mouseClick(find<AppButton>(naming, "delegateSave"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return naming.isNull() && titles(delegates, "delegateRow") == QStringList{"Budi"}; }));
    QTest::mouseClick(find<AppIconButton>(delegates, "deleteDelegate"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return titles(delegates, "delegateRow").isEmpty(); }));

    // Dewi's phone becomes an approver: her ask goes and she joins the approvers.
    QWidget *approvers = openTab("Penyetuju");
    EXPECT_EQ(titles(approvers, "askRow"), QStringList{"Dewi"});
    EXPECT_EQ(titles(approvers, "approverRow"), (QStringList{"Ani", "Budi"}));
    QTest::mouseClick(find<AppButton>(approvers, "makeApprover"), Qt::LeftButton);
    QPointer<QDialog> making = dialog("certifyDialog");
    ASSERT_TRUE(making);
    QTest::mouseClick(find<AppButton>(making, "certifySave"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return making.isNull() && titles(approvers, "askRow").isEmpty(); }));
    // The asks and the approvers are separate lists, so one may refresh before the other.
    ASSERT_TRUE(until([&] { return titles(approvers, "approverRow").contains("Dewi"); }));
    // Exactly one prompt is expected: certifying asks for the key, while the flow and delegate
    // writes before it add none.
    EXPECT_EQ(backend->keys().prompts(), QStringList{"Jadikan Dewi penyetuju"});

    // The waiting request opens on its own page.
    QWidget *inbox = openTab("Masuk");
    QTest::mouseClick(find<AppCard>(inbox, "requestCard"), Qt::LeftButton);
    auto *request = qobject_cast<approvals::RequestPage *>(stack->top());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->id(), "req-1");
}

} // namespace
} // namespace kuvra::testing
