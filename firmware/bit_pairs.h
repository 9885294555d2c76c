#pragma once

#include <cstddef>
#include <cstdint>

namespace vantel {

// Regroups length bytes in place, four at a time: within each group a0 a1 a2 a3 the 4 x 4 matrix
// of bit pairs is transposed (bit pair j of ai becomes bit pair i of bj), then the constant is
// added to each byte modulo 256. Callers pass a multiple of 4; bytes after the last whole group
// are left as they are.
void RegroupBitPairs(uint8_t* data, size_t length, uint8_t constant);

// The inverse of RegroupBitPairs with the same constant: what the package builder stores so that
// a reader's regrouping yields the intended bytes.
void UngroupBitPairs(uint8_t* data, size_t length, uint8_t constant);

}  // namespace vantel
