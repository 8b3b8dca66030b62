#include "datafiles/transpose.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace razezi {
namespace {

// Every shape around the steps of four and sixteen rows and four columns,
// with rows of the input and the output longer than the matrix: each value
// lands in its place, and nothing around the matrix in the output is
// touched. The output starts on a line of the cache, and its rows lie
// whole lines of the cache apart or not, so that lines are stored past the
// cache or not.
TEST(Transpose, EveryShapeLandsEachValueInItsPlaceAndNothingBeside) {
  constexpr std::size_t LineBytes = 64, LineSingles = LineBytes / sizeof(float);
  const std::size_t rowCounts[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 19, 20, 21, 32, 37};
  for (const std::size_t rows : rowCounts) {
    for (std::size_t columns = 0; columns <= 9; ++columns) {
      const std::size_t lineStride = (rows + LineSingles - 1) / LineSingles * LineSingles;
      for (const std::size_t outStride : {rows + 2, lineStride + LineSingles}) {
        const std::size_t inStride = columns + 3;
        std::vector<float> in(rows * inStride + 1);
        for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(i);
        constexpr float Untouched = -1.0F;
        std::vector<float> storage(columns * outStride + 1 + LineSingles, Untouched);
        const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
        const std::size_t skip = (LineBytes - address % LineBytes) % LineBytes / sizeof(float);
        float* const out = storage.data() + skip;
        Transpose(in.data(), rows, columns, inStride, out, outStride);
        for (std::size_t i = 0; i < storage.size(); ++i) {
          const std::size_t at = i - skip, c = at / outStride, r = at % outStride;
          const bool inside = i >= skip && c < columns && r < rows;
          ASSERT_EQ(storage[i], inside ? in[r * inStride + c] : Untouched)
              << rows << " x " << columns << " into rows " << outStride << " apart: at " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace razezi
