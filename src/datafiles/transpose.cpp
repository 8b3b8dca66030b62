#include "datafiles/transpose.h"

#include <cstring>

namespace razezi {
namespace {

// Four singles that the compiler keeps in one vector register where the
// machine has them, and in four others where it has not.
using Quad = float __attribute__((vector_size(4 * sizeof(float))));

}  // namespace

// Four rows at a time, four columns of them at a time, turned around in
// registers: a row is read in whole vectors, and every column gets four
// values in one store. Kept in one function: a function that takes or
// returns a Quad would have another calling convention where the machine
// has no vector registers.
void Transpose(const float* in, std::size_t rows, std::size_t columns, std::size_t inStride,
               float* out, std::size_t outStride) {
  std::size_t r = 0;
  for (; r + 4 <= rows; r += 4) {
    const float* const row = in + r * inStride;
    std::size_t c = 0;
    for (; c + 4 <= columns; c += 4) {
      Quad a, b, x, y;
      std::memcpy(&a, row + c, sizeof a);
      std::memcpy(&b, row + inStride + c, sizeof b);
      std::memcpy(&x, row + 2 * inStride + c, sizeof x);
      std::memcpy(&y, row + 3 * inStride + c, sizeof y);
      // a0 b0 a1 b1 and a2 b2 a3 b3, the same of x and y; then their halves
      // side by side are the columns.
      const Quad ab01 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
      const Quad ab23 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
      const Quad xy01 = __builtin_shufflevector(x, y, 0, 4, 1, 5);
      const Quad xy23 = __builtin_shufflevector(x, y, 2, 6, 3, 7);
      const Quad columnsOut[4] = {
          __builtin_shufflevector(ab01, xy01, 0, 1, 4, 5),
          __builtin_shufflevector(ab01, xy01, 2, 3, 6, 7),
          __builtin_shufflevector(ab23, xy23, 0, 1, 4, 5),
          __builtin_shufflevector(ab23, xy23, 2, 3, 6, 7),
      };
      for (std::size_t k = 0; k < 4; ++k) {
        std::memcpy(out + (c + k) * outStride + r, &columnsOut[k], sizeof columnsOut[k]);
      }
    }
    for (; c < columns; ++c) {
      for (std::size_t k = 0; k < 4; ++k) out[c * outStride + r + k] = row[k * inStride + c];
    }
  }
  for (; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) out[c * outStride + r] = in[r * inStride + c];
  }
}

}  // namespace razezi
