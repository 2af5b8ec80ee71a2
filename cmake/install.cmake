# `cmake --install`: the plug-in, the runtime library, the host interface
# headers and the tools, with a CMake package (find_package(ospf)) and a
# pkg-config file (ospf.pc). Both are relocatable: they find the prefix
# from where they were installed.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(OSPF_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ospf)
set(OSPF_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/ospf)

# The host's headers, and the runtime's clock control, under include/ospf/
# as the sources include them ("host/manager.h").
add_library(ospf_host_headers INTERFACE)
target_include_directories(ospf_host_headers INTERFACE
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}> $<INSTALL_INTERFACE:${OSPF_INSTALL_INCLUDEDIR}>)
set_target_properties(ospf_host_headers PROPERTIES EXPORT_NAME host)
target_link_libraries(ospf_host_headers INTERFACE orvek_os)
set_target_properties(orvek_os PROPERTIES EXPORT_NAME orvek_os)
set_target_properties(ospf PROPERTIES EXPORT_NAME plugin)

install(TARGETS orvek_os ospf ospf_host_headers EXPORT ospfTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
file(GLOB OSPF_HOST_HEADERS ${CMAKE_SOURCE_DIR}/host/*.h)
install(FILES ${OSPF_HOST_HEADERS} DESTINATION ${OSPF_INSTALL_INCLUDEDIR}/host)
install(FILES ${CMAKE_SOURCE_DIR}/runtime/clock.h DESTINATION ${OSPF_INSTALL_INCLUDEDIR}/runtime)
install(FILES ${CMAKE_SOURCE_DIR}/examples/node.yaml DESTINATION ${CMAKE_INSTALL_DATADIR}/ospf/examples)

# The plug-in finds the runtime library beside it.
if(NOT WIN32)
  set_target_properties(ospf PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

# The tools, which find the runtime library and the plug-in in ../lib.
foreach(tool ospf-sim ospf-mgmt ospf-node ospf-busd ospf-bus)
  if(TARGET ${tool})
    set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(EXPORT ospfTargets NAMESPACE ospf:: DESTINATION ${OSPF_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/install/ospfConfig.cmake.in
  ${CMAKE_BINARY_DIR}/ospfConfig.cmake INSTALL_DESTINATION ${OSPF_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ospfConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ospfConfig.cmake ${CMAKE_BINARY_DIR}/ospfConfigVersion.cmake
  DESTINATION ${OSPF_INSTALL_CMAKEDIR})
# The prefix, seen from the folder of the installed .pc file.
file(RELATIVE_PATH OSPF_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" OSPF_PC_TO_PREFIX "${OSPF_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/install/ospf.pc.in ${CMAKE_BINARY_DIR}/ospf.pc.in @ONLY)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/ospf.pc INPUT ${CMAKE_BINARY_DIR}/ospf.pc.in)
install(FILES ${CMAKE_BINARY_DIR}/ospf.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
