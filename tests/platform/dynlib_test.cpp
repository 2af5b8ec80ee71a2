// The loader behind LoadedNode: private copies of a library, on whichever
// platform the build is for.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "host_standin/dynlib.h"

namespace {

namespace fs = std::filesystem;
using standin::DynLib;

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Files in the temporary directory whose names begin with `prefix`.
int CountTemp(const std::string& prefix) {
  std::error_code ec;
  int n = 0;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ec))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) ++n;
  return n;
}

TEST(DynLib, LoadsAPrivateCopyAndLeavesNoFileBehind) {
  DynLib lib;
  std::string error;
  ASSERT_TRUE(lib.Open(OSPF_PLUGIN_PATH, &error)) << error;
  EXPECT_TRUE(lib.IsOpen());
  const std::string copy = lib.CopyPath();
  EXPECT_NE(fs::path(copy), fs::path(OSPF_PLUGIN_PATH));
#if defined(_WIN32)
  EXPECT_TRUE(Exists(copy));  // a loaded file cannot be removed
#else
  EXPECT_FALSE(Exists(copy));  // removed once mapped: a killed process leaves none
#endif

  struct Case {
    const char* name;
    bool found;
  } cases[] = {
      {"GetOSPFInfo", true},   {"GetOSPFInstance", true}, {"OSPFInit", true},
      {"GetOSPFDependService", true},
      {"g_pOspf", false},       // module state stays inside the library
      {"getospfinfo", false},  {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(lib.Symbol(c.name) != nullptr, c.found) << c.name;

  std::string again;
  EXPECT_FALSE(lib.Open(OSPF_PLUGIN_PATH, &again));  // one library per object
  EXPECT_FALSE(again.empty());
  EXPECT_EQ(lib.CopyPath(), copy);
  EXPECT_NE(lib.Symbol("GetOSPFInfo"), nullptr);

  lib.Close();
  EXPECT_FALSE(lib.IsOpen());
  EXPECT_TRUE(lib.CopyPath().empty());
  EXPECT_FALSE(Exists(copy));
  EXPECT_EQ(lib.Symbol("GetOSPFInfo"), nullptr);
  lib.Close();  // twice is harmless
}

TEST(DynLib, FailuresSayWhyAndLeaveNoCopyBehind) {
  const std::string stem = "dynlib_test_" + std::to_string(std::random_device{}());
  const fs::path bogus = fs::temp_directory_path() / (stem + ".dll");
  {
    std::ofstream out(bogus, std::ios::binary);
    out << "not a library";
  }
  struct Case {
    std::string path;
    const char* says;
  } cases[] = {
      {(fs::temp_directory_path() / (stem + "-absent.dll")).string(), "cannot copy"},
      {bogus.string(), "cannot load"},
  };
  for (const Case& c : cases) {
    DynLib lib;
    std::string error;
    EXPECT_FALSE(lib.Open(c.path, &error)) << c.path;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    // The reason is the failure's, not the clean-up's after it.
    EXPECT_EQ(error.find("Success"), std::string::npos) << error;
    EXPECT_FALSE(lib.IsOpen());
    EXPECT_TRUE(lib.CopyPath().empty());
    EXPECT_EQ(lib.Symbol("GetOSPFInfo"), nullptr);
  }
  fs::remove(bogus);
  EXPECT_EQ(CountTemp(stem), 0);  // neither the copies nor the bogus file remain
}

TEST(DynLib, EveryCopyIsAModuleOfItsOwn) {
  constexpr int kCopies = 6;
  std::vector<std::unique_ptr<DynLib>> libs;
  std::vector<std::string> copies;
  std::vector<void*> entries;
  for (int i = 0; i < kCopies; ++i) {
    auto lib = std::make_unique<DynLib>();
    std::string error;
    ASSERT_TRUE(lib->Open(OSPF_PLUGIN_PATH, &error)) << error;
    for (size_t j = 0; j < copies.size(); ++j) {
      EXPECT_NE(lib->CopyPath(), copies[j]);
      EXPECT_NE(lib->Symbol("GetOSPFInfo"), entries[j]);  // separate code
    }
    copies.push_back(lib->CopyPath());
    entries.push_back(lib->Symbol("GetOSPFInfo"));
    libs.push_back(std::move(lib));
  }
  libs.clear();
  for (const std::string& copy : copies) EXPECT_FALSE(Exists(copy)) << copy;
}

#if defined(__linux__)
// The mapping of this process that holds `address`: its permissions and
// file, as /proc/self/maps lists them; empty when none does.
std::pair<std::string, std::string> MappingOf(const void* address) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  const auto at = reinterpret_cast<uintptr_t>(address);
  while (std::getline(maps, line)) {
    std::istringstream in(line);
    std::string range, perms, offset, dev, inode, file;
    in >> range >> perms >> offset >> dev >> inode;
    std::getline(in >> std::ws, file);
    const size_t dash = range.find('-');
    const uintptr_t from = std::stoull(range.substr(0, dash), nullptr, 16);
    const uintptr_t to = std::stoull(range.substr(dash + 1), nullptr, 16);
    if (from <= at && at < to) return {perms, file};
  }
  return {};
}

// Copies run on the library's own code pages, each at an address of its
// own: the code of a thousand copies takes the caches' room of one.
TEST(DynLib, CopiesShareTheLibrarysCodePages) {
  const std::string original = fs::canonical(OSPF_PLUGIN_PATH).string();
  DynLib a, b;
  std::string error;
  ASSERT_TRUE(a.Open(OSPF_PLUGIN_PATH, &error)) << error;
  ASSERT_TRUE(b.Open(OSPF_PLUGIN_PATH, &error)) << error;
  ASSERT_NE(a.Symbol("GetOSPFInfo"), b.Symbol("GetOSPFInfo"));
  for (const DynLib* lib : {&a, &b}) {
    const auto [perms, file] = MappingOf(lib->Symbol("GetOSPFInfo"));
    EXPECT_EQ(perms, "r-xp");
    EXPECT_EQ(file, original);
  }
}
#endif

}  // namespace
