# Manifest text from outside, through the one reader the command line and the page share.
vantel_fuzz_target(fuzz_manifest ${CMAKE_CURRENT_LIST_DIR}/fuzz_manifest.cpp)
target_link_libraries(fuzz_manifest PRIVATE vantel_firmware)
