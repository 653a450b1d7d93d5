/*
 * Pins down what an avatar derives from a name: its initials, its colour pair and the pixels drawn
 * from them. The plain tests compare the static functions with fixed tables, and one starts this
 * same program again to compare the pairs of two processes. The themed test then draws one avatar
 * for each of the four pairs. All but the initials table draw on the same list of sample names.
 */
#include "themed_host.h"

#include "ui/atoms/app_avatar.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <iostream>

namespace kuvra {
namespace {

// The order is tied to the expected string in the hash test. The names must also cover all four
// pairs: "Joko" alone gives pair 0 and "Anna" alone gives pair 3, so without either the drawing
// test stops at its assertion.
const QStringList kNames{QStringLiteral("Budi Santoso"), QStringLiteral("Siti Rahayu"), QStringLiteral("Anna"),
                         QStringLiteral("Made Wirawan Putra"), QStringLiteral(""), QStringLiteral("Ölçü Şahin"),
                         QStringLiteral("Rina"), QStringLiteral("Joko")};

QString pairList()
{
    QStringList pairs;
    for (const QString &name : kNames)
        pairs.append(QString::number(AppAvatar::pairIndexOf(name)));
    return pairs.join(QLatin1Char(','));
}

TEST(AppAvatar, InitialsTable)
{
    // The cases fix these rules: a blank name gives "?", one word gives its first two characters,
    // and several words give the first character of the first and of the last, so "Budi
    // Santoso\tPutra" is "BP". Repeated spaces and tabs count as one gap.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral(""), QStringLiteral("?")},
        {QStringLiteral("   \t "), QStringLiteral("?")},
        {QStringLiteral(" anna "), QStringLiteral("AN")},
        {QStringLiteral("a"), QStringLiteral("A")},
        {QStringLiteral("budi santoso"), QStringLiteral("BS")},
        {QStringLiteral("Budi  Santoso\tPutra"), QStringLiteral("BP")},
        {QStringLiteral("\u00f6mer"), QStringLiteral("\u00d6M")},
        // A character outside the basic plane is one character, never half of one.
        {QStringLiteral("\U0001D49Cx"), QStringLiteral("\U0001D49CX")},
        {QStringLiteral("\U0001D49C \U0001D49Ez"), QStringLiteral("\U0001D49C\U0001D49E")},
    };
    for (const auto &[name, initials] : cases)
        EXPECT_EQ(AppAvatar::initialsOf(name), initials) << name.toStdString();
}

TEST(AppAvatar, ColourPairFollowsAFixedHashOfTheName)
{
    // FNV-1a over UTF-8: fixed values, whatever the process or the machine.
    EXPECT_EQ(AppAvatar::stableHash(QString()), 2166136261u);
    // From the start value 2166136261, the byte 0x61 is mixed in by exclusive or and the result is
    // multiplied by 16777619, keeping 32 bits.
    EXPECT_EQ(AppAvatar::stableHash(QStringLiteral("a")), 0xe40c292cu);
    EXPECT_EQ(pairList(), QStringLiteral("2,2,3,1,1,2,1,0"));
}

// Run on its own by the next test, in a second process, to print that process's pairs.
TEST(AppAvatar, DISABLED_PrintPairs) { std::cout << "pairs=" << pairList().toStdString() << std::endl; }

// A hash seeded anew for each process, as Qt's qHash is by default, would agree with itself within
// one run; only a second process can show the difference.
TEST(AppAvatar, AnotherProcessPicksTheSamePairs)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    // The filter limits the child to the printing test, so it does not start a further child. The
    // second flag is needed because a DISABLED_ test is skipped even when the filter names it.
    child.setArguments({QStringLiteral("--gtest_filter=AppAvatar.DISABLED_PrintPairs"),
                        QStringLiteral("--gtest_also_run_disabled_tests")});
    child.start();
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    // Tells a child that printed no pairs at all from one that printed different ones.
    ASSERT_TRUE(out.contains(QStringLiteral("pairs="))) << out.toStdString();
    // The newline closes the match; without it a longer list that begins with the same numbers
    // would pass.
    EXPECT_TRUE(out.contains(QStringLiteral("pairs=") + pairList() + QLatin1Char('\n'))) << out.toStdString();
}

class AppAvatars : public testing::ThemedHost {};

TEST_P(AppAvatars, ACircleInItsPairWithTheInitials)
{
    for (int index = 0; index < 4; ++index) {
        const auto [background, foreground] = AppAvatar::colorPair(theme, index);
        QString name;
        for (const QString &candidate : kNames) {
            // The last match wins, so pair 2 is drawn with "Ölçü Şahin" rather than "Budi
            // Santoso". The empty name is passed over because an empty result means that nothing
            // was found.
            if (AppAvatar::pairIndexOf(candidate) == index && !candidate.isEmpty())
                name = candidate;
        }
        ASSERT_FALSE(name.isEmpty()) << "no sample name for pair " << index;
        auto *avatar = new AppAvatar(name);
        showInHost(avatar);
        EXPECT_EQ(avatar->size(), QSize(32, 32));
        const QImage image = testing::grabOf(avatar);
        // Two pixels below the top edge on the middle line: inside the circle, yet above the area
        // searched for the initials.
        EXPECT_EQ(image.pixelColor(16, 2), background) << index;
        EXPECT_EQ(image.pixelColor(0, 0), theme.tokens.background) << index; // outside the circle
        // Letter edges are blended with the background, so a tolerance of 30 stands in for an
        // exact match.
        EXPECT_LE(testing::nearestTo(image, QRect(6, 8, 20, 16), foreground), 30) << index;
        EXPECT_EQ(avatar->accessibleName(), name);
        // Removes the avatar from the host before the next one is shown.
        delete avatar;
    }
    const AppColors &c = theme.colors;
    EXPECT_EQ(AppAvatar::colorPair(theme, 0), std::make_pair(c.tintOf(theme.scheme.primary), theme.scheme.primary));
    EXPECT_EQ(AppAvatar::colorPair(theme, 1), std::make_pair(c.infoTint(), theme.tokens.info));
    EXPECT_EQ(AppAvatar::colorPair(theme, 2), std::make_pair(c.successTint(), theme.tokens.success));
    EXPECT_EQ(AppAvatar::colorPair(theme, 3), std::make_pair(c.warningTint(), theme.tokens.warning));
}

KUVRA_BOTH_THEMES(AppAvatars);

} // namespace
} // namespace kuvra
