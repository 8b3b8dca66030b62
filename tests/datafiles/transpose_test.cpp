#include "datafiles/transpose.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace razezi {
namespace {

// Every shape around the four-by-four steps, with rows of the input and the
// output longer than the matrix: each value lands in its place, and nothing
// around the matrix in the output is touched.
TEST(Transpose, EveryShapeLandsEachValueInItsPlaceAndNothingBeside) {
  for (std::size_t rows = 0; rows <= 9; ++rows) {
    for (std::size_t columns = 0; columns <= 9; ++columns) {
      const std::size_t inStride = columns + 3, outStride = rows + 2;
      std::vector<float> in(rows * inStride + 1);
      for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(i);
      constexpr float Untouched = -1.0F;
      std::vector<float> out(columns * outStride + 1, Untouched);
      Transpose(in.data(), rows, columns, inStride, out.data(), outStride);
      for (std::size_t c = 0; c < columns; ++c) {
        for (std::size_t r = 0; r < outStride; ++r) {
          const float expected = r < rows ? in[r * inStride + c] : Untouched;
          ASSERT_EQ(out[c * outStride + r], expected)
              << rows << " x " << columns << ": row " << r << " of column " << c;
        }
      }
      ASSERT_EQ(out.back(), Untouched) << rows << " x " << columns;
    }
  }
}

}  // namespace
}  // namespace razezi
