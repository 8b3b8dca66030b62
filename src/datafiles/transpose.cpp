#include "datafiles/transpose.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace razezi {
namespace {

// Four singles that the compiler keeps in one vector register where the
// machine has them, and in four others where it has not.
using Quad = float __attribute__((vector_size(4 * sizeof(float))));

constexpr std::size_t CacheLine = 64;

// Sixteen singles of one output row, a whole line of the cache when `out`
// starts one. Such a line goes straight to memory, past the cache: a large
// output is read back long after, from memory anyway, and the line is then
// neither fetched before it is written nor left to push out what the caller
// reads next.
void StoreLine(float* out, const Quad (&quads)[4]) {
#if defined(__SSE2__)
  if (reinterpret_cast<std::uintptr_t>(out) % CacheLine == 0) {
    for (std::size_t k = 0; k < 4; ++k) _mm_stream_ps(out + 4 * k, std::bit_cast<__m128>(quads[k]));
    return;
  }
#endif
  std::memcpy(out, quads, sizeof quads);
}

// Makes the lines stored past the cache visible to other threads as every
// other store is: they are not ordered with them by themselves.
void FinishLines() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// Turns the 4 x 4 matrix at `row` (rows `stride` singles apart) around into
// its four columns.
void TurnFour(const float* row, std::size_t stride, Quad (&columns)[4]) {
  Quad a, b, x, y;
  std::memcpy(&a, row, sizeof a);
  std::memcpy(&b, row + stride, sizeof b);
  std::memcpy(&x, row + 2 * stride, sizeof x);
  std::memcpy(&y, row + 3 * stride, sizeof y);
  // a0 b0 a1 b1 and a2 b2 a3 b3, the same of x and y; then their halves
  // side by side are the columns.
  const Quad ab01 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
  const Quad ab23 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const Quad xy01 = __builtin_shufflevector(x, y, 0, 4, 1, 5);
  const Quad xy23 = __builtin_shufflevector(x, y, 2, 6, 3, 7);
  columns[0] = __builtin_shufflevector(ab01, xy01, 0, 1, 4, 5);
  columns[1] = __builtin_shufflevector(ab01, xy01, 2, 3, 6, 7);
  columns[2] = __builtin_shufflevector(ab23, xy23, 0, 1, 4, 5);
  columns[3] = __builtin_shufflevector(ab23, xy23, 2, 3, 6, 7);
}

}  // namespace

// Sixteen rows at a time, so that every column of them fills a line of the
// cache in one go; then four rows at a time; the rest one by one. Within
// the rows, four columns at a time, turned around in registers. The helpers
// take their vectors by reference: a function that takes or returns a Quad
// by value would have another calling convention where the machine has no
// vector registers.
void Transpose(const float* in, std::size_t rows, std::size_t columns, std::size_t inStride,
               float* out, std::size_t outStride) {
  std::size_t r = 0;
  for (; r + 16 <= rows; r += 16) {
    const float* const row = in + r * inStride;
    std::size_t c = 0;
    for (; c + 4 <= columns; c += 4) {
      Quad turned[4][4];  // four rows' 4 x 4 matrices, turned around
      for (std::size_t g = 0; g < 4; ++g) TurnFour(row + 4 * g * inStride + c, inStride, turned[g]);
      for (std::size_t k = 0; k < 4; ++k) {
        const Quad line[4] = {turned[0][k], turned[1][k], turned[2][k], turned[3][k]};
        StoreLine(out + (c + k) * outStride + r, line);
      }
    }
    for (; c < columns; ++c) {
      for (std::size_t k = 0; k < 16; ++k) out[c * outStride + r + k] = row[k * inStride + c];
    }
  }
  for (; r + 4 <= rows; r += 4) {
    const float* const row = in + r * inStride;
    std::size_t c = 0;
    for (; c + 4 <= columns; c += 4) {
      Quad turned[4];
      TurnFour(row + c, inStride, turned);
      for (std::size_t k = 0; k < 4; ++k) {
        std::memcpy(out + (c + k) * outStride + r, &turned[k], sizeof turned[k]);
      }
    }
    for (; c < columns; ++c) {
      for (std::size_t k = 0; k < 4; ++k) out[c * outStride + r + k] = row[k * inStride + c];
    }
  }
  for (; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) out[c * outStride + r] = in[r * inStride + c];
  }
  FinishLines();
}

}  // namespace razezi
