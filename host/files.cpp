#include "host/files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <random>
#include <set>

#include "host/host_error.h"
#include "host/process.h"
#include "host/terminal.h"

namespace qvx::host {

std::string PathText(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path PathFromArg(const std::string& arg) {
  return fs::path(std::u8string(arg.begin(), arg.end()));
}

std::vector<uint8_t> ReadWholeFile(const fs::path& path) {
  std::error_code error;
  if (!fs::exists(path, error))
    throw HostError("input " + PathText(path) + " does not exist");
  if (fs::is_directory(path, error))
    throw HostError("input " + PathText(path) + " is a directory");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw HostError("cannot open " + PathText(path) + " for reading");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) throw HostError("cannot read " + PathText(path));
  return bytes;
}

namespace {

Overwrite g_overwrite = Overwrite::kAsk;
// Targets the user agreed to replace, so that nobody is asked twice.
std::set<fs::path> g_agreed;

fs::path Key(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  return (error ? path : absolute).lexically_normal();
}

// y or yes, in any case; anything else, an empty line and the end of the
// input included, is no.
bool AskToReplace(const fs::path& target) {
  std::cerr << "quorvantix: " << PathText(target)
            << " exists; overwrite? [y/N] " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) {
    std::cerr << '\n';
    return false;
  }
  for (char& c : answer)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return answer == "y" || answer == "yes";
}

// The temporary files in the making, where a signal handler can read them:
// fixed storage, each slot published by its state.
constexpr size_t kTemporarySlots = 16;
constexpr size_t kTemporaryUnits = 4096;
enum : int { kFree, kFilling, kLive };
struct TemporarySlot {
  std::atomic<int> state{kFree};
  fs::path::value_type path[kTemporaryUnits];
};
TemporarySlot g_temporaries[kTemporarySlots];

// The slot now holding path; throws when none is free or the path is too
// long to hold, as a temporary that an interruption would leave is refused.
TemporarySlot* Register(const fs::path& path) {
  const fs::path::string_type& text = path.native();
  for (TemporarySlot& slot : g_temporaries) {
    int expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
    if (text.size() >= kTemporaryUnits) {
      slot.state = kFree;
      break;
    }
    std::copy(text.begin(), text.end(), slot.path);
    slot.path[text.size()] = 0;
    slot.state = kLive;
    return &slot;
  }
  throw HostError("cannot write beside " + PathText(path) +
                  ": too many outputs at once or too long a path");
}

// Regular files are replaced whole; a FIFO, a device, a symbolic link or a
// file of several names is written where it is, as a new file in its place
// would cut it from its reader, link or other names.
bool WrittenInPlace(const fs::path& target) {
  std::error_code error;
  const fs::file_status link = fs::symlink_status(target, error);
  if (error || !fs::exists(link)) return false;
  if (fs::is_symlink(link) || !fs::is_regular_file(link)) return true;
  const uintmax_t names = fs::hard_link_count(target, error);
  return !error && names > 1;
}

}  // namespace

void RemoveTemporaries() {
  for (TemporarySlot& slot : g_temporaries)
    if (slot.state.load() == kLive) RemoveFileNow(slot.path);
}

void SetOverwrite(Overwrite policy) { g_overwrite = policy; }

void ClaimOutput(const fs::path& target) {
  std::error_code error;
  if (g_overwrite == Overwrite::kAlways || !fs::exists(target, error) ||
      fs::is_directory(target, error))
    return;
  const fs::path key = Key(target);
  if (g_agreed.count(key) != 0) return;
  const std::string name = PathText(target);
  if (g_overwrite == Overwrite::kNever)
    throw HostError("output " + name + " exists; not overwriting it (-n)");
  // The answer comes from standard input, so both ends must be a person's.
  if (!IsTerminal(stdin) || !IsTerminal(stderr))
    throw HostError("output " + name + " exists; use -y to overwrite");
  if (!AskToReplace(target))
    throw HostError("output " + name + " exists; not overwritten");
  g_agreed.insert(key);
}

OutputFileBuf::~OutputFileBuf() {
  if (file_ != nullptr) close();
}

