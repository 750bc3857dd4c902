// The tool reports every failure as one of these; main() prints the message
// and exits with the code.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace qvx::host {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

class HostError : public std::runtime_error {
 public:
  explicit HostError(const std::string& message, int exitCode = kExitFailure)
      : std::runtime_error(message), exitCode_(exitCode) {}
  int exitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

// Thrown for wrong arguments that the parser could not see (an unknown effect
// name, a picture where a stream is expected).
class UsageError : public HostError {
 public:
  explicit UsageError(const std::string& message)
      : HostError(message, kExitUsage) {}
};

// "0x87000010" for a result code, as a host developer looks it up.
std::string ResultText(int32_t result);

}  // namespace qvx::host
