#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wb {

// The most memory this process could ever hold. Under overcommit the
// system promises more than it has and later ends the process without a
// word, so the large records (the sample buffer, the result matrix and the
// statistics' working storage) ask before they grow, and a size beyond any
// of these bounds is refused as an allocation that failed.
struct MemoryLimits {
  static constexpr std::uint64_t kNone = UINT64_MAX;
  std::uint64_t physical_and_swap = kNone;  // the machine's memory plus its swap
  std::uint64_t address_space = kNone;      // RLIMIT_AS
  std::uint64_t data = kNone;               // RLIMIT_DATA
  std::uint64_t control_group = kNone;      // memory.max of the process's cgroup and above
};

// What the process holds now, in bytes, as the bounds count it.
struct MemoryInUse {
  std::uint64_t address_space = 0;  // mapped (what RLIMIT_AS counts)
  std::uint64_t data = 0;           // data and stack (what RLIMIT_DATA counts)
  std::uint64_t resident = 0;       // in memory (what the machine and a cgroup count)
};

// Whether `more` bytes beside `in_use` stay within every bound.
bool within_limits(const MemoryLimits& limits, const MemoryInUse& in_use, std::uint64_t more);

MemoryLimits read_memory_limits();
MemoryInUse read_memory_in_use();

// Sizes in bytes that stop at the largest value rather than wrap.
inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}
inline std::uint64_t saturating_product(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// Raises std::bad_alloc when `bytes` more could never be held beside what
// the process holds now. Requests below a few megabytes are let through
// unasked: they cannot decide anything.
void require_memory(std::uint64_t bytes);

// The cgroup file readers, apart so that a test can give them text.
// A cgroup limit file ("max" or a number of bytes, v1 figures near 2^63
// meaning none); nullopt when the text is neither.
std::optional<std::uint64_t> parse_memory_limit(std::string_view text);
// Where the cgroup2 hierarchy, or the v1 hierarchy that has the memory
// controller, is mounted (from /proc/self/mountinfo): the mount point and
// the cgroup shown at it.
struct CgroupMount {
  std::string_view point;
  std::string_view root;
};
std::optional<CgroupMount> cgroup_mount(std::string_view mountinfo, bool version2);
// The process's path in that hierarchy, from /proc/self/cgroup.
std::optional<std::string_view> cgroup_path(std::string_view proc_cgroup, bool version2);
// The limit files of the cgroup at `path` and of every cgroup above it, up
// to the mount's root, the innermost first; none when the path lies outside
// the part of the hierarchy the mount shows.
std::vector<std::string> cgroup_limit_files(const CgroupMount& mount, std::string_view path,
                                            bool version2);

}  // namespace wb
