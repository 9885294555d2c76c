# Arbitrary device bytes through the command transaction, on the scripted port and virtual clock.
vantel_fuzz_target(fuzz_run_query ${CMAKE_CURRENT_LIST_DIR}/fuzz_run_query.cpp)
target_link_libraries(fuzz_run_query PRIVATE vantel_protocol vantel_testkit)
