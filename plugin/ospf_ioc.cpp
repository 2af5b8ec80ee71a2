// COSPFIoC: configuration nodes and services for the component.
#include "plugin/ospf_ioc.h"

#include <cstring>

#include "host/plugin_entry.h"
#include "ospf/component.h"

int32_t COSPFIoC::QueryInterface(const char* id, void** out) {
  if (!out) return 0;
  if (id && strcmp(id, OSPF_IID_COMPONENT) == 0) {
    *out = static_cast<IKnown*>(m_pOspf);
    return 1;
  }
  if (id && strcmp(id, OSPF_IID_IOC) == 0) {
    *out = static_cast<IIoC*>(this);
    return 1;
  }
  *out = nullptr;
  return 0;
}

// Nodes get one AddRef and are never released: the host keeps them alive.
int32_t COSPFIoC::SetConfig(const char* name, IConfig* node) {
  if (!name || !node) return 1;
  if (strcmp(name, "plugin") == 0) {
    node->AddRef();
    m_pOspf->m_pPluginCfg = node;
  } else if (strcmp(name, "pub") == 0) {
    node->AddRef();
    m_pOspf->m_pPubCfg = node;
  }
  return 1;
}

// The host passes objects of the named types; services get no AddRef.
int32_t COSPFIoC::SetDependService(const char* id, IKnown* service) {
  if (!id) return 1;
  if (strcmp(id, OSPF_SID_FACTORY) == 0)
    m_pOspf->m_pFactory = static_cast<IEsbMessageFactory*>(service);
  else if (strcmp(id, OSPF_SID_LOG) == 0)
    m_pOspf->m_pLog = static_cast<ILog*>(service);
  return 1;
}
