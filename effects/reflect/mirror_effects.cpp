#include "effects/reflect/mirror_effects.h"

namespace VideoEdit {

CTablemirrorEffect::CTablemirrorEffect() : CEffect(1003, 2003, 3003) {}

CTablemirrorEffect::~CTablemirrorEffect() = default;

CWallmirrorEffect::CWallmirrorEffect() : CEffect(1000, 2000, 3000) {}

CWallmirrorEffect::~CWallmirrorEffect() = default;

}  // namespace VideoEdit
