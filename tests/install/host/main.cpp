// Loads the installed plug-in, reads its description record and creates
// its component, using only the installed headers and runtime library.
// Prints "NAME NUMBER" and exits 0 on success.
#include <dlfcn.h>

#include <cstdio>

#include "host/plugin_entry.h"
#include "runtime/clock.h"

int main() {
  orvek::UseVirtualClock(true);  // the installed runtime library links
  void* lib = dlopen(OSPF_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "cannot load %s: %s\n", OSPF_PLUGIN_FILE, dlerror());
    return 1;
  }
  using GetInfo = int32_t (*)(int32_t, OspfPluginInfo*);
  auto getInfo = reinterpret_cast<GetInfo>(dlsym(lib, "GetOSPFInfo"));
  OspfPluginInfo info{};
  if (!getInfo || getInfo(0, &info) != 1 || !info.instance) {
    std::fprintf(stderr, "no description record\n");
    return 1;
  }
  IKnown* component = info.instance();
  if (!component) {
    std::fprintf(stderr, "no component\n");
    return 1;
  }
  component->Release();
  std::printf("%s %d\n", info.name, info.number);
  return 0;
}
