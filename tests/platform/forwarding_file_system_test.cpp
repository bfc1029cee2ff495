#include "platform/forwarding_file_system.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_platform.h"
#include "generator/program.h"
#include "generator_fixture.h"
#include "platform/forwarding_streams.h"
#include "test_support.h"

namespace zul {
namespace {

using testing::Entry;
using testing::Lines;
using testing::ShownWhole;

// A layer that changes nothing must leave a run exactly as it is without it: the same calls
// in the same order, the same files, the same console. A run on a terminal that fails and
// waits for a key reaches every kind of call a run makes.
TEST(ForwardingFileSystem, ARunThroughItIsTheRunWithoutIt) {
  const auto arrange = [](FakePlatform& fake) {
    fake.AddFile("ZUL.CFG", testing::ThreeDirectoryConfig());
    fake.AddFile("DIR1", Lines({Entry("A.ZIP", "1000")}));
    fake.AddFile("DIR2.HED", std::string(700, '~'));
    fake.SetTerminal(true, true, {80, 25});
    fake.SetDate({1996, 11, 30});
    fake.ViewFiles();  // so that the views pass through the layer as well
  };
  for (const bool listing_two_missing : {false, true}) {
    SCOPED_TRACE(listing_two_missing ? "listing 2 missing" : "whole run");
    FakePlatform direct;
    arrange(direct);
    FakePlatform below;
    arrange(below);
    if (!listing_two_missing) {
      direct.AddFile("DIR2", Lines({Entry("B.ZIP", "2000")}));
      below.AddFile("DIR2", Lines({Entry("B.ZIP", "2000")}));
      direct.AddFile("DIR3", "");
      below.AddFile("DIR3", "");
    }
    ForwardingFileSystem layer(below);
    ForwardingStreams streams(below);

    const int direct_status = RunProgram(direct, kZul70);
    ASSERT_EQ(direct_status, listing_two_missing ? 53 : 0);
    ASSERT_EQ(direct.KeyWaits(), listing_two_missing ? 1 : 0);
    EXPECT_EQ(RunProgram(layer, streams, kZul70), direct_status);
    EXPECT_EQ(below.Log(), direct.Log());
    EXPECT_EQ(below.Files(), direct.Files());
    EXPECT_EQ(ShownWhole(below.Output()), ShownWhole(direct.Output()));
    EXPECT_EQ(below.KeyWaits(), direct.KeyWaits());
    EXPECT_EQ(below.SignalRestore(), direct.SignalRestore());
    EXPECT_EQ(below.OpenHandles(), 0);
    for (const char* name : {"C:\\WORK\\DIR1", "C:\\WORK\\NONE", "C:\\NODIR\\X"}) {
      const NameResolution through = layer.Locate(name);
      const NameResolution found = direct.Locate(name);
      EXPECT_EQ(through.host_path, found.host_path) << name;
      EXPECT_EQ(through.error, found.error) << name;
      EXPECT_EQ(layer.Reason(through.code), direct.Reason(found.code)) << name;
    }
  }
}

}  // namespace
}  // namespace zul
