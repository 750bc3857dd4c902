// The parameter table's form in the host's tree: one "EFFECTPARAM" node
// with a count and one "EFFECTPARAMVALUE" child per entry.
#include <cstring>

#include "params/param_records.h"
#include "params/param_table.h"

namespace VideoEdit {
namespace {

using Platform::WChar;

constexpr const WChar* kParamNode = VTEXT("EFFECTPARAM");
constexpr const WChar* kNumberAttr = VTEXT("EFFECTPARAMNUMBER");
constexpr const WChar* kValueNode = VTEXT("EFFECTPARAMVALUE");
constexpr const WChar* kNameAttr = VTEXT("EFFECTPARAMNAME");
constexpr const WChar* kTypeAttr = VTEXT("EFFECTPARAMDATATYPE");
constexpr const WChar* kDataAttr = VTEXT("EFFECTPARAMDATA");

constexpr size_t kMaxNameUnits = kParamNameCapacity - 1;

// Holds one reference on a host node and drops it when replaced or gone, so
// that an early way out leaves no node behind.
template <typename Node>
class NodeRef {
 public:
  explicit NodeRef(Node* node = nullptr) : node_(node) {}
  ~NodeRef() { Reset(nullptr); }
  NodeRef(const NodeRef&) = delete;
  NodeRef& operator=(const NodeRef&) = delete;

  Node* Get() const { return node_; }
  Node** Out() { return &node_; }
  // Drops the held node after the new one is in hand.
  void Reset(Node* node) {
    Node* old = node_;
    node_ = node;
    if (old != nullptr) old->Release();
  }

 private:
  Node* node_;
};

// One BSTR variable whose value is freed before each reuse and at the end.
class BstrVar {
 public:
  BstrVar() = default;
  ~BstrVar() { Platform::SysFreeString(text_); }
  BstrVar(const BstrVar&) = delete;
  BstrVar& operator=(const BstrVar&) = delete;

  // The address to pass to the host, emptied first.
  Platform::BSTR* Out() {
    Platform::SysFreeString(text_);
    text_ = nullptr;
    return &text_;
  }
  const WChar* Text() const { return text_; }

 private:
  Platform::BSTR text_ = nullptr;
};

WChar HexDigit(unsigned value) {
  return static_cast<WChar>(value < 10 ? u'0' + value : u'A' + (value - 10));
}

unsigned HexValue(WChar unit) {
  if (unit >= u'0' && unit <= u'9') return static_cast<unsigned>(unit - u'0');
  if (unit >= u'A' && unit <= u'F')
    return static_cast<unsigned>(unit - u'A') + 10;
  if (unit >= u'a' && unit <= u'f')
    return static_cast<unsigned>(unit - u'a') + 10;
  return 0;
}

// Decodes up to size bytes from units text units (pairs, high half first);
// the bytes that the text does not reach stay zero.
void DecodeHex(const WChar* text, size_t units, uint8_t* out, size_t size) {
  std::memset(out, 0, size);
  const size_t bytes = units / 2 < size ? units / 2 : size;
  for (size_t i = 0; i < bytes; ++i) {
    out[i] = static_cast<uint8_t>(HexValue(text[2 * i]) << 4 |
                                  HexValue(text[2 * i + 1]));
  }
}

// Length up to the terminator, looking no further than limit units.
size_t BoundedLength(const WChar* text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n] != 0) ++n;
  return n;
}

void CopyName(ParamName* name, const WChar* text) {
  const size_t n = text == nullptr ? 0 : BoundedLength(text, kMaxNameUnits);
  if (n > 0) std::memcpy(name->text, text, n * sizeof(WChar));
  name->text[n] = 0;
}

int ReadInt(const WChar* text) {
  return text == nullptr ? 0 : Platform::_wtoi(text);
}

// Gives entry j the block decoded from units text units, or none.
void FillBlock(ParamEntries* entries, uint32_t j, const WChar* text,
               size_t units) {
  const int32_t code = entries->types[j];
  const size_t size = ParamBlockSize(code);
  if (size == 0 || units == 0) return;
  uint8_t bytes[kMaxParamBlockSize];
  DecodeHex(text, units, bytes, size);
  entries->data[j] = MakeBlock(code, bytes);
}

// Makes room for entry j of n. The entries grow with the values the node
// really holds, so a count larger than them costs nothing before it is
// judged. A count that passes whatever the node holds gets all its entries
// at once, sparing the copies of growing to them.
bool RoomFor(ParamEntries* entries, uint32_t j, uint32_t n) {
  if (j < entries->capacity) return true;
  if (n <= kMaxUnstoredParams) return ReserveParamEntries(entries, n);
  const uint32_t doubled = entries->capacity < 8 ? 16 : 2 * entries->capacity;
  return ReserveParamEntries(entries, doubled < n ? doubled : n);
}

