/*
 * Keeps a configuration tree in two maps per node, one of attribute texts and one of owned
 * children, which building calls fill and the IConfig lookups read. Lookups hand out pointers into
 * the tree, valid only while the entry stays in place.
 */
#include "host_standin/config_node.h"

namespace standin {

int32_t ConfigNode::QueryInterface(const char*, void**) { return 0; }
int32_t ConfigNode::AddRef() { return m_nRefs.fetch_add(1) + 1; }
int32_t ConfigNode::Release() { return m_nRefs.fetch_sub(1) - 1; }

IConfig* ConfigNode::GetChild(const char* name) {
  if (!name) return nullptr;
  auto it = m_children.find(name);
  return it == m_children.end() ? nullptr : it->second.get();
}

const char* ConfigNode::GetAttr(const char* name) {
  if (!name) return nullptr;
  auto it = m_attrs.find(name);
  return it == m_attrs.end() ? nullptr : it->second.c_str();
}

ConfigNode& ConfigNode::SetAttr(const std::string& name, const std::string& value) {
  m_attrs[name] = value;
  return *this;
}

// The reference survives later additions, as the child lives on the heap, but not an AdoptChild
// under the same name.
ConfigNode& ConfigNode::Child(const std::string& name) {
  auto& slot = m_children[name];
  if (!slot) slot = std::make_unique<ConfigNode>();
  return *slot;
}

void ConfigNode::AdoptChild(const std::string& name, std::unique_ptr<ConfigNode> child) {
  if (child)
    m_children[name] = std::move(child);
  else
    m_children.erase(name);
}

// Copies all levels below; the copy's reference counts start at 0.
std::unique_ptr<ConfigNode> ConfigNode::Clone() const {
  auto copy = std::make_unique<ConfigNode>();
  copy->m_attrs = m_attrs;
  for (const auto& [name, child] : m_children) copy->m_children[name] = child->Clone();
  return copy;
}

}  // namespace standin
