// The exported entry points, the description record and the interface
// queries, through the binary contract as a host uses it.
#include <cctype>
#include <cstring>
#include <string>

#include "host/ioc.h"
#include "host_standin/config_node.h"
#include "node_fixture.h"

namespace {

using standin::ConfigNode;

// The compiler's form of __DATE__ " " __TIME__: "Mmm dd yyyy hh:mm:ss",
// a day below 10 padded with a space.
bool IsBuildStamp(const std::string& s) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The length check comes first because the code below reads up to index 19.
  if (s.size() != 20) return false;
  bool month = false;
  for (const char* m : kMonths) month = month || s.compare(0, 3, m) == 0;
  auto digit = [&s](size_t i) { return isdigit(static_cast<unsigned char>(s[i])) != 0; };
  // Worked out before the digits are checked; the return expression accepts it only together with
  // those checks. A day written as space and 1 gives 0 * 10 + 1 = 1, and 14 gives 1 * 10 + 4 = 14.
  const int day = (s[4] == ' ' ? 0 : s[4] - '0') * 10 + (s[5] - '0');
  // The hour is compared as text, which works because both characters are known to be digits by
  // then: "23" sorts before "24". Minutes and seconds need only a first digit below 6.
  return month && s[3] == ' ' && (s[4] == ' ' || digit(4)) && digit(5) && day >= 1 &&
         day <= 31 && s[6] == ' ' && digit(7) && digit(8) && digit(9) && digit(10) &&
         s[11] == ' ' && digit(12) && digit(13) && s[14] == ':' && digit(15) && digit(16) &&
         s[17] == ':' && digit(18) && digit(19) && s.compare(12, 2, "24") < 0 &&
         s[15] < '6' && s[18] < '6';
}

TEST(BuildStamp, RecognisesOnlyTheCompilersForm) {
  // Each refused row breaks one rule; the one with a single space before the day, for instance, is
  // only 19 characters long. A day padded with a zero is accepted too.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"Nov 14 2008 09:05:59", true},  {"Jan  1 2024 23:59:59", true},
      {"Jan 01 2024 00:00:00", true},  {"jan  1 2024 00:00:00", false},
      {"Jan 1 2024 00:00:00", false},  {"Jan  1 2024 24:00:00", false},
      {"Jan  1 2024 00:60:00", false}, {"Jan  1 2024T00:00:00", false},
      {"Foo 12 2024 00:00:00", false}, {"Jan 32 2024 00:00:00", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsBuildStamp(c.text), c.ok) << c.text;
}

TEST_F(PluginTest, DescriptionRecordNamesTheEntryPoints) {
  auto node = Load();
  ASSERT_TRUE(node);
  OspfPluginInfo info{};
  ASSERT_EQ(node->getInfo(0, &info), 1);
  EXPECT_STREQ(info.name, "ospf");
  EXPECT_EQ(info.number, 20081114);
  EXPECT_EQ(info.init, node->init);
  EXPECT_EQ(info.instance, node->getInstance);
  EXPECT_EQ(info.depend, node->getDependService);
  // Asserted, as the next line builds a std::string from it, which must not be done from null.
  ASSERT_NE(info.build, nullptr);
  EXPECT_TRUE(IsBuildStamp(info.build)) << info.build;
  EXPECT_STREQ(node->getDependService(), "com.corvane.orvek.log");
}

TEST_F(PluginTest, OtherIndicesLeaveTheRecordUntouched) {
  auto node = Load();
  ASSERT_TRUE(node);
  for (int32_t index : {1, -1, 2, 1000}) {
    OspfPluginInfo info;
    memset(&info, 0xA5, sizeof(info));
    OspfPluginInfo before = info;
    EXPECT_EQ(node->getInfo(index, &info), 0) << index;
    EXPECT_EQ(memcmp(&info, &before, sizeof(info)), 0) << index;
  }
}

TEST_F(PluginTest, OneComponentPerCopyAndInitWaitsForIt) {
  auto node = Load();
  ASSERT_TRUE(node);
  EXPECT_EQ(node->init(nullptr), 0);  // before GetOSPFInstance: does nothing
  ASSERT_NE(node->Instantiate(), nullptr);  // GetOSPFInstance, recorded for Release
  IKnown* first = node->Instance();
  EXPECT_EQ(node->getInstance(), first);
  void* self = nullptr;
  ASSERT_EQ(first->QueryInterface("ospf", &self), 1);
  EXPECT_EQ(self, first);
  // init returns 0 here as well as before the instance existed, so its result does not tell
  // whether anything was set up.
  EXPECT_EQ(node->init(nullptr), 0);
}

