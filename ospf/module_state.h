// Module-wide state: one instance per loaded copy of the library.
#pragma once

#include <atomic>
#include <cstdint>

class OSPF;

extern OSPF* g_pOspf;                       // the singleton component
extern std::atomic<uint8_t> g_byRegistered;  // set by the bus's confirmation
