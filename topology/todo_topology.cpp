// XXX placeholder definitions so everything links while routing is built.
#include "lsdb/lsdb.h"
#include "plugin/ospf.h"
#include "topology/priq.h"

void CPriQ::Insert(CPriQElt*) {}
CPriQElt* CPriQ::PopMin() { return nullptr; }
void CPriQ::Remove(CPriQElt*) {}
void CPriQ::Merge(CPriQElt*) {}
void TNode::AddParent(TNode*, CNbrList*) {}
void CLsdb::CalcSPF() {}
void CLsdb::QueryRoute(const char*, TRouteEntry*, uint16_t* count) { *count = 0; }
void OSPF::CalcSPF() {}
void OSPF::QueryRoute(const char*, TRouteEntry*, uint16_t* count) { *count = 0; }
