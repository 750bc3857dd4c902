#include "surface/scaler.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zel {

namespace {

// n / d for the n and d here (n + d < 2^32) without a division
// instruction: the product with the reciprocal is within one of the
// quotient, and one comparison each way settles it. Filters are built for
// every copy, and the divisions were most of that.
class Divider {
 public:
  explicit Divider(uint32_t d) : d_(d), inverse_(1.0 / d) {}
  uint32_t operator()(uint32_t n) const {
    uint32_t q = static_cast<uint32_t>(n * inverse_);
    if (q * d_ > n)
      --q;
    else if ((q + 1) * d_ <= n)
      ++q;
    return q;
  }

 private:
  uint32_t d_;
  double inverse_;
};

// Box filter: output i covers source positions [i*S/D, (i+1)*S/D). In
// units of 1/D of a source sample that is [i*S, (i+1)*S), and sample j is
// [j*D, (j+1)*D), so the overlaps are exact integers summing to S.
void BuildBox(int s, int d, AxisFilter& f) {
  // Lengths are at most kMaxDimension (2^15): every product below fits in
  // 32 bits unsigned.
  const uint32_t S = static_cast<uint32_t>(s), D = static_cast<uint32_t>(d);
  // The first sample of each output, j0 = floor(i * S / D), stepped by
  // S = qs * D + rs with its remainder r = i * S - j0 * D, and the last,
  // floor(((i + 1) * S - 1) / D), the next output's first less one when
  // the next starts on a sample's edge.
  const uint32_t qs = S / D, rs = S % D;
  auto step = [&](uint32_t& j, uint32_t& r) {
    j += qs;
    r += rs;
    if (r >= D) {
      r -= D;
      ++j;
    }
  };
  int taps = 0;
  for (uint32_t i = 0, j0 = 0, r = 0; i < D; ++i) {
    uint32_t j = j0, rn = r;
    step(j, rn);
    const uint32_t j1 = rn == 0 ? j - 1 : j;
    taps = std::max(taps, static_cast<int>(j1 - j0 + 1));
    j0 = j, r = rn;
  }
  f.taps = taps;
  f.start.assign(static_cast<size_t>(d), 0);
  f.weights.assign(static_cast<size_t>(d) * static_cast<size_t>(taps), 0);
  const uint32_t T = static_cast<uint32_t>(taps);
  const Divider byS(S);
  for (uint32_t i = 0, j0 = 0, r = 0; i < D; ++i) {
    // S = N * D: every output covers N whole samples, so all have output
    // 0's weights.
    if (rs == 0 && i > 0) {
      f.start[i] = static_cast<int32_t>(i * qs);
      std::copy(f.weights.begin(), f.weights.begin() + T,
                f.weights.begin() + static_cast<ptrdiff_t>(i * T));
      continue;
    }
    uint32_t j = j0, rn = r;
    step(j, rn);
    const uint32_t j1 = rn == 0 ? j - 1 : j;
    // Keep all taps inside the source; leading weights stay zero.
    const uint32_t first = std::min(j0, S - T);
    f.start[i] = static_cast<int32_t>(first);
    int16_t* w = &f.weights[static_cast<size_t>(i) * T];
    // Cumulative rounding keeps the sum at exactly kWeightOne: the total
    // after sample j is (cum * kWeightOne + S / 2) / S of the overlaps so
    // far, and after the last exactly kWeightOne.
    uint32_t cum = 0, prev = 0;
    for (uint32_t k = j0; k <= j1; ++k) {
      cum += k == j0 ? std::min(D - r, S) : k == j1 ? S - cum : D;
      const uint32_t total =
          k == j1 ? kWeightOne : byS(cum * kWeightOne + S / 2);
      w[k - first] = static_cast<int16_t>(total - prev);
      prev = total;
    }
    j0 = j, r = rn;
  }
  f.exactHalf = (S == 2 * D);
}

// Bilinear with pixel centres aligned: output i samples source position
// (i + 0.5) * S / D - 0.5, that is ((2i + 1) * S - D) / (2D), clamped to
// the first and last sample.
void BuildBilinear(int s, int d, AxisFilter& f) {
  // S < D <= 2^15: (2i + 1) * S and the weight's numerator stay below
  // 2^31.
  const uint32_t S = static_cast<uint32_t>(s), D = static_cast<uint32_t>(d);
  const Divider by2D(2 * D);
  f.taps = s >= 2 ? 2 : 1;
  f.start.assign(static_cast<size_t>(d), 0);
  f.weights.assign(static_cast<size_t>(d) * static_cast<size_t>(f.taps), 0);
  for (uint32_t i = 0; i < D; ++i) {
    int16_t* w = &f.weights[static_cast<size_t>(i) * f.taps];
    if (f.taps == 1) {
      w[0] = kWeightOne;
      continue;
    }
    const uint32_t num = (2 * i + 1) * S > D ? (2 * i + 1) * S - D : 0;
    uint32_t x0 = by2D(num);
    uint32_t w1 = by2D((num - x0 * 2 * D) * kWeightOne + D);
    if (x0 >= S - 1) {
      x0 = S - 2;
      w1 = kWeightOne;
    }
    f.start[i] = static_cast<int32_t>(x0);
    w[0] = static_cast<int16_t>(kWeightOne - w1);
    w[1] = static_cast<int16_t>(w1);
  }
}

// The taps of output y without the zero weights at either end: the same
// sums from fewer rows.
struct NonZeroTaps {
  int first;
  int count;
  NonZeroTaps(const AxisFilter& f, int y) {
    const int16_t* w = &f.weights[static_cast<size_t>(y) * f.taps];
    int last = f.taps - 1;
    first = 0;
    while (first < last && w[first] == 0) ++first;
    while (last > first && w[last] == 0) --last;
    count = last - first + 1;
  }
};

}  // namespace

