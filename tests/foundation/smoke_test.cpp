#include <gtest/gtest.h>
#include <dlfcn.h>

#include "host/plugin_entry.h"

// The plug-in loads and exports its entry points.
TEST(Smoke, PluginLoads) {
  void* h = dlopen(OSPF_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  EXPECT_NE(dlsym(h, "GetOSPFInfo"), nullptr);
  dlclose(h);
}
