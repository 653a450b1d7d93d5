#pragma once

// The managers' attendance pages offscreen: a themed window holding a page stack whose root page
// sees the test Head through a managing attendance backend.
#include "attendance/ports/attendance_backend.h"
#include "attendance/position/position_source.h"

#include "core/routing/page_stack.h"
#include "section_head/section_head.h"
#include "support/manual_clock.h"

#include <nlohmann/json.hpp>
#include <QWidget>

#include <memory>
#include <vector>

namespace kuvra::testing {

// A position source that gives what the test sets, counting its reads.
class FakePositionSource final : public PositionSource {
public:
    std::optional<PositionFix> fix;
    int reads = 0;

    QCoro::Task<std::optional<PositionFix>> current() override
    {
        ++reads;
        co_return fix;
    }
};

class ManagerScreen {
public:
    SectionHead far;
    std::shared_ptr<AttendanceBackend> backend = far.backend<AttendanceBackend>(true);
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'772'704'800'000); // 2026-03-05T10:00:00Z
    std::shared_ptr<FakePositionSource> source;
    std::unique_ptr<QWidget> window;
    PageStack *stack = nullptr;

    // root at the bottom of a stack in a scope with the backend, the clock, the store of the
    // clock page and the position source when one is set; waits until its first load ended.
    void show(QWidget *root);
    // The page on top of the stack, once its first load ended.
    QWidget *top();
    // The shown widget of type W named name under root, or none.
    template<typename W>
    static W *visible(const QWidget *root, const char *name)
    {
        for (W *widget : root->findChildren<W *>(QString::fromLatin1(name))) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }
    // Whether the page's watched view has ended its first load.
    static bool settled(const QWidget *page);
    static bool failed(const QWidget *page);
    // Spins until the Head got count calls of name and the page shows the outcome of the last.
    bool reloaded(const QWidget *page, const QString &name, std::size_t count);
    // What the Head was sent with the calls and commands of name, in order.
    std::vector<nlohmann::json> sent(const QString &name) const;
    // The text of the snack bar shown in the window, if any.
    QString snackBar() const;
};

} // namespace kuvra::testing