bool BuildAxisFilter(int srcLength, int dstLength, AxisFilter& f) {
  if (srcLength <= 0 || dstLength <= 0) return false;
  try {
    f.srcLength = srcLength;
    f.dstLength = dstLength;
    f.exactHalf = false;
    if (srcLength == dstLength) {
      f.taps = 1;
      f.start.resize(static_cast<size_t>(dstLength));
      for (int i = 0; i < dstLength; ++i) f.start[i] = i;
      f.weights.assign(static_cast<size_t>(dstLength), kWeightOne);
    } else if (dstLength < srcLength) {
      BuildBox(srcLength, dstLength, f);
    } else {
      BuildBilinear(srcLength, dstLength, f);
    }
    f.ratio = dstLength < srcLength && srcLength % dstLength == 0
                  ? srcLength / dstLength
                  : 0;
    f.weights8.clear();
    f.pairs16.clear();
    if (f.taps <= 8) {
      f.weights8.assign(static_cast<size_t>(dstLength) * 8, 0);
      const size_t pairs = static_cast<size_t>(f.taps + 1) / 2;
      f.pairs16.assign((static_cast<size_t>(dstLength) + 15) / 16 * pairs * 32,
                       0);
      for (int i = 0; i < dstLength; ++i)
        for (int k = 0; k < f.taps; ++k) {
          const int16_t w = f.weights[static_cast<size_t>(i) * f.taps + k];
          f.weights8[static_cast<size_t>(i) * 8 + k] = w;
          const size_t block = static_cast<size_t>(i / 16) * pairs + k / 2;
          f.pairs16[(block * 16 + i % 16) * 2 + k % 2] = w;
        }
      f.spread16 = f.spread8 = f.spread4 = 0;
      for (int i = 0; i < dstLength; i += 4) {
        const auto spread = [&](int outputs) {
          return f.start[std::min(i + outputs - 1, dstLength - 1)] - f.start[i];
        };
        f.spread4 = std::max(f.spread4, spread(4));
        if (i % 8 == 0) f.spread8 = std::max(f.spread8, spread(8));
        if (i % 16 == 0) f.spread16 = std::max(f.spread16, spread(16));
      }
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool ScalePlane(const ConstPlane& src, const Plane& dst, int ch,
                const ScaleKernels& k, ScaleFilters* kept) {
  const size_t rowBytes = static_cast<size_t>(dst.width) * ch;
  if (src.width == dst.width && src.height == dst.height) {
    for (int y = 0; y < dst.height; ++y)
      std::memcpy(dst.data + y * dst.pitch, src.data + y * src.pitch, rowBytes);
    return true;
  }
  if (src.width == 2 * dst.width && src.height == 2 * dst.height) {
    for (int y = 0; y < dst.height; ++y) {
      const uint8_t* r0 = src.data + (2 * y) * src.pitch;
      k.box2x2(r0, r0 + src.pitch, dst.data + y * dst.pitch, dst.width, ch);
    }
    return true;
  }
  if (src.width == dst.width && src.height == 2 * dst.height) {
    // The box weights of an exact half, without building the table.
    static constexpr int16_t kHalf[2] = {kWeightOne / 2, kWeightOne / 2};
    for (int y = 0; y < dst.height; ++y) {
      const uint8_t* rows[2] = {src.data + (2 * y) * src.pitch,
                                src.data + (2 * y + 1) * src.pitch};
      k.v8to8(rows, kHalf, 2, dst.data + y * dst.pitch,
              static_cast<int>(rowBytes));
    }
    return true;
  }
  try {
    ScaleFilters own;
    ScaleFilters& filters = kept != nullptr ? *kept : own;
    AxisFilter& fx = filters.x;
    AxisFilter& fy = filters.y;
    // A filter left half built by a failure is built again next time.
    const auto build = [](int from, int to, AxisFilter& f) {
      if (f.srcLength == from && f.dstLength == to && f.taps > 0) return true;
      if (BuildAxisFilter(from, to, f)) return true;
      f.taps = 0;
      return false;
    };
    if (!build(src.height, dst.height, fy)) return false;
    const int taps = fy.taps;
    if (dst.height < src.height && dst.width == src.width) {
      // The horizontal pass would be the identity: rows straight to bytes.
      std::vector<const uint8_t*> rows(static_cast<size_t>(taps));
      for (int y = 0; y < dst.height; ++y) {
        const NonZeroTaps nz(fy, y);
        for (int t = 0; t < nz.count; ++t)
          rows[t] = src.data + (fy.start[y] + nz.first + t) * src.pitch;
        k.v8to8(rows.data(),
                &fy.weights[static_cast<size_t>(y) * taps + nz.first], nz.count,
                dst.data + y * dst.pitch, static_cast<int>(rowBytes));
      }
      return true;
    }
    if (!build(src.width, dst.width, fx)) return false;
    if (dst.height < src.height) {
      // Columns first: each output row reads its source rows once.
      const size_t count = static_cast<size_t>(src.width) * ch;
      std::vector<uint16_t> inter(count + 16, 0);
      std::vector<const uint8_t*> rows(static_cast<size_t>(taps));
      for (int y = 0; y < dst.height; ++y) {
        const NonZeroTaps nz(fy, y);
        for (int t = 0; t < nz.count; ++t)
          rows[t] = src.data + (fy.start[y] + nz.first + t) * src.pitch;
        k.v8to16(rows.data(),
                 &fy.weights[static_cast<size_t>(y) * taps + nz.first],
                 nz.count, inter.data(), static_cast<int>(count));
        k.h16to8(inter.data(), dst.data + y * dst.pitch, fx, ch);
      }
      return true;
    }
    // Rows first, each filtered source row cached while it is needed.
    const size_t stride = rowBytes + 16;
    std::vector<uint16_t> cache(stride * static_cast<size_t>(taps), 0);
    std::vector<int> cached(static_cast<size_t>(taps), -1);
    std::vector<const uint16_t*> rows(static_cast<size_t>(taps));
    for (int y = 0; y < dst.height; ++y) {
      const NonZeroTaps nz(fy, y);
      for (int t = 0; t < nz.count; ++t) {
        const int sy = fy.start[y] + nz.first + t;
        const size_t slot = static_cast<size_t>(sy % taps);
        uint16_t* line = cache.data() + slot * stride;
        if (cached[slot] != sy) {
          k.h8to16(src.data + sy * src.pitch, line, fx, ch);
          cached[slot] = sy;
        }
        rows[t] = line;
      }
      k.v16to8(rows.data(),
               &fy.weights[static_cast<size_t>(y) * taps + nz.first], nz.count,
               dst.data + y * dst.pitch, static_cast<int>(rowBytes));
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace zel
