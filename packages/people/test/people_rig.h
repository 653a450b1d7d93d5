#pragma once

#include "people/people_backend.h"
#include "people/person.h"

#include "section_head/section_screens.h"
#include "support/recording_clipboard.h"

#include "core/i18n/language.h"

#include <nlohmann/json.hpp>

#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>

namespace kuvra::testing {

// The people screens in the section's scope: a backend over the owner's link to the test Head
// and a clipboard that records what is copied.
class PeopleScreens : public SectionScreens {
protected:
    // Shows root (made by the caller) at the bottom of the window's stack.
    void openScreen(QWidget *root, bool canManage = true);
    // Closes the window and everything in it, keeping the language.
    void closeWindow();

    std::shared_ptr<people::PeopleBackend> backend;
    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
};

// The same, run once in each language (KUVRA_BOTH_LANGUAGES).
class PeopleScreensInBothLanguages : public PeopleScreens, public ::testing::WithParamInterface<Language> {
protected:
    void SetUp() override { setAppLanguage(GetParam()); }
    bool english() const { return GetParam() == Language::english; }
    QString say(const char *indonesian, const char *english) const
    {
        return QString::fromUtf8(GetParam() == Language::english ? english : indonesian);
    }
};

// The texts that zbar reads in image.
QStringList decodedCodes(const QImage &image);

// A person object as the Head sends it, with extra keys.
Json personJson(const char *id, const char *name, Json extra = Json::object());

} // namespace kuvra::testing
