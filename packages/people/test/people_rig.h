#pragma once

#include "people/people_backend.h"
#include "people/person.h"

#include "section_head/section_head.h"
#include "support/recording_clipboard.h"
#include "support/run_task.h"
#include "support/screen_test_support.h"

#include "core/routing/page_stack.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace kuvra::testing::peopletest {

using Json = nlohmann::json;

// A themed window with a page stack in the people section's scope: a backend over the owner's
// link to the test Head and a clipboard that records what is copied.
class PeopleRig {
public:
    ~PeopleRig();

    // Shows root (made by the caller) at the bottom of the window's stack.
    void start(QWidget *root, bool canManage = true);
    // Closes the window and everything in it.
    void stop();

    // The snack bar's message in the window of over (the main window when none), or "".
    QString snackBar(const QWidget *over = nullptr) const;

    // The visible top-level dialog of type T, if any.
    template<typename T>
    T *dialog() const
    {
        for (T *found : window->findChildren<T *>())
            if (found->isVisible())
                return found;
        return nullptr;
    }

    SectionHead far;
    std::shared_ptr<people::PeopleBackend> backend;
    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
    std::unique_ptr<QWidget> window;
    PageStack *stack = nullptr;
};

// The texts of the shown labels and styled texts named name under root, in their order.
QStringList shownTexts(const QWidget *root, const char *name);

// The texts that zbar reads in image.
QStringList decodedCodes(const QImage &image);

// A person object as the Head sends it, with extra keys over the defaults.
Json personJson(const char *id, const char *name, Json extra = Json::object());

} // namespace kuvra::testing::peopletest
