/*
 * Checks that a Pool hands out zeroed memory, adds a block of its increment when a request does
 * not fit, still serves a request larger than the increment, and runs the destructors of objects
 * made in it when the pool itself is destroyed.
 */
#include <gtest/gtest.h>

#include "stack/base/pool.h"

TEST(Pool, GrowsByIncrementAndRunsDestructorsOnRelease) {
  int destroyed = 0;
  struct Probe {
    int* counter;
    ~Probe() { ++*counter; }
  };
  {
    tvx::base::Pool pool("tvxpool", 1000, 1000);
    EXPECT_EQ(pool.name(), "tvxpool");
    auto* bytes = static_cast<unsigned char*>(pool.alloc(900));
    EXPECT_EQ(bytes[0], 0);
    pool.alloc(900);  // does not fit the first block
    EXPECT_EQ(pool.capacity(), 2000u);
    pool.alloc(5000);  // larger than the increment
    EXPECT_GE(pool.capacity(), 7000u);
    pool.make<Probe>(&destroyed);
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}
