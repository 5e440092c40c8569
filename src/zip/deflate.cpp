/*
 * Forwards compression to a DeflateEngine that each Deflater creates once and reuses for every
 * entry, and maps levels to the header's speed bits.
 */
#include "zip/deflate.h"

#include "zip/deflate_engine.h"
#include "zip/zip_format.h"

namespace scoop::zip {

Deflater::Deflater() : engine_(std::make_unique<DeflateEngine>()) {}

// Defined here, where DeflateEngine is a complete type, since unique_ptr must see the full type to
// destroy it.
Deflater::~Deflater() = default;

DeflateResult Deflater::Deflate(int level, const DeflateReadFn& read, const DeflateWriteFn& write) {
  return engine_->Deflate(level, read, write);
}

uint16_t Deflater::SpeedBits(int level) {
  if (level == 1 || level == 2) return format::kFlagDeflateFast;
  if (level == 8 || level == 9) return format::kFlagDeflateMaximum;
  return 0;
}

void Deflater::SetObservers(DeflateBlockObserver on_block, DeflateItemObserver on_item) {
  engine_->SetObservers(std::move(on_block), std::move(on_item));
}

}  // namespace scoop::zip
