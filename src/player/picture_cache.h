// The stored pictures of the picture search converted for the screen, kept per picture and
// screen depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "base/picture.h"

namespace runvex::player {

/// The search compares screen-compatible bytes. Converting a stored picture costs a pass over
/// its pixels, and a search retries every 100 ms, so the converted bits are kept per picture and
/// screen depth. An entry holds a copy of the StoredPicture (copies share the decoded data), so
/// the bitmap address that keys it stays valid and cannot be reused by another picture while the
/// entry exists. The bits are shared with the step that uses them: a step whose alternatives
/// evict the entry of its main picture must still hold that picture's bits.
class PictureBitsCache {
 public:
  std::shared_ptr<const base::PictureBits> Get(const base::StoredPicture& picture, int32_t depth);
  size_t size() const { return entries_.size(); }

  /// Bounded in count and in bytes: a script with many large pictures must not keep them all.
  static constexpr size_t kMaxEntries = 64;
  static constexpr size_t kMaxBytes = size_t(64) << 20;

 private:
  struct Entry {
    base::StoredPicture keep;
    const base::Bitmap* key;
    int32_t depth;
    std::shared_ptr<const base::PictureBits> bits;
  };
  std::deque<Entry> entries_;
  size_t bytes_ = 0;
};

}  // namespace runvex::player
