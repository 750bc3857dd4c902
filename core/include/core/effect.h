// The base of every effect: the interfaces a host reaches, the resource
// identifiers that tie an effect to its texts and pictures, the clip state
// and the parameter table.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/ved_unknown_base.h"
#include "interfaces/interfaces.h"
#include "interfaces/surface.h"
#include "params/param_table.h"
#include "platform/platform.h"

namespace VideoEdit {

inline constexpr int32_t kInitialClipDuration = 4000;
inline constexpr uint32_t kInfoTextCapacity = 260;
inline constexpr int32_t kInfoItemText = 12;
inline constexpr int32_t kInfoKindText = 7;

// Interface order is a binary contract: IEffect first (its address is the
// object's), then IClip, ISerialize, the counting part, IRender2, ISerialize2.
class CEffect : public IEffect,
                public IClip,
                public ISerialize,
                public CVedUnknown,
                public IRender2,
                public ISerialize2 {
 public:
  CEffect(int32_t typeId, int32_t infoTextId, int32_t thumbnailId);
  ~CEffect() override;

  // Every table's first three slots land here and go to the one count.
  uint32_t AddRef() override;
  uint32_t Release() override;
  Result QueryInterface(const IID* iid, void** out) override;

  // IEffect: each effect class replaces both.
  Result Apply(ISurface* source, ISurface** destination, int32_t time,
               int32_t duration, int32_t value) override;
  Result ApplyInPlace(ISurface* surface, int32_t time, int32_t duration,
                      int32_t value) override;

  // IClip
  Result GetCount(int32_t* count) override;
  Result GetMediaInfo(void* unread, VedMediaDescription* record) override;
  Result GetInfoItem(int32_t item, int32_t* kind, const WChar** text,
                     int32_t* length) override;
  Result Reserved1() override;
  Result GetMediaDuration(int32_t* duration) override;
  Result Reserved2() override;
  Result GetPreviewFrame(void* unread, double time, ISurface** out,
                         int32_t width, int32_t height) override;
  Result GetClipType() override;
  Result GetName(WChar* buffer, int32_t capacity) override;
  Result Reserved3() override;
  Result Reserved4() override;
  Result GetThumbnail(int32_t width, int32_t height, ISurface** out) override;
  Result SetDuration(int32_t duration) override;
  Result GetDuration(int32_t* duration) override;
  Result GetUserData(int64_t* value) override;
  Result SetUserData(int64_t value) override;
  Result CloneClip(void** out) override;

  // ISerialize
  Result Save(ISerializeNode* node) override;
  Result Load(ISerializeNode* node) override;

  // IRender2: carried but unreachable; touches nothing.
  Result Render2Slot4() override;
  Result Render2Slot5() override;
  Result Render2Slot6() override;
  Result Render2Slot7() override;
  Result Render2Slot8() override;
  Result Render2Slot9() override;
  Result Render2Slot10() override;
  Result Render2Slot11() override;
  Result Render2Slot12() override;

  // ISerialize2
  Result Serialize2Slot4() override;
  Result Load(ISerialize2Node* node) override;
  Result Serialize2Slot6() override;

  int32_t TypeId() const { return typeId_; }
  int32_t InfoTextId() const { return infoTextId_; }
  int32_t ThumbnailId() const { return thumbnailId_; }

 private:
  int32_t duration_;
  // Filled once, without a lock: the first writer wins, a loser frees its own.
  std::atomic<WChar*> infoText_;
  int32_t typeId_;
  int32_t infoTextId_;
  int32_t thumbnailId_;
  int64_t userData_;
  ParamTable params_;
};

}  // namespace VideoEdit
