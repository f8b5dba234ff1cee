/*
 * Finds converted pictures by bitmap address and depth, and evicts in insertion order: a hit does
 * not move its entry back.
 */
#include "player/picture_cache.h"

namespace runvex::player {

std::shared_ptr<const base::PictureBits> PictureBitsCache::Get(const base::StoredPicture& picture, int32_t depth) {
  const base::Bitmap* key = &picture.bitmap();
  for (const Entry& e : entries_) {
    if (e.key == key && e.depth == depth) return e.bits;
  }
  auto bits = std::make_shared<const base::PictureBits>(base::LoadPictureBits(*key, depth));
  bytes_ += bits->bits.size();
  entries_.push_back(Entry{picture, key, depth, bits});
  // The newest entry stays even when it alone exceeds kMaxBytes.
  while (entries_.size() > 1 && (entries_.size() > kMaxEntries || bytes_ > kMaxBytes)) {
    bytes_ -= entries_.front().bits->bits.size();
    entries_.pop_front();
  }
  return bits;
}

}  // namespace runvex::player
