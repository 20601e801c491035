#pragma once
// The checks a kind's declaration passes when its handler is built; only kind.cpp runs them.
namespace quillon {

class KindHandler;

// Throws DeclarationError naming the kind, the form and the field or control at fault. Runs once the
// handler has prepared its forms: combos have their texts, which defaults are checked against.
void checkDeclaration(const KindHandler& kind);

}  // namespace quillon
