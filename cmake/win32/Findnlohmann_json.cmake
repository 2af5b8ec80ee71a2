# Windows build: nlohmann-json is header-only; the build machine's headers,
# staged by cmake/windows.cmake, serve the cross compiler as well.
find_path(NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp
  PATHS ${OSPF_WIN32_HEADERS} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(nlohmann_json REQUIRED_VARS NLOHMANN_JSON_INCLUDE_DIR)
if(nlohmann_json_FOUND AND NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${NLOHMANN_JSON_INCLUDE_DIR})
endif()
