#include "core/i18n/string_table.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

// The shape every package's table takes: the root's texts and a node per screen.
struct SampleStrings {
    Text tryAgain;
    struct {
        Text title;
        Text greeting;
    } welcome;
};

const SampleStrings indonesian{"Coba lagi", {"Selamat datang", "Halo, %1"}};
const SampleStrings english{"Try again", {"Welcome", "Hello, %1"}};
const StringTable<SampleStrings> sampleTable(indonesian, english);

TEST(StringTable, FollowsTheLanguageInForce)
{
    setAppLanguage(Language::indonesian);
    EXPECT_EQ(QString(sampleTable.current().tryAgain), QStringLiteral("Coba lagi"));
    setAppLanguage(Language::english);
    EXPECT_EQ(sampleTable.current().welcome.greeting.arg(QStringLiteral("Ani")), QStringLiteral("Hello, Ani"));
    EXPECT_EQ(sampleTable.in(Language::indonesian).welcome.title.toString(), QStringLiteral("Selamat datang"));
    setAppLanguage(Language::indonesian);
}

// A table that leaves a text out must not compile, because Text has no default.
template<typename T>
concept FillableWithOneText = requires { T{Text("only one")}; };
static_assert(!std::is_default_constructible_v<Text>);
static_assert(!FillableWithOneText<SampleStrings>);

} // namespace
} // namespace kuvra
