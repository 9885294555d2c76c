# Arbitrary device bytes through the wire trace's formatting of one line.
vantel_fuzz_target(fuzz_trace_line ${CMAKE_CURRENT_LIST_DIR}/fuzz_trace_line.cpp)
target_link_libraries(fuzz_trace_line PRIVATE vantel_serial)
