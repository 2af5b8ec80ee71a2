# Windows build: GoogleTest is built from source by cmake/windows.cmake;
# this only reports the targets it made.
if(TARGET GTest::gtest AND TARGET GTest::gtest_main)
  set(GTest_FOUND TRUE)
  set(GTEST_FOUND TRUE)
else()
  set(GTest_FOUND FALSE)
  set(GTEST_FOUND FALSE)
  if(GTest_FIND_REQUIRED)
    message(FATAL_ERROR "GoogleTest: configure with OSPF_TESTS=ON so that cmake/windows.cmake builds it")
  endif()
endif()
