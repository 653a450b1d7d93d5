/*
 * Checks two small badges, one for counts and one for a status, by their text, sizes and painted
 * pixels. The count texts need no theme and run as a table in a plain TEST; the painted checks run
 * through ThemedHost and compare colours with the theme the test was given.
 */
#include "themed_host.h"

#include "ui/atoms/count_badge.h"
#include "ui/atoms/status_badge.h"

namespace kuvra {
namespace {

using testing::grabOf;
using testing::nearestTo;

TEST(CountBadge, ShowsDigitsUpToMaxThenMaxAndPlus)
{
    struct Case {
        int count, max;
        const char *shown;
    };
    // The limit itself is still shown in digits: 99 with a maximum of 99 gives "99", and 100 is
    // the first to give "99+". The same holds for 9 and 10 with a maximum of 9.
    for (const Case c : {Case{0, 99, "0"}, Case{1, 99, "1"}, Case{99, 99, "99"}, Case{100, 99, "99+"},
                         Case{12345, 99, "99+"}, Case{10, 9, "9+"}, Case{9, 9, "9"}}) {
        EXPECT_EQ(CountBadge::textFor(c.count, c.max), QString::fromLatin1(c.shown)) << c.count << "/" << c.max;
        CountBadge badge(c.count, c.max);
        EXPECT_EQ(badge.text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(badge.accessibleName(), QString::fromLatin1(c.shown));
    }
}

class Badges : public testing::ThemedHost {};

TEST_P(Badges, CountBadgeIsASixteenPixelPrimaryPill)
{
    auto *one = new CountBadge(1);
    auto *many = new CountBadge(100);
    showInHost(one);
    showInHost(many);
    EXPECT_EQ(one->sizeHint(), QSize(16, 16)); // never narrower than it is high
    EXPECT_EQ(many->sizeHint().height(), 16);
    EXPECT_GT(many->sizeHint().width(), 16);
    const QImage image = grabOf(many);
    EXPECT_EQ(image.pixelColor(image.width() / 2, 1), theme.scheme.primary);
    EXPECT_LE(nearestTo(image, image.rect().adjusted(4, 2, -4, -2), theme.scheme.onPrimary), 40);
    EXPECT_NE(image.pixelColor(0, 0), theme.scheme.primary); // rounded corner
}

TEST_P(Badges, StatusBadgeColoursByTone)
{
    const AppColors &c = theme.colors;
    const ColorTokens &k = theme.tokens;
    struct Case {
        StatusTone tone;
        QColor label, background;
    };
    for (const Case &t : {Case{StatusTone::success, k.success, c.successTint()},
                          Case{StatusTone::warning, k.warning, c.warningTint()},
                          Case{StatusTone::danger, theme.scheme.error, c.tintOf(theme.scheme.error)},
                          Case{StatusTone::info, k.info, c.infoTint()}}) {
        auto *badge = new StatusBadge(QStringLiteral("Approved"), t.tone);
        showInHost(badge);
        const QImage image = grabOf(badge);
        EXPECT_EQ(image.pixelColor(5, image.height() / 2), t.background) << int(t.tone);
        EXPECT_EQ(image.pixelColor(image.width() - 5, image.height() / 2), t.background) << int(t.tone);
        // Padding 10 either side and 4 above and below a line of 11.5 pixels' text.
        EXPECT_LE(nearestTo(image, image.rect().adjusted(10, 4, -10, -4), t.label), 30) << int(t.tone);
        // In the left padding, columns 1 to 9, no pixel may be closer to the label colour than the
        // plain background is, so text that ran into the padding would fail here.
        EXPECT_EQ(nearestTo(image, QRect(0, 0, 10, image.height()).adjusted(1, 1, 0, -1), t.label),
                  testing::colorDistance(t.background, t.label));
        // 11.5 * 20 / 14 is 16.43, rounded up to 17, which makes the badge 25 pixels high.
        EXPECT_EQ(image.height(), 4 + 4 + qCeil(11.5 * 20 / 14));
        EXPECT_EQ(badge->accessibleName(), QStringLiteral("Approved"));
        delete badge;
    }
}

KUVRA_BOTH_THEMES(Badges);

} // namespace
} // namespace kuvra