TEST_F(PluginTest, QueryInterfaceTableOfTheThreeObjects) {
  auto node = Load();
  ASSERT_TRUE(node);
  IKnown* comp = node->Instantiate();
  ASSERT_NE(comp, nullptr);
  void* p = nullptr;
  ASSERT_EQ(comp->QueryInterface("com.corvane.orvek.IoC", &p), 1);
  auto* ioc = static_cast<IKnown*>(p);
  ASSERT_EQ(comp->QueryInterface("com.corvane.orvek.Manager", &p), 1);
  auto* mgr = static_cast<IKnown*>(p);
  // The table tells the objects apart by address alone, so these three must differ.
  ASSERT_NE(ioc, comp);
  ASSERT_NE(mgr, comp);
  ASSERT_NE(ioc, mgr);

  // Compared but never dereferenced. A non-null start value separates an out pointer left alone
  // from one set to null.
  void* const kSentinel = reinterpret_cast<void*>(0x1234);
  // COMP, IOC and MGR are also indexes into objects below, so their order must match it. KEPT and
  // NUL only name outcomes.
  enum Who { COMP, IOC, MGR, KEPT, NUL };
  // Identifiers must match exactly, in length and case. A failed query leaves the out pointer
  // alone on the component but sets it to null on the other two, which reach the component only
  // through "ospf".
  struct Case {
    Who object;
    const char* id;
    int32_t result;
    Who out;
  } cases[] = {
      {COMP, "com.corvane.orvek.messageservice", 1, COMP},
      {COMP, "ospf", 1, COMP},
      {COMP, "com.corvane.orvek.IoC", 1, IOC},
      {COMP, "com.corvane.orvek.Manager", 1, MGR},
      {COMP, "ospfx", 0, KEPT},
      {COMP, "osp", 0, KEPT},
      {COMP, "OSPF", 0, KEPT},
      {COMP, "", 0, KEPT},
      {IOC, "ospf", 1, COMP},
      {IOC, "com.corvane.orvek.IoC", 1, IOC},
      {IOC, "com.corvane.orvek.Manager", 0, NUL},
      {IOC, "com.corvane.orvek.messageservice", 0, NUL},
      {IOC, "com.corvane.orvek.IoCx", 0, NUL},
      {MGR, "ospf", 1, COMP},
      {MGR, "com.corvane.orvek.Manager", 1, MGR},
      {MGR, "com.corvane.orvek.IoC", 0, NUL},
      {MGR, "com.corvane.orvek.messageservice", 0, NUL},
      {MGR, "com.corvane.orvek.Manage", 0, NUL},
  };
  IKnown* objects[] = {comp, ioc, mgr};
  for (const Case& c : cases) {
    void* out = kSentinel;
    EXPECT_EQ(objects[c.object]->QueryInterface(c.id, &out), c.result)
        << "object " << c.object << " id " << c.id;
    void* expected = c.out == KEPT ? kSentinel : c.out == NUL ? nullptr : objects[c.out];
    EXPECT_EQ(out, expected) << "object " << c.object << " id " << c.id;
  }
  // Reference counts are nominal: nothing is freed.
  EXPECT_EQ(comp->AddRef(), 1);
  EXPECT_EQ(ioc->AddRef(), 1);
  EXPECT_EQ(ioc->Release(), 1);
  EXPECT_EQ(mgr->AddRef(), 1);
  EXPECT_EQ(mgr->Release(), 1);
  EXPECT_EQ(ioc->QueryInterface("ospf", &p), 1);
}

