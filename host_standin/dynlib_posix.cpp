// POSIX loading of a private copy of a library. A Windows build replaces
// this file (CopyFile to a unique name, LoadLibrary, GetProcAddress).
#include "host_standin/dynlib.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace standin {

namespace fs = std::filesystem;

DynLib::~DynLib() { Close(); }

bool DynLib::Open(const std::string& path, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (m_pHandle) return fail("a library is already loaded");

  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  const std::string stem = fs::path(path).stem().string();
  // The loader matches a path against the modules already loaded before
  // it looks at the file, and removed copies free their names: a count of
  // this process's copies keeps every name unique for its lifetime.
  static std::atomic<uint64_t> copies{0};
  const std::string unique = std::to_string(getpid()) + "-" + std::to_string(++copies);
  std::string pattern = (dir / (stem + "-copy-" + unique + "-XXXXXX.so")).string();
  const int fd = mkstemps(pattern.data(), 3);
  if (fd < 0) return fail("cannot create a copy of " + path + ": " + strerror(errno));
  close(fd);

  fs::copy_file(path, pattern, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    const std::string why = ec.message();  // before the clean-up reuses ec
    fs::remove(pattern, ec);
    return fail("cannot copy " + path + ": " + why);
  }
  void* handle = dlopen(pattern.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    fs::remove(pattern, ec);
    return fail(std::string("cannot load ") + path + ": " + (why ? why : "unknown error"));
  }
  // The mapping keeps the file's contents: removed now, the copy cannot be
  // left behind by a process that is killed.
  fs::remove(pattern, ec);
  m_pHandle = handle;
  m_copyPath = pattern;
  return true;
}

void* DynLib::Symbol(const char* name) const {
  return m_pHandle ? dlsym(m_pHandle, name) : nullptr;
}

void DynLib::Close() {
  if (m_pHandle) {
    dlclose(m_pHandle);
    m_pHandle = nullptr;
  }
  if (!m_copyPath.empty()) {
    std::error_code ec;
    fs::remove(m_copyPath, ec);
    m_copyPath.clear();
  }
}

std::string ProgramDir() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.parent_path().string();
}

}  // namespace standin
