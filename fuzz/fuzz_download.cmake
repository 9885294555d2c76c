# Arbitrary package bytes and device answers through a whole download, on the scripted port and
# virtual clock.
vantel_fuzz_target(fuzz_download ${CMAKE_CURRENT_LIST_DIR}/fuzz_download.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/scripted_serial.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/virtual_clock.cpp)
target_include_directories(fuzz_download PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(fuzz_download PRIVATE vantel_download)
