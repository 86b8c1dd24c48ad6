#include <gtest/gtest.h>

#include "lang/message_table.h"
#include "support/test_support.h"

namespace cfq {
namespace {

std::string Cli() { return std::string("'") + CFQ_CLI_PATH + "'"; }

TEST(Cli, LangTemplatePrintsTheBuiltInTable) {
  std::string out;
  ASSERT_EQ(test::Run_Command(Cli() + " lang-template", out), 0);
  EXPECT_EQ(out, Language_Template());
}

TEST(Cli, UsageErrorsExitWithTwo) {
  std::string out;
  EXPECT_EQ(test::Run_Command(Cli() + " 2>/dev/null", out), 2) << "no subcommand";
  EXPECT_EQ(test::Run_Command(Cli() + " no-such-command 2>/dev/null", out), 2);
  EXPECT_EQ(test::Run_Command(Cli() + " lang-template --bogus 2>/dev/null", out), 2);
  EXPECT_EQ(test::Run_Command(Cli() + " --help", out), 0);
  EXPECT_NE(out.find("lang-template"), std::string::npos);
}

}  // namespace
}  // namespace cfq
