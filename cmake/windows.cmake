# What the Windows build does differently from the Linux one. The top-level
# CMakeLists.txt includes this file when WIN32, before it sets the warning
# options, so GoogleTest (built here from source) keeps its own.
#
# Left out of the Windows build, because their libraries do not exist for
# MinGW: the benchmarks (Google Benchmark, Boost.Graph), the fuzz targets
# (libFuzzer), the sanitizers, and everything that reads YAML (yaml-cpp):
# the tools, the simulator and the stand-in's node-file reader.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/win32)

foreach(opt OSPF_BENCHMARKS OSPF_FUZZ)
  if(${opt})
    message(STATUS "Windows build: ${opt} is not available and is switched off")
  endif()
  set(${opt} OFF CACHE BOOL "" FORCE)
  set(${opt} OFF)
endforeach()
if(OSPF_SANITIZE)
  message(FATAL_ERROR "Windows build: MinGW has no sanitizers; leave OSPF_SANITIZE empty")
endif()

# Header-only libraries of the build machine, staged in a directory of
# their own: the cross compiler must never search the rest of /usr/include,
# whose C library headers would shadow MinGW's. Like /usr/include on Linux,
# the directory is searched for every target.
set(OSPF_HOST_HEADERS /usr/include CACHE PATH "Where the header-only libraries are installed")
set(OSPF_WIN32_HEADERS ${CMAKE_BINARY_DIR}/win32-include)
file(MAKE_DIRECTORY ${OSPF_WIN32_HEADERS})
foreach(dir nlohmann)
  if(EXISTS ${OSPF_HOST_HEADERS}/${dir} AND NOT EXISTS ${OSPF_WIN32_HEADERS}/${dir})
    file(CREATE_LINK ${OSPF_HOST_HEADERS}/${dir} ${OSPF_WIN32_HEADERS}/${dir} SYMBOLIC)
  endif()
endforeach()
include_directories(SYSTEM ${OSPF_WIN32_HEADERS})

# GoogleTest from the sources the distribution ships; nothing is downloaded.
# Its build defines GTest::gtest and GTest::gtest_main; as with the Linux
# package, whose headers sit side by side, GoogleMock's headers come along.
if(OSPF_TESTS)
  set(OSPF_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
  if(NOT EXISTS ${OSPF_GTEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "Windows build: no GoogleTest sources in ${OSPF_GTEST_SOURCE}")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${OSPF_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  target_include_directories(gtest SYSTEM INTERFACE ${OSPF_GTEST_SOURCE}/googlemock/include)
endif()

# Names without the "lib" prefix MinGW would give them, and nothing
# exported but what the module declares.
function(ospf_win32_dll target)
  set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "")
  target_link_options(${target} PRIVATE -Wl,--exclude-all-symbols)
endfunction()

# The plug-in exports exactly the four entry points, by plain name.
function(ospf_win32_plugin target)
  ospf_win32_dll(${target})
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/plugin/exports.def)
endfunction()

# Test sources that only make sense on Linux, removed from the list `var`
# of the sources in test folder `dir`:
#   simulator/           links the simulator (yaml-cpp), whose plug-in copies
#                        bind to the host's time() through the ELF loader;
#   daemon/              the bus daemon's tests (ZeroMQ, processes): Linux only;
#   mgmt_tool_test.cpp   runs the ospf-mgmt tool (not built: it reads YAML)
#                        through popen and a POSIX shell;
# and any source that uses what only POSIX has (mkdtemp, <dlfcn.h> symbol
# interposition, <sys/wait.h>) or includes the realloc interposer, for as
# long as it does: each one is named when CMake runs.
set(OSPF_WIN32_POSIX_MARKERS "mkdtemp|<dlfcn\\.h>|<sys/wait\\.h>|realloc_fail\\.h")
function(ospf_win32_filter_test_sources dir var)
  get_filename_component(name ${dir} NAME)
  # The simulator, the tools and the daemon are not in the Windows build.
  if(name STREQUAL "simulator" OR name STREQUAL "tools" OR name STREQUAL "daemon")
    set(${var} "" PARENT_SCOPE)
    return()
  endif()
  set(kept "")
  foreach(src ${${var}})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    if(rel STREQUAL "tests/management/mgmt_tool_test.cpp")
      continue()
    endif()
    file(STRINGS ${src} hits REGEX "${OSPF_WIN32_POSIX_MARKERS}")
    if(hits)
      string(REGEX MATCH "${OSPF_WIN32_POSIX_MARKERS}" what "${hits}")
      message(STATUS "Windows build: ${rel} left out (POSIX only: ${what})")
      continue()
    endif()
    list(APPEND kept ${src})
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# Test cases left out on Windows, as a GoogleTest negative filter, per folder.
# The stand-in reads no node files without yaml-cpp.
set(OSPF_WIN32_SKIP_foundation "Standin.NodeConfigFromYaml:Standin.NodeConfigRejectsWhatIsNotATree")

# How test `name` runs: under Wine on a Linux build machine (a private
# prefix in the build tree, quiet, orvek_os.dll on the DLL search path),
# with orvek_os.dll's folder on PATH on Windows itself.
function(ospf_win32_test name)
  if(OSPF_WIN32_SKIP_${name})
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${OSPF_WIN32_SKIP_${name}}")
  endif()
  if(CMAKE_CROSSCOMPILING_EMULATOR MATCHES "wine")
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
      "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix"
      "WINEDEBUG=-all"
      "WINEPATH=Z:$<TARGET_FILE_DIR:orvek_os>")
  else()
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION
      "PATH=path_list_prepend:$<TARGET_FILE_DIR:orvek_os>")
  endif()
endfunction()

# The DLLs' tables, checked as tests of their own: the plug-in exports
# exactly the four entry points, and neither DLL imports more than the
# system's own DLLs (the plug-in also orvek_os.dll): the compiler's runtime
# is linked in. Deferred: the targets and enable_testing() come later.
function(ospf_win32_dll_checks)
  set(check ${CMAKE_SOURCE_DIR}/cmake/win32/check_dll.cmake)
  add_test(NAME win32_plugin_tables COMMAND ${CMAKE_COMMAND}
    -DOBJDUMP=${CMAKE_OBJDUMP} -DDLL=$<TARGET_FILE:ospf>
    -DEXPORTS=GetOSPFInfo,GetOSPFInstance,OSPFInit,GetOSPFDependService
    -DIMPORTS=kernel32.dll,msvcrt.dll,orvek_os.dll -P ${check})
  add_test(NAME win32_runtime_tables COMMAND ${CMAKE_COMMAND}
    -DOBJDUMP=${CMAKE_OBJDUMP} -DDLL=$<TARGET_FILE:orvek_os>
    -DIMPORTS=kernel32.dll,msvcrt.dll -P ${check})
endfunction()
if(OSPF_TESTS)
  cmake_language(DEFER CALL ospf_win32_dll_checks)
endif()
