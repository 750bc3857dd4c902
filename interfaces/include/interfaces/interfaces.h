// The host-facing interfaces of the VideoEdit family and their identifiers.
// Slot order is a binary contract with hosts built by other compilers:
// operations appear exactly in table order, reserved slots keep their places.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interfaces/guid.h"
#include "interfaces/result_codes.h"
#include "interfaces/surface.h"
#include "interfaces/ved_string.h"
#include "interfaces/ved_unknown.h"
#include "platform/platform.h"

namespace VideoEdit {

using Platform::WChar;

// ------------------------------------------------------------ identifiers

inline constexpr IID IID_IVedUnknown = {
    0xC9339D5D,
    0xAEFF,
    0x4970,
    {0xB0, 0xFA, 0xF9, 0xD6, 0x84, 0x2E, 0x9D, 0x8D}};
inline constexpr IID IID_IEffect = {
    0xF1B17EA7,
    0x2B67,
    0x49BC,
    {0xAB, 0xD9, 0x89, 0x85, 0xEB, 0x92, 0xAB, 0x12}};
inline constexpr IID IID_IClip = {
    0x7DF888F5,
    0x925D,
    0x496E,
    {0x9A, 0x42, 0xB7, 0x91, 0xA0, 0x72, 0xBA, 0xAA}};
// IRender, the nearer base of IClip.
inline constexpr IID IID_IClipBaseA = {
    0xA887FD1A,
    0x8C5E,
    0x4508,
    {0x9F, 0x61, 0xE3, 0xA8, 0xA6, 0xB1, 0x8F, 0x8F}};
// IMediaInfo, the farther base of IClip.
inline constexpr IID IID_IClipBaseB = {
    0x7596EB3A,
    0xFC27,
    0x4F20,
    {0x9A, 0x7F, 0x0D, 0xF7, 0x41, 0xCB, 0x91, 0x01}};
inline constexpr IID IID_ISerialize = {
    0x57642015,
    0x7BF2,
    0x4961,
    {0x86, 0x87, 0xBF, 0x3A, 0xD8, 0x30, 0x9F, 0xDD}};
inline constexpr IID IID_ISerialize2 = {
    0x31912C8B,
    0x1F6C,
    0x47BB,
    {0xB0, 0x48, 0x0C, 0x68, 0x17, 0x71, 0x6D, 0x51}};
inline constexpr IID IID_IEnumTypeEffects = {
    0xDABCD686,
    0x6564,
    0x49BC,
    {0x94, 0xD7, 0xE4, 0x83, 0x04, 0x9A, 0xEE, 0x76}};

inline constexpr CLSID CLSID_EnumTypeEffects = {
    0x3A9F286D,
    0x9A30,
    0x451C,
    {0x85, 0x79, 0x0A, 0xA1, 0xA9, 0xC4, 0xD5, 0x28}};

// ----------------------------------------------------------------- effect

struct IEffect : IVedUnknown {
  virtual Result Apply(ISurface* source, ISurface** destination, int32_t time,
                       int32_t duration, int32_t value) = 0;
  virtual Result ApplyInPlace(ISurface* surface, int32_t time, int32_t duration,
                              int32_t value) = 0;

 protected:
  ~IEffect() = default;
};

// ------------------------------------------------------------------- clip

// The host's media description record; the module writes only these four
// fields.
struct VedMediaDescription {
  int32_t kind;  // 1
  uint8_t reserved4[136];
  int32_t width;   // offset 140
  int32_t height;  // offset 144
  uint8_t reserved148[12];
  double framesPerSecond;  // offset 160
};
static_assert(offsetof(VedMediaDescription, width) == 140);
static_assert(offsetof(VedMediaDescription, height) == 144);
static_assert(offsetof(VedMediaDescription, framesPerSecond) == 160);

// IClip's table also serves its two bases; they add no operations of their
// own, so one table holds every slot in order.
struct IMediaInfo : IVedUnknown {
 protected:
  ~IMediaInfo() = default;
};

struct IRender : IMediaInfo {
 protected:
  ~IRender() = default;
};

struct IClip : IRender {
  virtual Result GetCount(int32_t* count) = 0;  // 4
  virtual Result GetMediaInfo(void* unread,
                              VedMediaDescription* record) = 0;  // 5
  virtual Result GetInfoItem(int32_t item, int32_t* kind, const WChar** text,
                             int32_t* length) = 0;         // 6
  virtual Result Reserved1() = 0;                          // 7
  virtual Result GetMediaDuration(int32_t* duration) = 0;  // 8
  virtual Result Reserved2() = 0;                          // 9
  virtual Result GetPreviewFrame(void* unread, double time, ISurface** out,
                                 int32_t width, int32_t height) = 0;  // 10
  virtual Result GetClipType() = 0;                                   // 11
  virtual Result GetName(WChar* buffer, int32_t capacity) = 0;        // 12
  virtual Result Reserved3() = 0;                                     // 13
  virtual Result Reserved4() = 0;                                     // 14
  virtual Result GetThumbnail(int32_t width, int32_t height,
                              ISurface** out) = 0;    // 15
  virtual Result SetDuration(int32_t duration) = 0;   // 16
  virtual Result GetDuration(int32_t* duration) = 0;  // 17
  virtual Result GetUserData(int64_t* value) = 0;     // 18
  virtual Result SetUserData(int64_t value) = 0;      // 19
  virtual Result CloneClip(void** out) = 0;           // 20

