# The install, as a host's developer uses it: `cmake --install` into a
# fresh prefix, then a small host built once through find_package(ospf)
# and once through pkg-config, each run against the installed plug-in.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DCXX=...
#         [-DCXX_FLAGS=...] -P install_test.cmake
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    file(REMOVE_RECURSE ${WORK_DIR})
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

function(expect_host what output)
  if(NOT output STREQUAL "ospf 20081114\n")
    file(REMOVE_RECURSE ${WORK_DIR})
    message(FATAL_ERROR "${what}: the host printed '${output}'")
  endif()
endfunction()

run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(f include/ospf/host/manager.h include/ospf/runtime/clock.h lib/libospf.so
          lib/liborvek_os.so lib/cmake/ospf/ospfConfig.cmake lib/pkgconfig/ospf.pc
          bin/ospf-sim bin/ospf-mgmt bin/ospf-node)
  if(NOT EXISTS ${prefix}/${f})
    file(REMOVE_RECURSE ${WORK_DIR})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# The installed tools run from the install: its runtime library and plug-in.
set(ENV{OSPF_PLUGIN} "")
run("the installed ospf-mgmt" ${prefix}/bin/ospf-mgmt --list --json)
if(NOT out MATCHES "\"format_version\"")
  file(REMOVE_RECURSE ${WORK_DIR})
  message(FATAL_ERROR "the installed ospf-mgmt printed '${out}'")
endif()

# find_package(ospf)
run("configure the host" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/host -B ${WORK_DIR}/host
    -G Ninja -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CXX_FLAGS}")
run("build the host" ${CMAKE_COMMAND} --build ${WORK_DIR}/host)
run("run the host" ${WORK_DIR}/host/tiny_host)
expect_host("find_package" "${out}")

# pkg-config
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run("pkg-config" pkg-config --cflags --libs ospf)
separate_arguments(flags UNIX_COMMAND "${out}")
run("pkg-config" pkg-config --variable=plugin ospf)
string(STRIP "${out}" plugin)
separate_arguments(extra UNIX_COMMAND "${CXX_FLAGS}")
run("compile the host" ${CXX} -std=c++20 ${extra} "-DOSPF_PLUGIN_FILE=\"${plugin}\""
    ${SOURCE_DIR}/tests/install/host/main.cpp ${flags} -ldl -Wl,-rpath,${prefix}/lib
    -o ${WORK_DIR}/tiny_host_pc)
run("run the pkg-config host" ${WORK_DIR}/tiny_host_pc)
expect_host("pkg-config" "${out}")

file(REMOVE_RECURSE ${WORK_DIR})
