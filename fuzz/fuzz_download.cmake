# Arbitrary package bytes and device answers through a whole download, on the scripted port and
# virtual clock.
vantel_fuzz_target(fuzz_download ${CMAKE_CURRENT_LIST_DIR}/fuzz_download.cpp)
target_link_libraries(fuzz_download PRIVATE vantel_download vantel_testkit)