// Brings a copy up by hand so that each IoC call can be varied.
class IoCTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    node = Load();
    ASSERT_TRUE(node);
    ASSERT_NE(node->Instantiate(), nullptr);
    void* p = nullptr;
    ASSERT_EQ(node->Instance()->QueryInterface("com.corvane.orvek.IoC", &p), 1);
    ioc = static_cast<IIoC*>(p);
    pub.Child("AppInfo")
        .SetAttr("AppName", "alpha")
        .SetAttr("AppID", "1")
        .SetAttr("SvrName", "server")
        .SetAttr("SvrID", "9");
  }
  // The server name the component writes into what it sends.
  std::string SentServerName() {
    node->Component()->SetOutput(&node->Output());
    IEsbMessage* msg = standin::StandinMessage::Create();
    EXPECT_EQ(node->Component()->SendMsg(msg), 0);
    auto kept = node->Output().TakeKept();
    EXPECT_EQ(kept.size(), 1u);
    // EXPECT does not end the function, so an empty list has to be handled before kept[0] is read.
    if (kept.empty()) return {};
    // String 1 of the names field is the server name, made as SvrName#SvrID. It is copied before
    // the loop below releases the message.
    std::string name = kept[0]->GetItem(kTagNames)->GetString(1);
    for (IEsbMessage* m : kept) m->Release();
    return name;
  }

  std::unique_ptr<standin::LoadedNode> node;
  // A view borrowed from the component that node holds; it is not released here.
  IIoC* ioc = nullptr;
  ConfigNode pub;
};

TEST_F(IoCTest, SetConfigTakesPubAndPluginNodesOnly) {
  ConfigNode plugin, other;
  // SetConfig returns 1 in all these calls, so the reference counts below show which nodes were
  // taken: 0 for other, 1 for plugin and pub.
  EXPECT_EQ(ioc->SetConfig("plugin", nullptr), 1);
  EXPECT_EQ(ioc->SetConfig(nullptr, &other), 1);
  EXPECT_EQ(ioc->SetConfig("Pub", &other), 1);
  EXPECT_EQ(ioc->SetConfig("pubx", &other), 1);
  EXPECT_EQ(other.RefCount(), 0);
  EXPECT_EQ(ioc->SetConfig("plugin", &plugin), 1);
  EXPECT_EQ(ioc->SetConfig("pub", &pub), 1);
  EXPECT_EQ(plugin.RefCount(), 1);
  EXPECT_EQ(pub.RefCount(), 1);
  EXPECT_EQ(ioc->SetDependService("com.corvane.orvek.esbmessagefactory", &node->Factory()), 1);
  node->init(nullptr);
  EXPECT_EQ(SentServerName(), "server#9");
  EXPECT_EQ(pub.RefCount(), 1);  // never released
}

TEST_F(IoCTest, PubUnderAnotherNameIsNotUsed) {
  // The wrong name is answered with 1 but the node is not used, which leaves the server name
  // empty.
  EXPECT_EQ(ioc->SetConfig("Pub", &pub), 1);
  EXPECT_EQ(ioc->SetConfig("plugin", nullptr), 1);
  node->init(nullptr);
  EXPECT_EQ(SentServerName(), "");
}

TEST_F(IoCTest, SetDependServiceTakesTheFactoryAndTheLogByIdentifier) {
  // A service that was taken shows only in its effect: a queue made by init, a 4005 entry written
  // by OnExit. The second and third rows miss by one letter, short or long, so a prefix match
  // would not pass them.
  struct Case {
    const char* factoryId;
    const char* logId;
    int queues;
    size_t exitLogs;
  } cases[] = {
      {"com.corvane.orvek.esbmessagefactory", "com.corvane.orvek.log", 1, 1},
      {"com.corvane.orvek.esbmessagefactor", "com.corvane.orvek.logs", 0, 0},
      {"com.corvane.orvek.esbmessagefactoryx", "com.corvane.orvek.lo", 0, 0},
      {"", "", 0, 0},
  };
  for (const Case& c : cases) {
    // A new copy for each row, so that services taken in one row cannot serve the next.
    auto fresh = Load();
    ASSERT_NE(fresh->Instantiate(), nullptr);
    void* p = nullptr;
    ASSERT_EQ(fresh->Instance()->QueryInterface("com.corvane.orvek.IoC", &p), 1);
    auto* view = static_cast<IIoC*>(p);
    EXPECT_EQ(view->SetDependService(c.factoryId, &fresh->Factory()), 1);
    EXPECT_EQ(view->SetDependService(c.logId, &fresh->Log()), 1);
    // A null identifier is ignored too: in the last three rows this offers the right factory and
    // still no queue is made.
    EXPECT_EQ(view->SetDependService(nullptr, &fresh->Factory()), 1);
    fresh->init(nullptr);
    fresh->Component()->OnExit();
    EXPECT_EQ(fresh->Factory().QueuesCreated(), c.queues) << c.factoryId;
    EXPECT_EQ(fresh->Log().WithCode(4005, "OSPF::OnExit").size(), c.exitLogs) << c.logId;
  }
}

}  // namespace
