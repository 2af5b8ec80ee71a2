/*
 * Defines the module-wide state, constant-initialized to null and zero before dynamic initializers
 * run.
 */
#include "ospf/module_state.h"

OSPF* g_pOspf = nullptr;
std::atomic<uint8_t> g_byRegistered{0};
