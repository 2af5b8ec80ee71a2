// Win32 loading of a private copy of a library. Windows hands back the
// module already loaded when a path is loaded again, so each copy gets a
// file name of its own: the process id and a counter make it unique among
// the processes running now, and a name left behind by an earlier process
// is skipped over rather than overwritten (it may still be loaded).
#include "host_standin/dynlib.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <system_error>

namespace standin {

namespace {

namespace fs = std::filesystem;

std::string LastError() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string why = n && text ? std::string(text, n) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' '))
    why.pop_back();
  return why;
}

std::atomic<unsigned> g_nCopies{0};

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
  if (ec) dir = ".";
  const std::string stem = fs::path(path).stem().string();
  const std::string prefix = stem + "-copy-" + std::to_string(GetCurrentProcessId()) + "-";

  std::string copy;
  for (int attempt = 0;; ++attempt) {
    copy = (dir / (prefix + std::to_string(g_nCopies++) + ".dll")).string();
    if (CopyFileA(path.c_str(), copy.c_str(), TRUE)) break;
    const DWORD code = GetLastError();
    if ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || attempt >= 1000)
      return fail("cannot copy " + path + " to " + copy + ": " + LastError());
  }
  HMODULE handle = LoadLibraryA(copy.c_str());
  if (!handle) {
    const std::string why = LastError();
    DeleteFileA(copy.c_str());
    return fail("cannot load " + path + ": " + why);
  }
  m_pHandle = handle;
  m_copyPath = copy;
  return true;
}

void* DynLib::Symbol(const char* name) const {
  if (!m_pHandle) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_pHandle), name));
}

void DynLib::Close() {
  if (m_pHandle) {
    FreeLibrary(static_cast<HMODULE>(m_pHandle));
    m_pHandle = nullptr;
  }
  if (!m_copyPath.empty()) {
    DeleteFileA(m_copyPath.c_str());
    m_copyPath.clear();
  }
}

std::string ProgramDir() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return fs::path(std::string(path, n)).parent_path().string();
}

}  // namespace standin
