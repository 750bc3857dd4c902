/*
 * Supplies the common half of an effect: reference counting and interface lookup, clip queries,
 * cached text, preview and thumbnail pictures, and the saving and loading of a parameter table.
 * Both apply methods refuse here, so a derived effect overrides them to do its picture work. A
 * preview request passes through that override and falls back to a plain copy of the preview
 * surface when it fails. Text, the preview surface and new clips come from the module services,
 * looked up by the ids given at construction.
 */
#include "core/effect.h"

#include <cmath>
#include <new>

#include "core/module_services.h"

namespace VideoEdit {

// The ids are only stored; text and bitmap are loaded when first asked for, so construction does
// not depend on those resources being present.
CEffect::CEffect(int32_t typeId, int32_t infoTextId, int32_t thumbnailId)
    : duration_(kInitialClipDuration),
      infoText_(nullptr),
      typeId_(typeId),
      infoTextId_(infoTextId),
      thumbnailId_(thumbnailId),
      userData_(0),
      params_{} {
  InitParamTable(&params_);
}

CEffect::~CEffect() {
  delete[] infoText_.exchange(nullptr);
  DestroyParamTable(&params_);
}

// The interfaces this class inherits share the one count kept by CVedUnknown.
uint32_t CEffect::AddRef() { return CVedUnknown::AddRef(); }

uint32_t CEffect::Release() { return CVedUnknown::Release(); }

// The id is matched before out is checked, so an unknown id gives VED_E_UNSUPPORTED even with a
// null out. On failure *out is left as it was.
Result CEffect::QueryInterface(const IID* iid, void** out) {
  if (iid == nullptr) return VED_E_INVALIDARG;
  IVedUnknown* answer = nullptr;
  if (*iid == IID_IEffect) {
    answer = static_cast<IEffect*>(this);
  } else if (*iid == IID_IClip || *iid == IID_IClipBaseA ||
             *iid == IID_IClipBaseB) {
    answer = static_cast<IClip*>(this);
  } else if (*iid == IID_ISerialize) {
    answer = static_cast<ISerialize*>(this);
  } else if (*iid == IID_ISerialize2) {
    answer = static_cast<ISerialize2*>(this);
  } else if (*iid == IID_IVedUnknown) {
    // The class reaches IVedUnknown through several bases, so one path must be picked. Going
    // through IEffect gives the same pointer for IID_IVedUnknown as for IID_IEffect, which keeps
    // identity comparisons working.
    answer = static_cast<IEffect*>(this);
  } else {
    return VED_E_UNSUPPORTED;
  }
  if (out == nullptr) return VED_E_INVALIDARG;
  *out = answer;
  answer->AddRef();
  return VED_S_OK;
}

Result CEffect::Apply(ISurface* /*source*/, ISurface** /*destination*/,
                      int32_t /*time*/, int32_t /*duration*/,
                      int32_t /*value*/) {
  return VED_E_UNSUPPORTED;
}

Result CEffect::ApplyInPlace(ISurface* /*surface*/, int32_t /*time*/,
                             int32_t /*duration*/, int32_t /*value*/) {
  return VED_E_UNSUPPORTED;
}

// ------------------------------------------------------------------- IClip

Result CEffect::GetCount(int32_t* count) {
  if (count == nullptr) return VED_E_INVALIDARG;
  *count = 1;
  return VED_S_OK;
}

// Width and height are those of the shared preview surface, not of anything the effect holds.
// Without that surface the answer is VED_E_INVALIDARG, whereas GetPreviewFrame answers
// VED_E_RESOURCE.
Result CEffect::GetMediaInfo(void* /*unread*/, VedMediaDescription* record) {
  if (record == nullptr) return VED_E_INVALIDARG;
  ISurface* preview = Services().PreviewSurface();
  if (preview == nullptr) return VED_E_INVALIDARG;
  SurfaceDesc desc{};
  desc.size = sizeof(SurfaceDesc);
  preview->GetDesc(&desc);
  record->kind = 1;
  record->width = desc.width;
  record->height = desc.height;
  record->framesPerSecond = 30.0;
  return VED_S_OK;
}

// The text is loaded on first use and kept for the life of the object. The caller receives a
// pointer to the cached block and must not free it or use it after the effect is gone. The length
// counts 16-bit units without the terminator, so "abc" gives 3.
Result CEffect::GetInfoItem(int32_t item, int32_t* kind, const WChar** text,
                            int32_t* length) {
  if (item != kInfoItemText) return VED_E_INVALIDARG;
  if (kind == nullptr || text == nullptr || length == nullptr) {
    return VED_E_INVALIDARG;
  }
  WChar* cached = infoText_.load(std::memory_order_acquire);
  if (cached == nullptr) {
    WChar* fresh = new (std::nothrow) WChar[kInfoTextCapacity]();
    if (fresh == nullptr) return E_FAIL;
    if (!Services().LoadText(static_cast<uint32_t>(infoTextId_), fresh,
                             kInfoTextCapacity)) {
      // Nothing is cached on failure, so a later call tries the load again.
      delete[] fresh;
      return VED_E_INVALIDARG;
    }
    // Threads may load at the same time, but only the one that still finds null here publishes its
    // block. The release half of the exchange pairs with the acquire load above, so a reader that
    // sees the pointer also sees the characters.
    WChar* expected = nullptr;
    if (infoText_.compare_exchange_strong(expected, fresh,
                                          std::memory_order_acq_rel)) {
      cached = fresh;
    } else {
      // Another thread filled it first; its text is the same.
      delete[] fresh;
      // A failed exchange has written the winner's pointer into expected.
      cached = expected;
    }
  }
  *kind = kInfoKindText;
  *text = cached;
  *length = static_cast<int32_t>(Platform::wcslen16(cached));
  return VED_S_OK;
}

Result CEffect::Reserved1() { return VED_E_UNSUPPORTED; }

Result CEffect::GetMediaDuration(int32_t* duration) {
  if (duration == nullptr) return VED_E_INVALIDARG;
  *duration = duration_;
  return VED_S_OK;
}

Result CEffect::Reserved2() { return VED_E_UNSUPPORTED; }

// With a duration of 100, a time of 100.0 is accepted and 100.5 is refused. The comparison is
// negated so that NaN, which compares false, is refused too.
Result CEffect::GetPreviewFrame(void* /*unread*/, double time, ISurface** out,
                                int32_t width, int32_t height) {
  if (out == nullptr) return VED_E_INVALIDARG;
  // A time that is not a number or lies below the 32-bit range has no
  // truncated value to pass on.
  if (!(time <= static_cast<double>(duration_)) || time <= -2147483649.0) {
    return VED_E_OUT_OF_RANGE;
  }
  ISurface* preview = Services().PreviewSurface();
  if (preview == nullptr) return VED_E_RESOURCE;

  // Truncation goes toward zero: 12.9 becomes 12 and -0.5 becomes 0. The call goes through the
  // interface, so a derived effect's own Apply runs.
  const Result applied = static_cast<IEffect*>(this)->Apply(
      preview, out, static_cast<int32_t>(std::trunc(time)), duration_, 0);
  if (Failed(applied) || *out == nullptr) {
    ISurface* copy = nullptr;
    const Result cloned = preview->Clone(&copy);
    if (Failed(cloned) || copy == nullptr) {
      *out = nullptr;
      return VED_E_SURFACE;
    }
    *out = copy;
  }
  ISurface* frame = *out;
  frame->SetMode(4);
  frame->Resize(width, height, 0, 0);
  frame->Update();
  return VED_S_OK;
}

// The return value is the clip type itself, not a status.
Result CEffect::GetClipType() { return kClipType; }

Result CEffect::GetName(WChar* buffer, int32_t capacity) {
  if (buffer == nullptr) return VED_E_INVALIDARG;
  return Services().LoadText(static_cast<uint32_t>(typeId_), buffer, capacity)
             ? VED_S_OK
             : VED_E_RESOURCE;
}

Result CEffect::Reserved3() { return E_FAIL; }

Result CEffect::Reserved4() { return E_FAIL; }

Result CEffect::GetThumbnail(int32_t width, int32_t height, ISurface** out) {
  if (out == nullptr) return VED_E_INVALIDARG;
  ISurface* surface = nullptr;
  // The id is narrowed to its low 16 bits for the bitmap lookup.
  const Result made =
      SurfaceFromBitmap(static_cast<uint16_t>(thumbnailId_), &surface);
  if (Failed(made)) return made;

  *out = surface;
  surface->Resize(width, height, 0, 0);
  surface->Update();
  return VED_S_OK;
}

// Any value is stored unchecked, and it becomes the upper limit for times in GetPreviewFrame.
Result CEffect::SetDuration(int32_t duration) {
  duration_ = duration;
  return VED_S_OK;
}

Result CEffect::GetDuration(int32_t* duration) {
  if (duration == nullptr) return VED_E_INVALIDARG;
  *duration = duration_;
  return VED_S_OK;
}

Result CEffect::GetUserData(int64_t* value) {
  if (value == nullptr) return VED_E_INVALIDARG;
  *value = userData_;
  return VED_S_OK;
}

Result CEffect::SetUserData(int64_t value) {
  userData_ = value;
  return VED_S_OK;
}

// The new clip is made from the effect's name alone. Duration, user data and parameter values are
// not passed on, so a caller that needs them must carry them over.
Result CEffect::CloneClip(void** out) {
  if (out == nullptr) return VED_E_INVALIDARG;
  WChar name[kInfoTextCapacity] = {};
  if (Failed(GetName(name, kInfoTextCapacity))) return E_FAIL;
  return Services().CreateClip(name, &IID_IClip, out);
}

// ------------------------------------------------------------- serializing

Result CEffect::Save(ISerializeNode* node) {
  return SaveParamTable(&params_, node);
}

Result CEffect::Load(ISerializeNode* node) {
  return LoadParamTable(&params_, node);
}

Result CEffect::Serialize2Slot4() { return VED_E_UNSUPPORTED; }

// The node type selects this overload, which fills the same table through a different reader.
Result CEffect::Load(ISerialize2Node* node) {
  return LoadParamTable2(&params_, node);
}

Result CEffect::Serialize2Slot6() { return VED_E_UNSUPPORTED; }

// ----------------------------------------------------------------- IRender2

Result CEffect::Render2Slot4() { return E_FAIL; }
Result CEffect::Render2Slot5() { return E_FAIL; }
Result CEffect::Render2Slot6() { return E_FAIL; }
Result CEffect::Render2Slot7() { return E_FAIL; }
Result CEffect::Render2Slot8() { return E_FAIL; }
Result CEffect::Render2Slot9() { return E_FAIL; }
Result CEffect::Render2Slot10() { return E_FAIL; }
Result CEffect::Render2Slot11() { return E_FAIL; }
Result CEffect::Render2Slot12() { return E_FAIL; }

}  // namespace VideoEdit
