#pragma once

// What the managers' attendance pages share: their backend, their watched view and their rows
// (not part of the package's API).
#include "attendance/ports/attendance_backend.h"
#include "attendance/ports/attendance_frame.h"

#include "sync/errors.h"
#include "ui/section/watched.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

class QHBoxLayout;

namespace kuvra::everyone {

std::shared_ptr<AttendanceBackend> backendOf(const QWidget *widget);

// Pushes page above from, in a scope that hands it from's attendance backend and position source.
void openAbove(QWidget *from, QWidget *page);

// A page's column: a bar of actions at the top (empty until the page adds some) and room for its
// watched view below.
struct PageColumn {
    QVBoxLayout *layout;
    QHBoxLayout *actions;
};
PageColumn pageColumn(QWidget *page, const QString &title);

// A watched view of T over the backend's "attendance" notices, added at the end of column. The
// load is called with the backend each time; build is given the value and the reload action.
template<typename T, typename Load, typename Build>
Watched<T> *placeWatched(QWidget *page, QVBoxLayout *column, std::shared_ptr<AttendanceBackend> backend, Load load,
                         Build build)
{
    QPointer<QWidget> self(page);
    auto *watched = new Watched<T>(
        [self, backend, load]() -> QCoro::Task<std::optional<T>> {
            if (!self)
                throw StateError("The attendance page is gone");
            auto loading = load(backend);
            co_return co_await loading;
        },
        [backend] { return backend->changes(); },
        [self, build](QWidget *, const T &value, std::function<void()> reload) -> QWidget * {
            return self ? build(value, std::move(reload)) : new QWidget;
        },
        attendancePanelTexts, page);
    watched->setObjectName(QStringLiteral("watched"));
    column->addWidget(watched, 1);
    watched->setVisible(true);
    return watched;
}

// A divider 32 pixels high, a hairline across its middle.
QWidget *tallDivider();
// A heading row in the theme's medium title style.
QWidget *titleRow(const QString &text, const char *name);

} // namespace kuvra::everyone
