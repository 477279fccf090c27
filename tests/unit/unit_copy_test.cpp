// CopyUnits copies short runs with moves that overlap each other: every
// length, on either side of each size class, must arrive whole and must
// not touch the units just past the run.
#include "base/unit_copy.h"

#include <gtest/gtest.h>

#include <vector>

TEST(UnitCopy, CopiesEveryLengthWithoutWritingPastIt) {
  std::vector<wchar_t> source(300);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<wchar_t>(L'A' + i % 50);
  for (size_t offset = 0; offset < 3; ++offset) {
    for (size_t count = 0; count < 260; ++count) {
      std::vector<wchar_t> target(count + 8, L'#');
      CopyUnits(target.data() + 1, source.data() + offset, count);
      ASSERT_EQ(target[0], L'#') << "count " << count;
      for (size_t i = 0; i < count; ++i)
        ASSERT_EQ(target[1 + i], source[offset + i]) << "count " << count << " at " << i;
      for (size_t i = count + 1; i < target.size(); ++i)
        ASSERT_EQ(target[i], L'#') << "count " << count << " past " << i;
    }
  }
}
