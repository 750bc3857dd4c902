// Format-4 fixtures worked out by hand, shared by the kernel and flip
// tests: a 5 x 5 picture (pitch 5) and its mirror images.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace qvx::test {

// Planes of a format-4 fixture, listed row by row.
inline std::vector<uint8_t> Concat(
    std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// 5 x 5 by hand: luma 10y + x, chroma two rows of two bytes per plane.
inline const std::vector<uint8_t> kFive = Concat({{0, 1, 2, 3, 4},
                                                  {10, 11, 12, 13, 14},
                                                  {20, 21, 22, 23, 24},
                                                  {30, 31, 32, 33, 34},
                                                  {40, 41, 42, 43, 44},
                                                  {100, 101, 110, 111},
                                                  {200, 201, 210, 211}});
inline const std::vector<uint8_t> kFiveBothWays =
    Concat({{44, 43, 42, 41, 40},
            {34, 33, 32, 31, 30},
            {24, 23, 22, 21, 20},
            {14, 13, 12, 11, 10},
            {4, 3, 2, 1, 0},
            {111, 110, 101, 100},
            {211, 210, 201, 200}});
inline const std::vector<uint8_t> kFiveLeftRight =
    Concat({{4, 3, 2, 1, 0},
            {14, 13, 12, 11, 10},
            {24, 23, 22, 21, 20},
            {34, 33, 32, 31, 30},
            {44, 43, 42, 41, 40},
            {101, 100, 111, 110},
            {201, 200, 211, 210}});
inline const std::vector<uint8_t> kFiveTopBottom =
    Concat({{40, 41, 42, 43, 44},
            {30, 31, 32, 33, 34},
            {20, 21, 22, 23, 24},
            {10, 11, 12, 13, 14},
            {0, 1, 2, 3, 4},
            {110, 111, 100, 101},
            {210, 211, 200, 201}});

}  // namespace qvx::test
