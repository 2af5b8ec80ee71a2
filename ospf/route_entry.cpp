// The component's route entry points: the database computes and answers.
#include "ospf/component.h"

void OSPF::CalcSPF() { m_Lsdb.CalcSPF(); }

void OSPF::QueryRoute(const char* destination, TRouteEntry* entries, uint16_t* count) {
  m_Lsdb.QueryRoute(destination, entries, count);
}
