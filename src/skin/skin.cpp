/*
 * Copies the skin bytes linked into the program into a new block, and passes a given skin block on
 * to the services.
 */
#include "skin/skin.h"

#include <cstddef>
#include <cstdint>

extern const std::uint8_t kEmbeddedSkin[];
extern const std::size_t kEmbeddedSkinSize;

ByteBlock EmbeddedSkin() {
    return ByteBlock(kEmbeddedSkin, kEmbeddedSkin + kEmbeddedSkinSize);
}

void AttachSkin(Services& services, const ByteBlock& skin) {
    services.ApplySkin(skin);
}