 protected:
  ~IClip() = default;
};

inline constexpr Result kClipType = 256;

// Present in every effect, reachable by no query; no argument is read.
struct IRender2 : IVedUnknown {
  virtual Result Render2Slot4() = 0;
  virtual Result Render2Slot5() = 0;
  virtual Result Render2Slot6() = 0;
  virtual Result Render2Slot7() = 0;
  virtual Result Render2Slot8() = 0;
  virtual Result Render2Slot9() = 0;
  virtual Result Render2Slot10() = 0;
  virtual Result Render2Slot11() = 0;
  virtual Result Render2Slot12() = 0;

 protected:
  ~IRender2() = default;
};

// ------------------------------------------------------ host's tree nodes

// The host's node interface for ISerialize. Slots the module never calls
// keep their places.
struct ISerializeNode : IVedUnknown {
  virtual ISerializeNode* GetChildren() = 0;  // 4
  virtual Result NodeSlot5() = 0;             // 5
  virtual ISerializeNode* GetNext() = 0;      // 6
  virtual Result NodeSlot7() = 0;             // 7
#if defined(QVX_PLATFORM_WINDOWS)
  // Microsoft's x64 form of a by-value class return: `this`, then the
  // address of the result, which is also returned.
  virtual CVedString* GetNodeName(CVedString* result) = 0;  // 8
#else
  virtual CVedString GetNodeName() = 0;  // 8
#endif
  virtual Result NodeSlot9() = 0;                                         // 9
  virtual Result GetAttribute(const WChar* name, CVedString* value) = 0;  // 10
  virtual Result NodeSlot11() = 0;                                        // 11
  virtual Result NodeSlot12() = 0;                                        // 12
  virtual ISerializeNode* AddChild(const WChar* name) = 0;                // 13
  virtual Result SetIntAttribute(const WChar* name, uint32_t value) = 0;  // 14
  virtual Result SetTextAttribute(const WChar* name,
                                  const WChar* text) = 0;  // 15

 protected:
  ~ISerializeNode() = default;
};

// Calls GetNodeName in whichever form the platform's ABI gives it.
inline CVedString NodeNameOf(ISerializeNode* node) {
#if defined(QVX_PLATFORM_WINDOWS)
  CVedString name;
  node->GetNodeName(&name);
  return name;
#else
  return node->GetNodeName();
#endif
}

// The host's node interface for ISerialize2, passing COM strings.
struct ISerialize2Node : IVedUnknown {
  virtual Result GetChildren(ISerialize2Node** first) = 0;  // 4
  virtual Result GetNext(ISerialize2Node** next) = 0;       // 5
  virtual Result GetNodeName(Platform::BSTR* name) = 0;     // 6
  virtual Result Node2Slot7() = 0;                          // 7
  // Non-zero with the value stored when the attribute exists, else 0.
  virtual Result GetAttribute(const WChar* name,
                              Platform::BSTR* value) = 0;  // 8

 protected:
  ~ISerialize2Node() = default;
};

struct ISerialize : IVedUnknown {
  virtual Result Save(ISerializeNode* node) = 0;
  virtual Result Load(ISerializeNode* node) = 0;

 protected:
  ~ISerialize() = default;
};

struct ISerialize2 : IVedUnknown {
  virtual Result Serialize2Slot4() = 0;  // always VED_E_UNSUPPORTED
  virtual Result Load(ISerialize2Node* node) = 0;
  virtual Result Serialize2Slot6() = 0;  // always VED_E_UNSUPPORTED

 protected:
  ~ISerialize2() = default;
};

// ------------------------------------------------------------- enumerator

struct IEnumTypeEffects : IVedUnknown {
  virtual Result Next(WChar* buffer, int32_t capacity) = 0;
  virtual Result Reset() = 0;
  virtual Result GetGroupInfo(int32_t* group, int32_t* typeCount,
                              WChar* bufferA, int32_t capacityA, WChar* bufferB,
                              int32_t capacityB) = 0;

 protected:
  ~IEnumTypeEffects() = default;
};

// ---------------------------------------------------------------- exports

using CreateClipFn = Result (*)(const WChar* displayName, const IID* iid,
                                void** out);

}  // namespace VideoEdit
