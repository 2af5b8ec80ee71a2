// POSIX loading of a private copy of a library. A Windows build replaces
// this file (CopyFile to a unique name, LoadLibrary, GetProcAddress).
#include "host_standin/dynlib.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace standin {

namespace fs = std::filesystem;

namespace {

// How much of a library file the loader reads: its header, its program
// headers and what they point at. What follows (symbols and debugging
// information for tools, most of a build with debugging information) is
// left out of a copy: a network of a thousand nodes writes a thousand
// copies. Anything not read as an ELF file of this machine's class is
// copied whole.
size_t LoadedSize(int fd, size_t fileSize) {
  ElfW(Ehdr) eh;
  if (pread(fd, &eh, sizeof eh, 0) != static_cast<ssize_t>(sizeof eh)) return fileSize;
  if (memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
      eh.e_phentsize != sizeof(ElfW(Phdr)) || eh.e_phnum == 0 || eh.e_phnum == PN_XNUM)
    return fileSize;
  std::vector<ElfW(Phdr)> ph(eh.e_phnum);
  const size_t phBytes = ph.size() * sizeof(ElfW(Phdr));
  if (eh.e_phoff > fileSize || pread(fd, ph.data(), phBytes, static_cast<off_t>(eh.e_phoff)) !=
                                   static_cast<ssize_t>(phBytes))
    return fileSize;
  size_t end = static_cast<size_t>(eh.e_phoff) + phBytes;
  for (const ElfW(Phdr)& p : ph) {
    if (p.p_offset > fileSize || p.p_filesz > fileSize - p.p_offset) return fileSize;
    end = std::max(end, static_cast<size_t>(p.p_offset + p.p_filesz));
  }
  return std::max(end, sizeof eh);
}

// Writes what the loader reads of `from` to `to`; false and why otherwise.
bool CopyLoadedPart(const std::string& from, int to, std::string* why) {
  const int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *why = strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *why = strerror(errno);
    close(fd);
    return false;
  }
  std::vector<char> bytes(LoadedSize(fd, static_cast<size_t>(st.st_size)));
  size_t done = 0;
  int readErr = 0;
  while (done < bytes.size()) {
    const ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readErr = errno;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  if (done < bytes.size()) {
    *why = readErr != 0 ? strerror(readErr) : "the file shrank while it was read";
    return false;
  }
  for (done = 0; done < bytes.size();) {
    const ssize_t n = write(to, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *why = n < 0 ? strerror(errno) : "nothing written";
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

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
  std::string why;
  const bool copied = CopyLoadedPart(path, fd, &why);
  close(fd);
  if (!copied) {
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
