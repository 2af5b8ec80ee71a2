// Configuration: OnInit over one table of configurations, covering the
// name lists, "s", the switches, the name limits and OnInit's results.
#include <map>
#include <optional>

#include "component_fixture.h"
#include "lsdb/lsdb.h"

namespace dispatchtest {
namespace {

using Attrs = std::map<std::string, std::string>;

const Attrs kAppInfo = {{"AppName", "self"}, {"AppID", "1"}, {"SvrName", "svr"}, {"SvrID", "1"}};

Attrs With(Attrs base, const std::string& key, const std::string& value) {
  base[key] = value;
  return base;
}
Attrs Without(Attrs base, const std::string& key) {
  base.erase(key);
  return base;
}

constexpr const char* kAppLine = "ospf error: APP Name or its id too long....\n";
constexpr const char* kSvrLine = "ospf error: Server Name or its id too long....\n";

struct ConfigCase {
  const char* what;
  Attrs appInfo = kAppInfo;
  std::optional<std::string> s = {};
  bool plugin = true;
  bool args = true;
  Attrs argAttrs = {};
  uint8_t preset = 0;  // m_bDebug and m_bHistory before OnInit
  // Results.
  int32_t result = 1;
  std::string console = {};
  std::string ownName = "self#1";
  std::string svrName = "svr#1";
  bool thread = true;
  bool ownLsa = true;
  int group = -1;  // the one group flag set, or -1 for none
  std::vector<std::string> oldAr = {};
  std::vector<std::string> proxy = {};
  uint8_t debug = 0;
  uint8_t history = 0;
  uint8_t floodType = 0;
  uint8_t joinTopo = 0;
  uint8_t fullGroup = 0;
};

const std::string k37(37, 'x');

const ConfigCase kConfigs[] = {
    {.what = "no plugin node: base part only",
     .s = "3",
     .plugin = false,
     .result = 0,
     .ownLsa = false},
    {.what = "no plugin node, AppName of 33",
     .appInfo = With(kAppInfo, "AppName", std::string(33, 'a')),
     .plugin = false,
     .result = -1,
     .console = kAppLine,
     .ownName = "",
     .svrName = "",
     .thread = false,
     .ownLsa = false},
    {.what = "plugin node without args", .s = "4", .args = false, .result = 0, .group = 4},
    {.what = "args with defaults", .group = 0},
    {.what = "ospf_version: two names, each followed by ';'",
     .argAttrs = {{"ospf_version", "a#1;b#2;"}},
     .group = 0,
     .oldAr = {"a#1", "b#2"}},
    {.what = "ospf_version wins over make_up_artopo",
     .argAttrs = {{"ospf_version", "a"}, {"make_up_artopo", "b"}},
     .group = 0,
     .oldAr = {"a"}},
    {.what = "make_up_artopo alone",
     .argAttrs = {{"make_up_artopo", "m1;m2"}},
     .group = 0,
     .oldAr = {"m1", "m2"}},
    {.what = "a lone ';' gives one empty name",
     .argAttrs = {{"ospf_version", ";"}},
     .group = 0,
     .oldAr = {""}},
    {.what = "two ';' between names",
     .argAttrs = {{"ospf_version", "a;;b"}},
     .group = 0,
     .oldAr = {"a", "", "b"}},
    {.what = "empty text gives no name",
     .argAttrs = {{"ospf_version", ""}, {"proxy_name", ""}},
     .group = 0},
    {.what = "names cut to 37, duplicates kept",
     .argAttrs = {{"proxy_name", std::string(40, 'x') + ";p2#1;" + std::string(40, 'x')}},
     .group = 0,
     .proxy = {k37, "p2#1", k37}},
    {.what = "s of 12 counts as 0", .s = "12", .group = 0},
    {.what = "s of -1 counts as 0", .s = "-1", .group = 0},
    {.what = "s with space, sign and text", .s = " +7x", .group = 7},
    {.what = "s without digits", .s = "nine", .group = 0},
    {.what = "debug 0 stays off", .argAttrs = {{"debug", "0"}}, .group = 0},
    {.what = "debug beginning with 1",
     .argAttrs = {{"debug", "1abc"}, {"history", "1"}},
     .group = 0,
     .debug = 1,
     .history = 1},
    {.what = "other values keep the switches",
     .argAttrs = {{"debug", "2"}, {"history", "yes"}},
     .preset = 1,
     .group = 0,
     .debug = 1,
     .history = 1},
    {.what = "absent switches go off", .preset = 1, .group = 0},
    {.what = "integers stored in 8 bits",
     .argAttrs = {{"flood_type", "258"}, {"k2_join_topo", " 1"}, {"full_group_support", "-1"}},
     .group = 0,
     .floodType = 2,
     .joinTopo = 1,
     .fullGroup = 255},
    {.what = "AppName of 33 with args: OnInit goes on",
     .appInfo = With(kAppInfo, "AppName", std::string(33, 'a')),
     .console = kAppLine,
     .ownName = "",
     .svrName = "",
     .thread = false,
     .group = 0},
    {.what = "AppID of 5",
     .appInfo = With(kAppInfo, "AppID", "12345"),
     .console = kAppLine,
     .ownName = "",
     .svrName = "",
     .thread = false,
     .group = 0},
    {.what = "SvrName of 257",
     .appInfo = With(kAppInfo, "SvrName", std::string(257, 's')),
     .console = kSvrLine,
     .svrName = "",
     .thread = false,
     .group = 0},
    {.what = "names at their limits",
     .appInfo = {{"AppName", std::string(32, 'a')},
                 {"AppID", "1234"},
                 {"SvrName", std::string(256, 's')},
                 {"SvrID", "5678"}},
     .ownName = std::string(32, 'a') + "#1234",
     .svrName = std::string(256, 's') + "#5678",
     .group = 0},
    {.what = "a name needs both parts",
     .appInfo = Without(Without(kAppInfo, "AppID"), "SvrName"),
     .ownName = "",
     .svrName = "",
     .group = 0},
};

std::vector<std::string> Names(CNameList& list) {
  std::vector<std::string> out;
  for (NameRec* r = list.First(); r != nullptr; r = r->m_pNext) out.push_back(r->Name());
  return out;
}

class Configuration : public ComponentFixture, public testing::WithParamInterface<ConfigCase> {};

TEST_P(Configuration, OnInitReadsTheNodes) {
  const ConfigCase& c = GetParam();
  for (const auto& [k, v] : c.appInfo) pub.Child("AppInfo").SetAttr(k, v);
  if (c.s) pub.Child("Args").SetAttr("s", *c.s);
  if (c.args) {
    standin::ConfigNode& args = plugin.Child("args");
    for (const auto& [k, v] : c.argAttrs) args.SetAttr(k, v);
  }
  ospf->m_pPubCfg = &pub;
  ospf->m_pPluginCfg = c.plugin ? &plugin : nullptr;
  ospf->m_bDebug = ospf->m_bHistory = c.preset;

  testing::internal::CaptureStdout();
  int32_t result = ospf->OnInit();
  std::string console = testing::internal::GetCapturedStdout();

  EXPECT_EQ(result, c.result);
  EXPECT_EQ(console, c.console);
  EXPECT_EQ(std::string(ospf->m_szOwnName), c.ownName);
  EXPECT_EQ(std::string(ospf->m_szSvrName), c.svrName);
  if (!c.ownName.empty()) {
    EXPECT_EQ(std::string(ospf->m_szAppName), c.appInfo.at("AppName"));
  }
  EXPECT_NE(ospf->m_pQueue, nullptr);
  EXPECT_EQ(ospf->m_pThread != nullptr, c.thread);
  EXPECT_EQ(ospf->m_Lsdb.Find(ospf->m_szOwnName) != nullptr, c.ownLsa);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ospf->m_byGroupFlags[i], i == c.group ? 1 : 0) << i;
  if (c.group >= 0) {
    EXPECT_EQ(ospf->m_byGroupIndex, c.group);
  }
  EXPECT_EQ(Names(ospf->m_OldArNames), c.oldAr);
  EXPECT_EQ(Names(ospf->m_ProxyNames), c.proxy);
  EXPECT_EQ(ospf->m_bDebug, c.debug);
  EXPECT_EQ(ospf->m_bHistory, c.history);
  EXPECT_EQ(ospf->m_pHistory != nullptr, c.history == 1);
  EXPECT_EQ(ospf->m_nFloodType, c.floodType);
  EXPECT_EQ(ospf->m_nJoinTopo, c.joinTopo);
  EXPECT_EQ(ospf->m_nFullGroupSupport, c.fullGroup);
  size_t logged = log.WithCode(4002, "OSPF::OnInit").size();
  EXPECT_EQ(logged, c.plugin && c.args ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, Configuration, testing::ValuesIn(kConfigs), CaseName<ConfigCase>);

TEST_F(ComponentFixture, OwnLsaMadeOnceAcrossTwoInits) {
  Configure();
  ASSERT_EQ(ospf->OnInit(), 1);
  TNode* own = ospf->OwnLsa();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->m_wLinkNum, 0);
  EXPECT_LT(own->m_wChecksum, 65535);
  EXPECT_NE(own->m_wFlags & kLsaInBin, 0);  // on the aging wheel
  IEsbMessageQueue* queue = ospf->m_pQueue;
  COSPFThread* thread = ospf->m_pThread;

  ASSERT_EQ(ospf->OnInit(), 1);
  EXPECT_EQ(ospf->OwnLsa(), own);
  EXPECT_EQ(ospf->m_Lsdb.Count(), 1u);
  EXPECT_EQ(ospf->m_pQueue, queue);
  EXPECT_EQ(ospf->m_pThread, thread);
  EXPECT_EQ(factory.QueuesCreated(), 1);
}

TEST_F(ComponentFixture, NoFactoryNoQueue) {
  ospf->m_pFactory = nullptr;
  Configure();
  EXPECT_EQ(ospf->OnInit(), 1);
  EXPECT_EQ(ospf->m_pQueue, nullptr);
  EXPECT_NE(ospf->m_pThread, nullptr);
}

}  // namespace
}  // namespace dispatchtest
