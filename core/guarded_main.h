#pragma once

#include <exception>
#include <iostream>
#include <string_view>

namespace vantel {

// Runs a program's body so that what nothing else caught (no memory, no thread to start) ends it
// with a line on stderr, "program: what", and failureCode instead of an abort.
template <typename Body>
int GuardedMain(std::string_view program, int failureCode, const Body& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        std::cerr << program << ": " << e.what() << "\n";
    } catch (...) {
        std::cerr << program << ": unexpected error\n";
    }
    return failureCode;
}

}  // namespace vantel