// Entries being read, freed on every way out unless installed.
class StagedEntries {
 public:
  StagedEntries() = default;
  ~StagedEntries() { FreeParamEntries(&entries_); }
  StagedEntries(const StagedEntries&) = delete;
  StagedEntries& operator=(const StagedEntries&) = delete;
  ParamEntries* Get() { return &entries_; }

 private:
  ParamEntries entries_ = kNoParamEntries;
};

// What a parameter node with count n came to.
enum class Outcome { kTaken, kRefused, kNoMemory };

bool CountInBounds(int n) { return n <= static_cast<int>(kMaxParamCount); }

// Installs the filled entries as the table of n entries when the count
// passes; otherwise the table stays as it was. The caller holds paramLock.
Outcome Install(ParamTable* table, ParamEntries* entries, uint32_t filled,
                uint32_t n) {
  Outcome outcome = Outcome::kTaken;
  if (n - filled > kMaxUnstoredParams) {
    outcome = Outcome::kRefused;
  } else if (!ReserveParamEntries(entries, n)) {
    outcome = Outcome::kNoMemory;
  } else {
    InstallParamEntries(table, entries);
  }
  return outcome;
}

bool IsParamCode(int32_t code) { return code >= 1 && code <= 4; }

Result Save(ParamTable* table, ISerializeNode* node) {
  if (node == nullptr) return VED_E_INVALIDARG;
  NodeRef<ISerializeNode> param(node->AddChild(kParamNode));
  // Reporting success without the node would lose the parameters silently.
  if (param.Get() == nullptr) return E_FAIL;
  bool complete = true;
  {
    Platform::CriticalSectionLock lock(&table->paramLock);
    if (table->paramCount > 0) {
      param.Get()->SetIntAttribute(kNumberAttr, table->paramCount);
      for (uint32_t i = 0; i < table->paramCount; ++i) {
        NodeRef<ISerializeNode> value(param.Get()->AddChild(kValueNode));
        if (value.Get() == nullptr) {
          complete = false;
          continue;
        }
        const int32_t code = table->paramTypes[i];
        value.Get()->SetTextAttribute(kNameAttr, table->paramNames[i].text);
        value.Get()->SetIntAttribute(kTypeAttr, static_cast<uint32_t>(code));
        uint8_t bytes[kMaxParamBlockSize];
        if (IsParamCode(code) &&
            StoredBytesOf(code, table->paramData[i], bytes)) {
          const size_t size = ParamBlockSize(code);
          WChar hex[2 * kMaxParamBlockSize + 1];
          for (size_t b = 0; b < size; ++b) {
            hex[2 * b] = HexDigit(bytes[b] >> 4);
            hex[2 * b + 1] = HexDigit(bytes[b] & 0xF);
          }
          hex[2 * size] = 0;
          value.Get()->SetTextAttribute(kDataAttr, hex);
        }
      }
    }
  }
  param.Reset(nullptr);
  return complete ? VED_S_OK : E_FAIL;
}

// Fills entries from the "EFFECTPARAMVALUE" children of param, at most n of
// them; the number filled, or -1 when memory ran out.
int64_t ReadValues(ParamEntries* entries, uint32_t n, ISerializeNode* param) {
  NodeRef<ISerializeNode> start(param->GetChildren());
  if (start.Get() == nullptr) return 0;
  uint32_t filled = 0;
  NodeRef<ISerializeNode> current(start.Get()->GetNext());
  while (current.Get() != nullptr && filled < n) {
    ISerializeNode* node = current.Get();
    bool isValue;
    {
      CVedString name = NodeNameOf(node);
      isValue = Platform::lstrcmpW(name.Text(), kValueNode) == 0;
    }
    if (isValue) {
      const uint32_t j = filled;
      if (!RoomFor(entries, j, n)) return -1;
      CVedString text;
      node->GetAttribute(kNameAttr, &text);
      CopyName(&entries->names[j], text.Text());
      // Every query starts from the empty string.
      text = CVedString();
      node->GetAttribute(kTypeAttr, &text);
      entries->types[j] = ReadInt(text.Text());
      if (IsParamCode(entries->types[j])) {
        CVedString data;
        node->GetAttribute(kDataAttr, &data);
        const int32_t length = data.Length();
        if (length > 0) {
          // Units past the block's digits are never read.
          const size_t limit = 2 * ParamBlockSize(entries->types[j]);
          const size_t units = static_cast<size_t>(length) < limit
                                   ? static_cast<size_t>(length)
                                   : limit;
          FillBlock(entries, j, data.Text(), units);
        }
      }
      ++filled;
      if (filled == n) {
        current.Reset(nullptr);
        break;
      }
    }
    current.Reset(node->GetNext());
  }
  return filled;
}

