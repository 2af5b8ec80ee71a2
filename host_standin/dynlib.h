// One loaded copy of a dynamic library. Every DynLib loads its own copy:
// the file is copied to a unique temporary path first, because loading the
// same path twice gives back the same, shared, module. All platform calls
// of the host stand-in live behind this class.
#pragma once

#include <string>

namespace standin {

class DynLib {
 public:
  DynLib() = default;
  ~DynLib();  // Close()
  DynLib(const DynLib&) = delete;
  DynLib& operator=(const DynLib&) = delete;

  // Copies `path` and loads the copy with every symbol resolved now and
  // kept local. False, with the reason in *error, when either step fails.
  // Where a loaded file may be removed (POSIX), the copy's file is removed
  // at once; elsewhere at Close(). On Linux the copy holds only what the
  // loader reads, and its code and other read-only pages are then mapped
  // from `path` itself, shared by every copy; its data is its own.
  bool Open(const std::string& path, std::string* error);
  // The address of an exported symbol, or null.
  void* Symbol(const char* name) const;
  // Unloads the copy and removes its file if still there. Safe to call twice.
  void Close();
  bool IsOpen() const { return m_pHandle != nullptr; }
  // The path the copy was loaded from; empty when none is loaded.
  const std::string& CopyPath() const { return m_copyPath; }

 private:
  void* m_pHandle = nullptr;
  std::string m_copyPath;
};

// The folder of the running program; empty when it cannot be told.
std::string ProgramDir();

}  // namespace standin
