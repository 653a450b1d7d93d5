#pragma once

#include "approvals/approval_backend.h"
#include "approvals/approval_lookup.h"

#include "approval_backend/fake_approval_backend.h"

#include "core/i18n/language.h"
#include "core/routing/page_stack.h"

#include "support/manual_clock.h"
#include "support/run_task.h"
#include "support/screen_test_support.h"

#include "ui/molecules/app_select.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>

#include <memory>

namespace kuvra::testing {

using Json = nlohmann::json;

// The Head's answers the screens read, written out here rather than made by the code under test.
namespace answers {
// Changes that need approval: a product's price ("Harga produk"), with its name and price.
Json actions();
// Approvers in the Head's order: Citra (phone-x), Budi (admin-1), Ani (owner-1).
Json approvers(const TestCompany &c);
Json flows();
// A pos.saveProduct request of Budi's (p-admin), on step 1 of 2.
Json request(const char *id = "req-1", const char *status = "in_progress");
Json step(
    const char *id, const char *requestId, int order, const char *assignedTo, const char *status = "pending");
// "approval.request": the request, two steps and its history.
Json requestAnswer(const Json &request);
Json inboxEntry(const Json &request, const Json &step);
} // namespace answers

// A window with a page stack under the approval section's providers: the fake backend for one
// device of the test company, a manual clock, and a lookup read from scripted answers.
class ApprovalScreens : public ::testing::Test {
protected:
    void TearDown() override;

    // Makes the backend for device and the window, and reads the lookup into the root's scope.
    void start(const TestDevice &device, FakeApprovalBackend::Options options = {});
    // Every arrival after the lookup's, as "method" or "!method" for a command.
    QStringList methodsSinceStart() const;
    std::vector<FakeApprovalBackend::Arrival> arrivedSinceStart() const;

    // Opens a request page on the stack and waits until it shows its content.
    QWidget *openRequest(const QString &id);
    // The visible text of the StyledText named name inside in (the first one).
    static QString textOf(const QWidget *in, const char *name);
    static QStringList textsOf(const QWidget *in, const char *name);
    // Clicks the AppButton named name inside in.
    static void press(const QWidget *in, const char *name);
    // Waits for a dialog named name to open in the window.
    QDialog *dialog(const char *name);
    QString snackBar() const;

    TestCompany c;
    std::shared_ptr<FakeApprovalBackend> backend;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1714532400123);
    std::unique_ptr<QWidget> window;
    PageStack *stack = nullptr;
    QWidget *root = nullptr;
    std::size_t mark = 0;
};

// Saves a picture of widget as <name>.png in the folder screenshots beside the test binary (or in
// $KUVRA_SCREENSHOT_DIR), for review.
void screenshot(QWidget *widget, const QString &name);
// Picks the option at index of select through its sheet, as a person does.
void choose(AppSelectBase *select, int index);

} // namespace kuvra::testing
