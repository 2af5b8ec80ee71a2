// XXX placeholder definitions so everything links while the database is
// built; removed piece by piece as the real definitions land.
#include "lsdb/age_wheel.h"
#include "lsdb/lsa.h"
#include "lsdb/lsa_ref_list.h"
#include "lsdb/lsdb.h"
#include "ospf/name_list.h"
#include "ospf/nbr.h"
#include "plugin/ospf.h"

// MgrGetLSANum loads this and g_dwRefFailures after it has let go of the database lock, so both
// have to stay atomic.
std::atomic<uint16_t> g_wMaxLsaRef{0};
std::atomic<uint32_t> g_dwRefFailures{0};
// A plain integer, unlike the two atomics above: MgrGetAgeBins reads it once, under the database
// lock, and works out the age of each bin from that one value.
uint16_t g_wAgeClock = 0;
// One pointer per bin, all null at the start. kAgeBins sizes this array and also bounds the loop
// in MgrGetAgeBins, so the two change together.
CLSA* g_AgeWheel[kAgeBins] = {};

CAVLitem::CAVLitem(const char* name) { CopyName(m_szName, name); }
CLSA::CLSA(const char* name, uint8_t) : CAVLitem(name) {}
CLSA::CLSA(ILsaOwner*) : CAVLitem("") {}
CLSA::CLSA(ILsaOwner*, const uint8_t*, uint32_t, uint8_t) : CAVLitem("") {}
CLSA::~CLSA() {}
// Reads neither the buffer nor its length, so a null pointer or a length of 0 makes no difference;
// the same goes for Decode.
uint16_t CLSA::DecodeHeader(const uint8_t*, uint32_t) { return 0; }
int CLSA::Decode(ILsaOwner*, const uint8_t*, uint32_t, uint8_t) { return 1; }
uint16_t CLSA::CurrentAge() const { return 0; }
int CLSA::Compare(const uint8_t*) const { return 0; }
int CLSA::CompareSeq(const uint8_t*) const { return 0; }
uint32_t CLSA::WireLength() const { return 0; }
bool CLSA::GrowLinks(uint16_t) { return false; }
// TNode adds nothing of its own while it is built: each of its three constructors hands its
// arguments to the CLSA constructor with the same list.
TNode::TNode(const char* name, uint8_t byProxy) : CLSA(name, byProxy) {}
TNode::TNode(ILsaOwner* owner) : CLSA(owner) {}
TNode::TNode(ILsaOwner* owner, const uint8_t* wire, uint32_t len, uint8_t byProxy)
    : CLSA(owner, wire, len, byProxy) {}
// Refuses every reference without raising g_dwRefFailures, and LsaRelease accordingly has nothing
// to undo.
bool LsaAddRef(CLSA*) { return false; }
void LsaRelease(CLSA*) {}
// Leaves the output buffer untouched and returns 0, as PacketLSALinks and PacketLSAV1 do.
uint32_t PacketLSAHead(uint8_t*, const CLSA*) { return 0; }
uint32_t PacketLSALinks(uint8_t*, const CLSA*, uint16_t) { return 0; }
uint32_t LsaV1Length(const CLSA*) { return 0; }
uint32_t PacketLSAV1(uint8_t*, const CLSA*, const ILsaOwner*) { return 0; }

void AgeBinLink(CLSA*) {}
void AgeBinUnlink(CLSA*) {}
void AgeWheelReset() {}

CLsdb::CLsdb() {}
CLsdb::~CLsdb() {}
// Keeps no pointer to the node, so the false result leaves it with the caller.
bool CLsdb::Insert(TNode*) { return false; }
void CLsdb::Remove(TNode*) {}
// Null for every name. StartedProxyText takes that as "no own LSA" and returns true with an empty
// text, so MgrGetProxyName goes on to its last column.
TNode* CLsdb::Find(const char*, bool) const { return nullptr; }
TNode* CLsdb::Predecessor(const char*) const { return nullptr; }
void CLsdb::Clear() {}
void CLsdb::AddToGroup(TNode*) {}
void CLsdb::RemoveFromGroup(TNode*) {}
// Next gives null at its first call, so a loop over a cursor runs zero times, wherever Seek was
// told to go.
CLsdbCursor::CLsdbCursor(CLsdb* db) : m_pDb(db), m_dwVersion(0) {}
TNode* CLsdbCursor::Next() { return nullptr; }
void CLsdbCursor::Seek(const char*) {}

CLsaRefList::CLsaRefList() {}
CLsaRefList::~CLsaRefList() {}
// Stores nothing, so Count, First and Find go on describing an empty list whatever was passed in.
int CLsaRefList::Add(CLSA*) { return 1; }
LsaRef* CLsaRefList::Find(const char*, bool) { return nullptr; }
uint16_t CLsaRefList::Count() { return 0; }
LsaRef* CLsaRefList::First() { return nullptr; }
void CLsaRefList::Unlink(LsaRef*) {}
void CLsaRefList::Acknowledge(const char*, bool) {}
void CLsaRefList::Clear() {}

NameRec::NameRec(const char* name) { CopyName(m_szName, name); }
void CNameList::Init() {}
void CNameList::Destroy() {}
int CNameList::Append(NameRec*) { return 0; }
NameRec* CNameList::First() { return nullptr; }
// Agrees with First, which gives null. ListText depends on the two matching: here it reserves 0 *
// kNameField + 1 = 1 byte, walks no record and returns true.
uint32_t CNameList::Count() { return 0; }
NameRec* CNameList::PopFront() { return nullptr; }
// Hands back the very record it was given, while PopFront and RemoveByName give null.
NameRec* CNameList::Unlink(NameRec* rec) { return rec; }
NameRec* CNameList::Find(const char*, bool) { return nullptr; }
NameRec* CNameList::RemoveByName(const char*) { return nullptr; }

CNbr::CNbr() {}
void CNbr::ClearLists(CNameList*) {}
void CNbr::AddRequest(const char*, CNameList*) {}
void CNbr::DelRequest(const char*, CNameList*) {}
void CNbr::DelRequestShort(const char*, CNameList*) {}
void CNbr::DelRetrans(const char*, bool) {}
CNbrList::CNbrList() {}
CNbrList::~CNbrList() {}
CNbr* CNbrList::Find(const char*) { return nullptr; }
bool CNbrList::Append(CNbr*) { return false; }
CNbr* CNbrList::PopFront() { return nullptr; }
void CNbrList::Unlink(CNbr*) {}
CNbr* CNbrList::RemoveByName(const char*) { return nullptr; }

void Queue(CNbr*, CLSA*) {}
void OSPF::FloodLsa(CLSA*, const char*, int) {}
// One of the two sums that MgrGetRetransNum takes under a single hold of the neighbour table lock;
// RequestCount is the other.
uint32_t OSPF::RetransCount() { return 0; }
uint32_t OSPF::RequestCount() { return 0; }
NameRec* OSPF::TakeName() { return nullptr; }
void OSPF::ReleaseName(NameRec*) {}
