// POSIX loading of a private copy of a library. A Windows build replaces
// this file (CopyFile to a unique name, LoadLibrary, GetProcAddress).
#include "host_standin/dynlib.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <stdlib.h>
#include <sys/mman.h>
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

// The library a copy is made of, open until the copy is loaded.
struct Source {
  int fd = -1;
  size_t size = 0;
  size_t headersEnd = 0;  // of the ELF header and the program headers
  std::vector<ElfW(Phdr)> segments;  // none: not an ELF file of this machine's class
  Source() = default;
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  ~Source() {
    if (fd >= 0) close(fd);
  }
};

bool OpenSource(const std::string& path, Source* src, std::string* why) {
  src->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (src->fd < 0 || fstat(src->fd, &st) != 0) {
    *why = strerror(errno);
    return false;
  }
  src->size = static_cast<size_t>(st.st_size);
  ElfW(Ehdr) eh;
  if (pread(src->fd, &eh, sizeof eh, 0) != static_cast<ssize_t>(sizeof eh)) return true;
  if (memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
      eh.e_phentsize != sizeof(ElfW(Phdr)) || eh.e_phnum == 0 || eh.e_phnum == PN_XNUM ||
      eh.e_phoff > src->size)
    return true;
  std::vector<ElfW(Phdr)> ph(eh.e_phnum);
  const size_t phBytes = ph.size() * sizeof(ElfW(Phdr));
  if (pread(src->fd, ph.data(), phBytes, static_cast<off_t>(eh.e_phoff)) !=
      static_cast<ssize_t>(phBytes))
    return true;
  for (const ElfW(Phdr)& p : ph)
    if (p.p_offset > src->size || p.p_filesz > src->size - p.p_offset) return true;
  src->headersEnd = std::max(sizeof eh, static_cast<size_t>(eh.e_phoff) + phBytes);
  src->segments = std::move(ph);
  return true;
}

// How much of the file the loader reads: its header, its program headers
// and what they point at. What follows (symbols and debugging information
// for tools, most of a build with debugging information) is left out of a
// copy: a network of a thousand nodes writes a thousand copies. Anything
// not read as an ELF file of this machine's class is copied whole.
size_t LoadedSize(const Source& src) {
  if (src.segments.empty()) return src.size;
  size_t end = src.headersEnd;
  for (const ElfW(Phdr)& p : src.segments) end = std::max(end, static_cast<size_t>(p.p_offset + p.p_filesz));
  return end;
}

// Writes what the loader reads of the source to `to`; false and why otherwise.
bool WriteCopy(const Source& src, int to, std::string* why) {
  std::vector<char> bytes(LoadedSize(src));
  size_t done = 0;
  int readErr = 0;
  while (done < bytes.size()) {
    const ssize_t n = pread(src.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readErr = errno;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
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

// Maps the read-only segments of a loaded copy (its code, constants and
// symbol tables: the same bytes in every copy, as the loader writes no
// relocation there) from the source instead, so that every copy runs on
// the same physical pages of code and the processor's caches hold one
// copy's worth for all. A copy's data stays its own. False when a mapping
// failed, which leaves the copy's pages in an unknown state.
bool ShareReadOnly(void* handle, const Source& src) {
  link_map* map = nullptr;
  if (src.segments.empty() || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return true;
  for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d)
    if (d->d_tag == DT_TEXTREL || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL) != 0))
      return true;  // relocated in place: each copy's own
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  auto down = [page](uintptr_t x) { return x & ~(page - 1); };
  auto up = [page](uintptr_t x) { return (x + page - 1) & ~(page - 1); };
  for (const ElfW(Phdr)& p : src.segments) {
    if (p.p_type != PT_LOAD || (p.p_flags & PF_W) != 0 || p.p_memsz != p.p_filesz ||
        p.p_filesz == 0 || p.p_offset % page != p.p_vaddr % page)
      continue;
    // The pages the loader mapped for the segment, none of them shared
    // with a writable segment's.
    const uintptr_t begin = down(map->l_addr + p.p_vaddr);
    const uintptr_t end = up(map->l_addr + p.p_vaddr + p.p_memsz);
    bool alone = true;
    for (const ElfW(Phdr)& q : src.segments)
      if (q.p_type == PT_LOAD && (q.p_flags & PF_W) != 0 &&
          down(map->l_addr + q.p_vaddr) < end && begin < up(map->l_addr + q.p_vaddr + q.p_memsz))
        alone = false;
    if (!alone) continue;
    const int prot = PROT_READ | ((p.p_flags & PF_X) != 0 ? PROT_EXEC : 0);
    if (mmap(reinterpret_cast<void*>(begin), end - begin, prot, MAP_PRIVATE | MAP_FIXED, src.fd,
             static_cast<off_t>(down(p.p_offset))) == MAP_FAILED)
      return false;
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
  Source src;
  std::string why;
  const bool copied = OpenSource(path, &src, &why) && WriteCopy(src, fd, &why);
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
  if (!ShareReadOnly(handle, src)) {
    // Not closed: its finalizers might run on pages that are gone.
    return fail("cannot map the code of " + path + ": " + strerror(errno));
  }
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
