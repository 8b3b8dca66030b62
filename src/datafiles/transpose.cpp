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

// Four quads of one output row, a whole line of the cache when `out` starts
// one. Such a line goes straight to memory, past the cache: a large output
// is read back long after, from memory anyway, and the line is then neither
// fetched before it is written nor left to push out what the caller reads
// next. Fewer quads are stored as usual.
template <std::size_t Quads>
void StoreRow(float* out, const Quad (&quads)[Quads]) {
#if defined(__SSE2__)
  if constexpr (Quads * sizeof(Quad) == CacheLine) {
    if (reinterpret_cast<std::uintptr_t>(out) % CacheLine == 0) {
      for (std::size_t k = 0; k < Quads; ++k) {
        _mm_stream_ps(out + 4 * k, std::bit_cast<__m128>(quads[k]));
      }
      return;
    }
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

// Turns 4 * Quads rows at `in` around into as many singles of every output
// row: four columns at a time in registers, the rest one by one.
template <std::size_t Quads>
void TurnRows(const float* in, std::size_t columns, std::size_t inStride, float* out,
              std::size_t outStride) {
  std::size_t c = 0;
  for (; c + 4 <= columns; c += 4) {
    Quad turned[Quads][4];  // each four rows' 4 x 4 matrix, turned around
    for (std::size_t g = 0; g < Quads; ++g)
      TurnFour(in + 4 * g * inStride + c, inStride, turned[g]);
    for (std::size_t k = 0; k < 4; ++k) {
      Quad row[Quads];
      for (std::size_t g = 0; g < Quads; ++g) row[g] = turned[g][k];
      StoreRow(out + (c + k) * outStride, row);
    }
  }
  for (; c < columns; ++c) {
    for (std::size_t k = 0; k < 4 * Quads; ++k) out[c * outStride + k] = in[k * inStride + c];
  }
}

}  // namespace

// Sixteen rows at a time, so that every column of them fills a line of the
// cache in one go; then four rows at a time; the rest one by one. The
// helpers take their vectors by reference: a function that takes or returns
// a Quad by value would have another calling convention where the machine
// has no vector registers.
void Transpose(const float* in, std::size_t rows, std::size_t columns, std::size_t inStride,
               float* out, std::size_t outStride) {
  std::size_t r = 0;
  for (; r + 16 <= rows; r += 16)
    TurnRows<4>(in + r * inStride, columns, inStride, out + r, outStride);
  for (; r + 4 <= rows; r += 4)
    TurnRows<1>(in + r * inStride, columns, inStride, out + r, outStride);
  for (; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) out[c * outStride + r] = in[r * inStride + c];
  }
  FinishLines();
}

}  // namespace razezi
