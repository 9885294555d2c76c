# Arbitrary device bytes through the command transaction, on the scripted port and virtual clock.
vantel_fuzz_target(fuzz_run_query ${CMAKE_CURRENT_LIST_DIR}/fuzz_run_query.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/scripted_serial.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/virtual_clock.cpp)
target_include_directories(fuzz_run_query PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(fuzz_run_query PRIVATE vantel_protocol)