Result Load(ParamTable* table, ISerializeNode* node) {
  if (node == nullptr) return VED_E_UNSUPPORTED;
  NodeRef<ISerializeNode> start(node->GetChildren());
  if (start.Get() == nullptr) return VED_S_OK;
  bool refused = false;
  NodeRef<ISerializeNode> current(start.Get()->GetNext());
  while (current.Get() != nullptr) {
    ISerializeNode* child = current.Get();
    bool isParam;
    {
      CVedString name = NodeNameOf(child);
      isParam = Platform::lstrcmpW(name.Text(), kParamNode) == 0;
    }
    if (isParam) {
      CVedString count;
      child->GetAttribute(kNumberAttr, &count);
      const int n = ReadInt(count.Text());
      if (n > 0 && !CountInBounds(n)) {
        refused = true;
      } else if (n > 0) {
        Platform::CriticalSectionLock lock(&table->paramLock);
        const auto count32 = static_cast<uint32_t>(n);
        StagedEntries entries;
        const int64_t filled = ReadValues(entries.Get(), count32, child);
        // Out of memory: the table stays, as for a count none could hold.
        if (filled >= 0 &&
            Install(table, entries.Get(), static_cast<uint32_t>(filled),
                    count32) == Outcome::kRefused) {
          refused = true;
        }
      }
    }
    current.Reset(child->GetNext());
  }
  return refused ? VED_E_OUT_OF_RANGE : VED_S_OK;
}

// As ReadValues, through the second node interface.
int64_t ReadValues2(ParamEntries* entries, uint32_t n, ISerialize2Node* param,
                    BstrVar& text) {
  NodeRef<ISerialize2Node> start;
  param->GetChildren(start.Out());
  if (start.Get() == nullptr) return 0;
  uint32_t filled = 0;
  NodeRef<ISerialize2Node> current;
  start.Get()->GetNext(current.Out());
  while (current.Get() != nullptr && filled < n) {
    ISerialize2Node* node = current.Get();
    const bool isValue = node->GetNodeName(text.Out()) >= 0 &&
                         text.Text() != nullptr &&
                         Platform::_wcsicmp(text.Text(), kValueNode) == 0;
    if (isValue) {
      const uint32_t j = filled;
      if (!RoomFor(entries, j, n)) return -1;
      if (node->GetAttribute(kNameAttr, text.Out()) != 0) {
        CopyName(&entries->names[j], text.Text());
      }
      if (node->GetAttribute(kTypeAttr, text.Out()) != 0) {
        entries->types[j] = ReadInt(text.Text());
      }
      const size_t size = ParamBlockSize(entries->types[j]);
      if (IsParamCode(entries->types[j]) &&
          node->GetAttribute(kDataAttr, text.Out()) != 0 &&
          text.Text() != nullptr) {
        const size_t units = BoundedLength(text.Text(), 2 * size);
        FillBlock(entries, j, text.Text(), units);
      }
      ++filled;
      if (filled == n) {
        current.Reset(nullptr);
        break;
      }
    }
    ISerialize2Node* next = nullptr;
    node->GetNext(&next);
    current.Reset(next);
  }
  return filled;
}

Result Load2(ParamTable* table, ISerialize2Node* node) {
  if (node == nullptr) return VED_E_UNSUPPORTED;
  BstrVar text;
  NodeRef<ISerialize2Node> start;
  node->GetChildren(start.Out());
  if (start.Get() == nullptr) return VED_S_OK;
  NodeRef<ISerialize2Node> current;
  start.Get()->GetNext(current.Out());
  bool refused = false;
  while (current.Get() != nullptr) {
    ISerialize2Node* child = current.Get();
    const bool isParam = child->GetNodeName(text.Out()) >= 0 &&
                         text.Text() != nullptr &&
                         Platform::_wcsicmp(text.Text(), kParamNode) == 0;
    if (isParam && child->GetAttribute(kNumberAttr, text.Out()) != 0) {
      const int n = ReadInt(text.Text());
      if (n > 0 && !CountInBounds(n)) {
        refused = true;
      } else if (n > 0) {
        Platform::CriticalSectionLock lock(&table->paramLock);
        const auto count32 = static_cast<uint32_t>(n);
        StagedEntries entries;
        const int64_t filled = ReadValues2(entries.Get(), count32, child, text);
        // Out of memory: the table stays, as for a count none could hold.
        if (filled >= 0 &&
            Install(table, entries.Get(), static_cast<uint32_t>(filled),
                    count32) == Outcome::kRefused) {
          refused = true;
        }
      }
    }
    ISerialize2Node* next = nullptr;
    child->GetNext(&next);
    current.Reset(next);
  }
  return refused ? VED_E_OUT_OF_RANGE : VED_S_OK;
}

}  // namespace

// Nothing the host throws may leave through the interface; the holders
// above have already given back every node, string and the lock by then.
Result SaveParamTable(ParamTable* table, ISerializeNode* node) {
  try {
    return Save(table, node);
  } catch (...) {
    return E_FAIL;
  }
}

Result LoadParamTable(ParamTable* table, ISerializeNode* node) {
  try {
    return Load(table, node);
  } catch (...) {
    return E_FAIL;
  }
}

Result LoadParamTable2(ParamTable* table, ISerialize2Node* node) {
  try {
    return Load2(table, node);
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace VideoEdit
