// The till's identity on this computer, its place of install, and the screen-lock wrapper.
#include "pos_till/beside_the_head.h"
#include "pos_till/device_terminal.h"
#include "pos_till/locked_till.h"

#include "sigilbox/require_screen_lock/require_screen_lock.h"
#include "support/run_task.h"
#include "support/scripted_random.h"
#include "sync/random_source.h"

#include "core/i18n/language.h"
#include "method_channel/messenger.h"

#include <QLabel>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kuvra {
namespace {

using testing::ScriptedRandom;

// Checks how the till's identity is made, kept and named, which install paths count as beside the
// Head, and that the till's screen stays hidden without a screen lock. Scripted bytes give
// generate a known outcome, while the secure source is checked only against patterns. The
// preferences tests keep their settings in a temporary folder, where one call stores an identity
// and the next reads it back.
QByteArray bytesOf(std::initializer_list<int> values)
{
    // The values come as ints because one such as 0xfc may not fit a char, and a braced list of
    // char would then refuse it without a cast.
    QByteArray out;
    for (const int value : values)
        out.append(static_cast<char>(value));
    return out;
}

TEST(DeviceTerminal, DrawsTheSixDigitsFirstThenTheNumber)
{
    // Digits from each byte's low four bits; then 0x0001 → 1 → 101.
    ScriptedRandom random(bytesOf({0x0a, 0x1b, 0xfc, 0x3d, 0x40, 0x09, 0x00, 0x01}));
    EXPECT_EQ(DeviceTerminal::generate(random, "Kasir"), (DeviceTerminal{"pos-abcd09", "TRM-101", "Kasir 101"}));

    // Two-byte draws of 64,800 or more would favour the low numbers and are drawn again:
    // 0xfd20 = 64,800 is redrawn, then 899 → 999.
    ScriptedRandom high(bytesOf({0, 0, 0, 0, 0, 0, 0xfd, 0x20, 0x03, 0x83}));
    // 64,800 is 72 times 900, so below it each of the 900 numbers from 100 to 999 has the same 72
    // draws.
    EXPECT_EQ(DeviceTerminal::generate(high, "Till"), (DeviceTerminal{"pos-000000", "TRM-999", "Till 999"}));
}

TEST(DeviceTerminal, MadeFromASecureSourceFollowsItsPatterns)
{
    const QRegularExpression id(QStringLiteral("^pos-[0-9a-f]{6}$"));
    const QRegularExpression code(QStringLiteral("^TRM-([1-9][0-9]{2})$"));
    for (int i = 0; i < 200; ++i) {
        const DeviceTerminal made = DeviceTerminal::generate(RandomSource::secure(), "Kasir");
        EXPECT_TRUE(id.match(made.id).hasMatch()) << made.id.toStdString();
        const QRegularExpressionMatch number = code.match(made.code);
        ASSERT_TRUE(number.hasMatch()) << made.code.toStdString();
        EXPECT_EQ(made.name, QStringLiteral("Kasir ") + number.captured(1));
    }
}

class DeviceTerminalPreferences : public ::testing::Test {
protected:
    // Each call opens the same file anew. QSettings cannot be copied; returning it like this works
    // because C++17 builds it straight in the caller's variable.
    QSettings preferences() const { return QSettings(dir.filePath("preferences.ini"), QSettings::IniFormat); }