bool OutputFileBuf::open(const fs::path& path) {
  if (file_ != nullptr) return false;
  file_ = OpenForWriting(path);
  if (file_ == nullptr) return false;
  // Frames are written whole; a piece of a few of their rows is enough.
  buffer_.resize(size_t{1} << 18);
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  failed_ = false;
  return true;
}

bool OutputFileBuf::close() {
  if (file_ == nullptr) return false;
  const bool drained = Drain();
  const bool closed = CloseFile(file_);
  file_ = nullptr;
  setp(nullptr, nullptr);
  return drained && closed;
}

bool OutputFileBuf::Drain() {
  const size_t held = size_t(pptr() - pbase());
  if (held > 0 && !failed_ &&
      (file_ == nullptr || !WriteToFile(file_, pbase(), held)))
    failed_ = true;
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return !failed_;
}

OutputFileBuf::int_type OutputFileBuf::overflow(int_type c) {
  if (!Drain() || file_ == nullptr) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize OutputFileBuf::xsputn(const char* s, std::streamsize n) {
  if (n < std::streamsize(epptr() - pptr())) {
    std::copy(s, s + n, pptr());
    pbump(int(n));
    return n;
  }
  // Larger than what is left: what is held goes first, then these bytes
  // straight from the caller.
  if (!Drain() || file_ == nullptr || !WriteToFile(file_, s, size_t(n))) {
    failed_ = true;
    return 0;
  }
  return n;
}

int OutputFileBuf::sync() { return Drain() ? 0 : -1; }

AtomicOutputFile::AtomicOutputFile(const fs::path& target) : target_(target) {
  static std::atomic<unsigned> counter{0};
  std::error_code error;
  if (fs::is_directory(target_, error))
    throw HostError("output " + PathText(target_) + " is a directory");
  ClaimOutput(target_);
  if (WrittenInPlace(target_)) {
    inPlace_ = true;
    if (!file_.open(target_))
      throw HostError("cannot write " + PathText(target_));
    return;
  }
  const fs::path dir =
      target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  if (!fs::is_directory(dir, error))
    throw HostError("cannot write " + PathText(target_) + ": directory " +
                    PathText(dir) + " does not exist");
  std::random_device seed;
  const std::string stem = "." + PathText(target_.filename()) + ".part-";
  temp_ = dir / PathFromArg(stem + std::to_string(seed() % 1000000) + "-" +
                            std::to_string(counter++));
  // Known to the interrupt handler before it exists.
  slot_ = Register(temp_);
  if (!file_.open(temp_)) {
    Forget();
    throw HostError("cannot write " + PathText(target_) +
                    ": the directory is not writable");
  }
}

AtomicOutputFile::~AtomicOutputFile() {
  if (committed_) return;
  if (file_.is_open()) file_.close();
  if (inPlace_) return;
  std::error_code error;
  fs::remove(temp_, error);
  Forget();
}

void AtomicOutputFile::Forget() {
  if (slot_ != nullptr) static_cast<TemporarySlot*>(slot_)->state = kFree;
  slot_ = nullptr;
}

void AtomicOutputFile::Commit() {
  out_.flush();
  const bool written = bool(out_);
  const bool closed = file_.close();
  if (!written || !closed)
    throw HostError("cannot write " + PathText(target_) +
                    " (disk full or write error)");
  if (inPlace_) {
    committed_ = true;
    return;
  }
  // The data is on the disk before the name points at it, so that a crash
  // leaves the old file or the whole new one.
  if (!SyncFile(temp_))
    throw HostError("cannot write " + PathText(target_) +
                    ": its data could not be put on the disk");
  // The target may have appeared while the output was made.
  ClaimOutput(target_);
  std::error_code error;
  if (fs::exists(target_, error)) CopyMode(target_, temp_);
  fs::rename(temp_, target_, error);
  if (error)
    throw HostError("cannot write " + PathText(target_) + ": " +
                    error.message());
  committed_ = true;
  Forget();
}

void WriteFileAtomically(const fs::path& path,
                         const std::vector<uint8_t>& bytes) {
  AtomicOutputFile file(path);
  file.stream().write(reinterpret_cast<const char*>(bytes.data()),
                      std::streamsize(bytes.size()));
  file.Commit();
}

}  // namespace qvx::host
