/*
 * Draws a run's faults from its seed and writes them out as command-line options.
 */
#include "bench/soak/soak_faults.h"

#include <array>
#include <random>

namespace vantel::soak {
namespace {

constexpr std::array kTimes = {1, 2, 3, sim::kAlways};

template <typename T>
T Pick(std::mt19937_64& random, std::span<const T> list) {
    // Both bounds are inclusive, hence the size less one. The list must not be empty, or that
    // subtraction wraps round.
    return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(random)];
}

}  // namespace

std::vector<sim::Fault> DrawFaults(uint64_t seed) {
    std::mt19937_64 random(seed);
    const int count = std::uniform_int_distribution(1, 2)(random);
    std::vector<sim::Fault> faults;
    for (int k = 0; k < count; ++k) {
        // The order of these draws is part of what a seed means: swapping two of them gives the
        // same seed other faults.
        const sim::Step step = Pick(random, sim::AllSteps());
        const sim::Action action = Pick(random, sim::AllActions());
        const int times = Pick(random, std::span<const int>(kTimes));
        const int skip = std::uniform_int_distribution(0, kMaxSkip)(random);
        faults.emplace_back(step, action, times, skip);
    }
    return faults;
}

std::string FaultOptions(const std::vector<sim::Fault>& faults) {
    std::string text;
    for (const sim::Fault& fault : faults) {
        text += (text.empty() ? "--fault " : " --fault ") + sim::FaultText(fault);
    }
    return text;
}

}  // namespace vantel::soak
