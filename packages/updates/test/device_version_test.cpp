/*
 * Pins the exact JSON text of an encoded device version, key order included, and checks that the
 * reported architecture is the one Qt sees.
 */
#include "updates/device_version.h"

#include <QSysInfo>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

TEST(DeviceVersionTest, WritesItsKeysInOrderAndLeavesOutWhatIsEmpty)
{
    // data and wentBackFrom are unset here, so neither key may appear in the text.
    DeviceVersion person{.version = "1.4.2", .build = "318", .arch = "x86_64"};
    EXPECT_EQ(person.encode(), R"({"app":"kuvra","version":"1.4.2","build":"318","platform":"linux","arch":"x86_64"})");

    // The data entries go in as kiosk, app and must come out as app, kiosk.
    DeviceVersion till{.version = "1.4.2", .arch = "arm64", .data = {{"kiosk", "1.2.0"}, {"app", "1.2.0"}}};
    EXPECT_EQ(till.encode(),
              R"({"app":"kuvra","version":"1.4.2","platform":"linux","arch":"arm64","data":{"app":"1.2.0","kiosk":"1.2.0"}})");

    // An empty build must encode just like the unset one above.
    till.build = "";
    EXPECT_EQ(till.encode(),
              R"({"app":"kuvra","version":"1.4.2","platform":"linux","arch":"arm64","data":{"app":"1.2.0","kiosk":"1.2.0"}})");

    till.build = "7";
    till.wentBackFrom = "1.5.0";
    EXPECT_EQ(till.encode(), R"({"app":"kuvra","version":"1.4.2","build":"7","platform":"linux","arch":"arm64",)"
                             R"("data":{"app":"1.2.0","kiosk":"1.2.0"},"wentBackFrom":"1.5.0"})");
}

TEST(DeviceVersionTest, ReportsTheArchitectureItRunsOn)
{
    EXPECT_EQ(hostArch(), QSysInfo::currentCpuArchitecture());
    EXPECT_FALSE(hostArch().isEmpty());
}

} // namespace
} // namespace kuvra
