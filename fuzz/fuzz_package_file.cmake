# Arbitrary package bytes, from memory, through the inspection of a package file.
vantel_fuzz_target(fuzz_package_file ${CMAKE_CURRENT_LIST_DIR}/fuzz_package_file.cpp)
target_link_libraries(fuzz_package_file PRIVATE vantel_firmware vantel_testkit)
