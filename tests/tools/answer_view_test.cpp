// The readable views: function names resolved through the one table, and
// the contract's answers turned into typed values under their keys.
#include <gtest/gtest.h>

#include <stdexcept>

#include "cli/answer_view.h"
#include "cli/functions.h"

namespace cli {
namespace {

// Text resolves without regard to case, by number, name, short name, a longer phrase or a
// beginning such as "AgeB". A number is accepted even when no function has it: 99 passes here and
// is shown as "?" in a later test. Too short a beginning ("ge", "get") and empty text throw.
TEST(ResolveFunction, IdsNamesShortNamesAndPrefixes) {
  const struct {
    const char* text;
    int32_t id;  // -1: refused
  } cases[] = {
      {"14", 14},     {"99", 99},     {"GetNbr", 14},   {"nbr", 14},    {"NBR", 14},
      {"getnbr", 14}, {"Nbr", 14},    {"history", 16},  {"when history == 1", 16},
      {"agebins", 15}, {"AgeB", 15},  {"tree", 4},      {"print", 4},   {"ge", -1},
      {"get", -1},    {"nosuch", -1}, {"", -1},
  };
  for (const auto& c : cases) {
    if (c.id < 0) {
      EXPECT_THROW(ResolveFunction(c.text), std::invalid_argument) << c.text;
    } else {
      EXPECT_EQ(ResolveFunction(c.text), c.id) << c.text;
    }
  }
  // Every short name of the table resolves to its own function.
  for (const FunctionInfo& f : Functions()) EXPECT_EQ(ResolveFunction(f.shortName), f.id) << f.shortName;
}

// One history row in five columns. Cells carry no column name, so they must be added in column
// order, with AddInt for the 'I' column.
standin::MgrAnswer History() {
  standin::MgrAnswer a;
  for (const char* col : {"ID", "Action", "time"}) a.AddColumn(col, 'S', 255, 4);
  a.AddColumn("line", 'I', 255, 4);
  a.AddColumn("file", 'S', 255, 4);
  a.AddString("x#9");
  a.AddString("Create Nbr");
  a.AddString("01: 02: 05");
  a.AddInt(431);
  a.AddString("ospf/ospf.cpp");
  return a;
}

TEST(AnswerView, TypedValuesUnderTheirKeys) {
  const View v = MakeView(16, 0, History());
  // Fatal on a mismatch, because the checks below index into columns.
  ASSERT_EQ(v.columns.size(), 3u) << "source line and file only with the contract's columns";
  EXPECT_EQ(v.columns[2].key, "time_s");
  EXPECT_EQ(v.columns[2].contract, "time");
  const nlohmann::json j = ViewJson(v);
  // "01: 02: 05" becomes seconds: 1*3600 + 2*60 + 5 = 3725.
  EXPECT_EQ(j["rows"][0]["time_s"], 3725);
  EXPECT_EQ(j["rows"][0]["name"], "x#9");
  EXPECT_EQ(j["function"]["short_name"], "history");
  EXPECT_FALSE(j["failed"].get<bool>());

  // With the option set, line and file follow the three usual columns, and 431 stays a number.
  const View all = MakeView(16, 0, History(), ViewOptions{true});
  ASSERT_EQ(all.columns.size(), 5u);
  EXPECT_EQ(all.columns[3].heading, "line");
  EXPECT_EQ(ViewJson(all)["rows"][0]["source_line"], 431);

  standin::MgrAnswer nbr;
  for (const char* col : {"nbrname", "m_byFlag", "m_bIsOldAR"}) nbr.AddColumn(col, 'S', 255, 4);
  nbr.AddString("b#1");
  nbr.AddString("Client");
  nbr.AddString("true");
  nbr.AddString("c#1");  // a last row cut short
  const nlohmann::json n = ViewJson(MakeView(14, 0, nbr));
  EXPECT_EQ(n["rows"][0]["role"], "client");
  EXPECT_EQ(n["rows"][0]["version1"], true);
  // Four cells over three columns give a second row with one cell; the keys it lacks are left out,
  // not set to null.
  EXPECT_EQ(n["rows"][1], (nlohmann::json{{"neighbour", "c#1"}}));

  standin::MgrAnswer topo;
  topo.AddColumn("subar", 'S', 255, 4);
  topo.AddString("b#1,c#2,");
  // The comma after the last name must not produce an empty array element.
  EXPECT_EQ(ViewJson(MakeView(1, 0, topo))["rows"][0]["sub_routers"],
            nlohmann::json::array({"b#1", "c#2"}));
}

TEST(AnswerView, UnknownAnswersKeepTheirColumnsUnderSnakeCaseKeys) {
  standin::MgrAnswer a;
  a.AddColumn("MaxLsaRef", 'I', 255, 4);
  // The same heading twice: the second key gets "_2", since one JSON object can't hold both values
  // under one key.
  a.AddColumn("MaxLsaRef", 'I', 255, 4);
  a.AddColumn("some name", 'S', 255, 4);
  a.AddInt(3);
  a.AddInt(4);
  a.AddString("x");
  // A failed call sets "failed" but still shows the rows that came with it.
  const View v = MakeView(99, kCallFailed, a);
  EXPECT_EQ(v.name, "?");
  const nlohmann::json j = ViewJson(v);
  EXPECT_TRUE(j["failed"].get<bool>());
  EXPECT_EQ(j["rows"][0], (nlohmann::json{{"max_lsa_ref", 3}, {"max_lsa_ref_2", 4}, {"some_name", "x"}}));
}

}  // namespace
}  // namespace cli