    QTemporaryDir dir;
};

TEST_F(DeviceTerminalPreferences, IsMadeOnceAndReadBackWhateverTheLanguage)
{
    QSettings first = preferences();
    const DeviceTerminal made = DeviceTerminal::loadOrCreate(first, "Kasir");
    EXPECT_TRUE(made.name.startsWith(QStringLiteral("Kasir ")));
    EXPECT_EQ(first.value("pos.device_terminal").toStringList(), (QStringList{made.id, made.code, made.name}));

    QSettings later = preferences();
    // The stored name wins over the word passed in, so "Till" does not rename a till made as
    // "Kasir".
    EXPECT_EQ(DeviceTerminal::loadOrCreate(later, "Till"), made);
}

TEST_F(DeviceTerminalPreferences, AListOfAnotherLengthIsReplacedByANewIdentity)
{
    const struct {
        const char *name;
        QStringList stored;
    } cases[] = {
        {"none", {}},
        {"two", {"pos-aaaaaa", "TRM-111"}},
        {"four", {"pos-aaaaaa", "TRM-111", "Kasir 111", "extra"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QSettings settings = preferences();
        // Also overwrites the identity that the previous pass left, so that each pass starts from
        // a list of the wrong length.
        settings.setValue("pos.device_terminal", c.stored);
        // The low four bits of the first six bytes give pos-123456; the pair 0, 44 is 44, and 100
        // + 44 gives 144 in both code and name.
        ScriptedRandom random(bytesOf({1, 2, 3, 4, 5, 6, 0, 44}));
        const DeviceTerminal made = DeviceTerminal::loadOrCreate(settings, "Till", random);
        EXPECT_EQ(made, (DeviceTerminal{"pos-123456", "TRM-144", "Till 144"}));
        QSettings reread = preferences();
        EXPECT_EQ(reread.value("pos.device_terminal").toStringList(), (QStringList{"pos-123456", "TRM-144", "Till 144"}));
    }
}

TEST_F(DeviceTerminalPreferences, TheTillsIdentityIsNamedInTheLanguageOfItsFirstStart)
{
    // The app's own preferences, kept in this test's folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("config"));
    const Language before = appLanguage();
    setAppLanguage(Language::english);
    // tillTerminal is given no settings, so it relies on the path redirected above to keep out of
    // the user's own preferences.
    const DeviceTerminal made = tillTerminal();
    setAppLanguage(Language::indonesian);
    const DeviceTerminal later = tillTerminal();
    setAppLanguage(before);
    EXPECT_TRUE(made.name.startsWith(QStringLiteral("Till "))) << made.name.toStdString();
    EXPECT_EQ(later, made);
}

TEST(BesideTheHead, LooksForKuvraWorkInsideKuvraHead)
{
    // The program must sit directly in Kuvra Work, itself directly in Kuvra Head: a bin folder in
    // between makes it false. Either slash separates, even mixed in one path, and letter case
    // counts.
    const struct {
        const char *path;
        bool beside;
    } cases[] = {
        {"/opt/Kuvra Head/Kuvra Work/kuvra-work", true},
        {"Kuvra Head/Kuvra Work/kuvra-work", true},
        {"C:\\Program Files\\Kuvra Head\\Kuvra Work\\kuvra-work.exe", true},
        {"/opt\\Kuvra Head/Kuvra Work\\kuvra-work", true},
        {"Kuvra Work/kuvra-work", false},
        {"/opt/Kuvra Head/Kuvra Work/bin/kuvra-work", false},
        {"/opt/Kuvra Work/kuvra-work", false},
        {"/opt/kuvra head/kuvra work/kuvra-work", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(besideTheHead(QString::fromUtf8(c.path)), c.beside) << c.path;
}

TEST(LockedTill, ShowsTheScreenOnlyBehindTheScreenLock)
{
    Messenger noPlugin;
    auto *screen = new QLabel(QStringLiteral("Till"));
    const std::unique_ptr<RequireScreenLock> locked(lockedTill(screen, Sigilbox(noPlugin)));
    locked->show();
    EXPECT_EQ(locked->child(), screen);
    // Without a key plug-in to say the computer has a screen lock, the till stays hidden.
    ASSERT_TRUE(testing::spinUntil([&] { return locked->canAuthenticate().has_value(); }));
    // An optional without a value does not equal false, so this asks for an actual "no" and not a
    // missing answer.
    EXPECT_EQ(locked->canAuthenticate(), false);
    EXPECT_FALSE(screen->isVisible());
}

} // namespace
} // namespace kuvra
