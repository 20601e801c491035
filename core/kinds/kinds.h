#pragma once
// The element kinds: one ordered table, built from each kind's declaration. A kind's index is its row,
// and the kind list shows the rows in this order.
#include <span>
#include <string_view>

#include "core/engine/kind.h"

namespace quillon {

// Builds and checks every kind's declaration on first use; throws DeclarationError naming the fault.
std::span<const KindHandler> elementKinds();
inline int kindCount() { return static_cast<int>(elementKinds().size()); }
// The kind at `index`, or nullptr outside the table.
const KindHandler* kindAt(int index);
// The kind whose signature equals `signature` byte for byte, or nullptr.
const KindHandler* kindBySignature(std::string_view signature);

}  // namespace quillon
