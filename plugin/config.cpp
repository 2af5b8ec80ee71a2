// Configuration: the "pub" and "plugin" nodes, the node's names and its own
// empty LSA. Runs on the host's thread before OnStart.
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "ospf/history.h"
#include "ospf/work_thread.h"
#include "ospf/component.h"

namespace {

// Turns the host's configuration nodes into the component's settings. OSPF::OnInit reads the group
// index, switches and name lists, then calls the base OnInit, which makes the queue, the node's
// names and the work thread object. Where OriginateOwnLsa is called, it comes last, after the
// names are set. Missing nodes and attributes pass through the helpers as null and end as 0, an
// off switch or no names added.
constexpr size_t kAppNameMax = 32;
constexpr size_t kAppIdMax = 4;
constexpr size_t kSvrNameMax = 256;
constexpr size_t kSvrIdMax = 4;
constexpr int kGroupCount = 10;

const char* Attr(IConfig* node, const char* name) {
  return node != nullptr ? node->GetAttr(name) : nullptr;
}

IConfig* Child(IConfig* node, const char* name) {
  return node != nullptr ? node->GetChild(name) : nullptr;
}

bool IsSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Leading white space, an optional sign and the digits that follow; 0 when
// there are none. Saturates instead of overflowing.
int32_t ReadInt(const char* text) {
  if (text == nullptr) return 0;
  while (IsSpace(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // The cap is 2147483648, one above INT32_MAX, so that "-2147483648" still reads exactly.
    // Capping in each round also keeps the next value * 10 far inside 64 bits.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

// Absent switches off, a leading '1' switches on, anything else keeps.
void ReadSwitch(const char* text, uint8_t* flag) {
  if (text == nullptr) {
    *flag = 0;
  } else if (text[0] == '1') {
    *flag = 1;
  }
}

// Builds "first#second" into dst; false (dst unchanged) when either part is
// over its limit.
bool JoinName(char* dst, size_t dstSize, const char* first, size_t firstMax, const char* second,
              size_t secondMax) {
  if (strlen(first) > firstMax || strlen(second) > secondMax) return false;
  snprintf(dst, dstSize, "%s%c%s", first, '#', second);
  return true;
}

}  // namespace

void OSPF::ParseNameList(const char* text, CNameList* list) {
  if (text == nullptr || list == nullptr) return;
  size_t len = strlen(text);
  size_t start = 0;
  // Captures start by reference and moves it past the separator: for "a;b", cut(1) takes "a" and
  // sets start to 2, then the final cut(3) takes "b".
  auto cut = [&](size_t end) {
    char name[kNameField] = {};
    size_t n = end - start;
    if (n > kNameMax) n = kNameMax;
    memcpy(name, text + start, n);
    NameRec* rec = NewNameRec(name);
    if (rec != nullptr) list->Append(rec);
    start = end + 1;
  };
  for (size_t i = 0; i < len; ++i) {
    if (text[i] == ';') cut(i);
  }
  // Takes the name after the last ';'. "a;" yields only "a", while "a;;b" also passes an empty
  // name to NewNameRec.
  if (len > 0 && text[len - 1] != ';') cut(len);
}

int32_t COSPFImpl::OnInit() {
  if (m_pFactory != nullptr && m_pQueue == nullptr) m_pQueue = m_pFactory->CreateQueue();

  if (m_pPubCfg != nullptr) {
    IConfig* info = m_pPubCfg->GetChild("AppInfo");
    const char* app = Attr(info, "AppName");
    const char* id = Attr(info, "AppID");
    if (app != nullptr && id != nullptr) {
      // On a first call, failing here returns before the thread object is made, and without that
      // object OnStart refuses to run.
      if (!JoinName(m_szOwnName, sizeof m_szOwnName, app, kAppNameMax, id, kAppIdMax)) {
        printf("ospf error: APP Name or its id too long....\n");
        return -1;
      }
      CopyName(m_szAppName, app);
    }
    const char* svr = Attr(info, "SvrName");
    const char* svrId = Attr(info, "SvrID");
    if (svr != nullptr && svrId != nullptr &&
        !JoinName(m_szSvrName, sizeof m_szSvrName, svr, kSvrNameMax, svrId, kSvrIdMax)) {
      printf("ospf error: Server Name or its id too long....\n");
      return -1;
    }
  }

  // A second OnInit keeps the thread object it made the first time.
  if (m_pThread == nullptr) m_pThread = new (std::nothrow) COSPFThread(static_cast<OSPF*>(this));
  return 0;
}

int32_t OSPF::OnInit() {
  if (m_pPluginCfg == nullptr) return COSPFImpl::OnInit();

  int32_t s = ReadInt(Attr(Child(m_pPubCfg, "Args"), "s"));
  // An index outside 0..9 falls back to group 0: 12 gives 0, while 9 stays 9.
  m_byGroupIndex = static_cast<uint8_t>(s >= 0 && s < kGroupCount ? s : 0);
  m_byGroupFlags[m_byGroupIndex] = 1;

  IConfig* args = m_pPluginCfg->GetChild("args");
  if (args == nullptr) {
    COSPFImpl::OnInit();
    OriginateOwnLsa();
    return 0;
  }

  // The cast keeps the low eight bits, so "256" is stored as 0 and "-1" as 255.
  m_nFloodType = static_cast<uint8_t>(ReadInt(args->GetAttr("flood_type")));
  m_nFullGroupSupport = static_cast<uint8_t>(ReadInt(args->GetAttr("full_group_support")));
  m_nJoinTopo = static_cast<uint8_t>(ReadInt(args->GetAttr("k2_join_topo")));
  ReadSwitch(args->GetAttr("debug"), &m_bDebug);
  ReadSwitch(args->GetAttr("history"), &m_bHistory);
  const char* oldAr = args->GetAttr("ospf_version");
  // The second attribute is read only when the first is absent; an empty first one still counts as
  // present.
  if (oldAr == nullptr) oldAr = args->GetAttr("make_up_artopo");
  ParseNameList(oldAr, &m_OldArNames);
  ParseNameList(args->GetAttr("proxy_name"), &m_ProxyNames);

  if (m_bHistory && m_pHistory == nullptr) m_pHistory = new (std::nothrow) CHistory;
  Log("OSPF::OnInit", 4002);
  // Runs before OriginateOwnLsa because it fills in m_szOwnName, the name OnStart requires for the
  // node's LSA.
  COSPFImpl::OnInit();
  return OriginateOwnLsa() ? 1 : 0;
}
