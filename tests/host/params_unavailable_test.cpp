// Without the project file form, params says so and fails as a failure, not
// a usage error, before it touches the module or any file.
#include <gtest/gtest.h>

#include "host/commands.h"
#include "host/host_error.h"

namespace qvx::host {
namespace {

TEST(ParamsUnavailable, NamesTheXmlBuild) {
  ParamsOptions params;
  params.effect = "Lake";
  params.project = "project.xml";
  try {
    RunParams(GlobalOptions{"no-such-module-dir"}, params);
    FAIL() << "params ran without the project file form";
  } catch (const HostError& e) {
    EXPECT_EQ(e.exitCode(), kExitFailure);
    EXPECT_NE(std::string(e.what()).find("XML build"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace qvx::host
