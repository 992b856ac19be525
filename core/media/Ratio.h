// A ratio of two whole numbers: a sample aspect (a sample's width to its height, 4:3 for 1440x1080
// shown 16:9), as codecs and containers both declare it.
#pragma once

#include <cstdint>
#include <numeric>

namespace quadrel {

struct Ratio {
  uint32_t num = 0;
  uint32_t den = 0;

  // 0:n, n:0 and 0:0 say nothing.
  constexpr bool known() const { return num != 0 && den != 0; }
  constexpr double value() const { return static_cast<double>(num) / den; }
  constexpr bool operator==(const Ratio&) const = default;
};

// num:den in lowest terms; 0:0 when either is 0 or the terms do not fit 32 bits.
constexpr Ratio Reduced(uint64_t num, uint64_t den) {
  if (num == 0 || den == 0) {
    return {};
  }
  const uint64_t divisor = std::gcd(num, den);
  num /= divisor;
  den /= divisor;
  if (num > UINT32_MAX || den > UINT32_MAX) {
    return {};
  }
  return {static_cast<uint32_t>(num), static_cast<uint32_t>(den)};
}

// num:den in lowest terms, or where those do not fit 32 bits the nearest ratio whose terms do
// (both halved until they fit); 0:0 when either is 0.
constexpr Ratio Approximated(uint64_t num, uint64_t den) {
  if (num == 0 || den == 0) {
    return {};
  }
  const uint64_t divisor = std::gcd(num, den);
  num /= divisor;
  den /= divisor;
  while (num > UINT32_MAX || den > UINT32_MAX) {
    num = (num + 1) / 2;
    den = (den + 1) / 2;
  }
  return {static_cast<uint32_t>(num), static_cast<uint32_t>(den)};
}

// Whether two known ratios name the same shape within `tolerance` (relative): a display width
// kept in 16.16 units is the exact one only to its last bit.
constexpr bool NearlyEqual(Ratio a, Ratio b, double tolerance = 0.001) {
  if (!a.known() || !b.known()) {
    return false;
  }
  const double quotient = a.value() / b.value();
  return quotient <= 1.0 + tolerance && quotient >= 1.0 - tolerance;
}

}  // namespace quadrel
