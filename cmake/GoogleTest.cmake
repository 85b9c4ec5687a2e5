# GoogleTest for the test programs: Debian's build for native builds, built
# from Debian's sources (/usr/src/googletest, from libgtest-dev) when
# cross-compiling. Either way the targets are GTest::gtest, GTest::gtest_main,
# GTest::gmock and GTest::gmock_main.
include(GoogleTest)
if(NOT TARGET GTest::gtest)
  if(CMAKE_CROSSCOMPILING)
    set(TAPDECK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
    if(NOT EXISTS ${TAPDECK_GOOGLETEST_SOURCE}/CMakeLists.txt)
      message(FATAL_ERROR "No GoogleTest sources in ${TAPDECK_GOOGLETEST_SOURCE} (Debian: libgtest-dev)")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    # Only what a test program links gets built.
    add_subdirectory(${TAPDECK_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # GoogleTest's own build names its targets GTest::… itself.
    foreach(lib gtest gtest_main gmock gmock_main)
      if(NOT TARGET GTest::${lib})
        add_library(GTest::${lib} ALIAS ${lib})
      endif()
    endforeach()
  else()
    find_package(GTest REQUIRED)
  endif()
endif()
