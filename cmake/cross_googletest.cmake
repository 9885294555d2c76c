# GoogleTest for a cross build, from Debian's source package: the host's libraries are of no use
# to the other system. Built once per build folder, outside the warnings of the project.
set(vantel_googletest_source /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${vantel_googletest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# The source tree names its targets GTest::gtest and GTest::gtest_main, as the package does.
