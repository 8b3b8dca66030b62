#pragma once

#include <cstddef>

namespace razezi {

// Turns a matrix of singles around: column c of the `rows` x `columns`
// matrix at `in`, whose rows lie `inStride` singles apart, becomes row c at
// `out`, whose rows lie `outStride` singles apart. The two must not overlap.
void Transpose(const float* in, std::size_t rows, std::size_t columns, std::size_t inStride,
               float* out, std::size_t outStride);

}  // namespace razezi
