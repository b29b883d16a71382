// The memory bound: the machine's memory plus swap, the process's limits
// and its control group's limit, against what the process holds now.

#include "machine/memory_bound.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <new>
#include <string>
#include <vector>

#include "machine/text_file.h"

namespace wb {

namespace {

// Requests below this size are not checked: reading the bounds costs more
// than they could ever matter.
constexpr std::uint64_t kSmallestChecked = std::uint64_t{1} << 20;

// A cgroup v1 limit at or above this (the kernel shows "none" as 2^63
// rounded down to a page) is no limit.
constexpr std::uint64_t kCgroupV1None = std::uint64_t{1} << 62;

// Only the soft limit (rlim_cur) is read, since that is the one the kernel enforces. A failed call
// counts as no limit, so it never causes a refusal by itself.
std::uint64_t rlimit_bytes(int resource) {
  struct rlimit limit {};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return MemoryLimits::kNone;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

std::uint64_t machine_bytes() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return MemoryLimits::kNone;
  // The totals count units of mem_unit bytes; a unit of 0 is taken as 1, as otherwise the product
  // would be 0 and every checked request would be refused.
  const std::uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
  return saturating_product(
      saturating_add(static_cast<std::uint64_t>(info.totalram), info.totalswap), unit);
}

// The fields of one line, split at blanks.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    // find gives npos for the last field, and min turns that into the end of the line.
    const std::size_t end = std::min(line.find(' ', start), line.size());
    fields.push_back(line.substr(start, end - start));
    at = end;
  }
  return fields;
}

// Hands visit each line without its newline, and stops early once visit returns true.
template <typename Visit>
void for_each_line(std::string_view text, Visit visit) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    if (visit(text.substr(0, end))) return;
    // A last line without a newline has end equal to the size, so end + 1 must be capped before it
    // is removed.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
}

// Compares whole items of a comma-separated list: "rw,memory" matches at its second item, while
// "memory_x" does not match.
bool lists_memory_controller(std::string_view options) {
  for (;;) {
    const std::size_t comma = options.find(',');
    if (options.substr(0, comma) == "memory") return true;
    if (comma == std::string_view::npos) return false;
    options.remove_prefix(comma + 1);
  }
}

// The smallest limit of the process's cgroup and the cgroups above it, in
// one hierarchy.
std::uint64_t control_group_bytes(const std::string& mountinfo, const std::string& proc_cgroup,
                                  bool version2) {
  const auto mount = cgroup_mount(mountinfo, version2);
  const auto path = cgroup_path(proc_cgroup, version2);
  if (!mount || !path) return MemoryLimits::kNone;
  // A group is bound by its ancestors too: with 8 GiB on the inner group and 2 GiB on its parent,
  // the result is 2 GiB. A file that gives no text or no valid number is passed over.
  std::uint64_t smallest = MemoryLimits::kNone;
  for (const std::string& name : cgroup_limit_files(*mount, *path, version2))
    if (const auto text = read_text_file(name))
      if (const auto bytes = parse_memory_limit(*text)) smallest = std::min(smallest, *bytes);
  return smallest;
}

}  // namespace

std::optional<std::uint64_t> parse_memory_limit(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  if (text == "max") return MemoryLimits::kNone;
  std::uint64_t bytes = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  // The number must fill the whole text: "12x" stops early and is rejected, as are an empty text
  // and a number too large for 64 bits.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  // For example 9223372036854771712, which is 2^63 less a 4096-byte page, lies above 2^62 and so
  // becomes kNone.
  return bytes >= kCgroupV1None ? MemoryLimits::kNone : bytes;
}

std::optional<CgroupMount> cgroup_mount(std::string_view mountinfo, bool version2) {
  std::optional<CgroupMount> found;
  for_each_line(mountinfo, [&](std::string_view line) {
    // id parent device root point options [tags] - type source super-options
    enum : std::size_t { kRoot = 3, kPoint = 4, kBeforeTags = 5 };
    enum : std::ptrdiff_t { kType = 1, kSuperOptions = 3, kAfterTags = 4 };
    const std::vector<std::string_view> f = fields_of(line);
    // The number of tags varies, so the fields after them are found from the lone dash. Without a
    // dash the distance to the end is 0 and the line is skipped; a distance of 4 guarantees that
    // the super-options exist.
    const auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
    if (f.size() < kBeforeTags || f.end() - dash < kAfterTags) return false;
    const std::string_view type = dash[kType];
    if (version2 ? type == "cgroup2"
                 : type == "cgroup" && lists_memory_controller(dash[kSuperOptions])) {
      // The views point into mountinfo, so that text must outlive the returned mount. The first
      // matching line wins.
      found = CgroupMount{f[kPoint], f[kRoot]};
      return true;
    }
    return false;
  });
  return found;
}

std::optional<std::string_view> cgroup_path(std::string_view proc_cgroup, bool version2) {
  std::optional<std::string_view> found;
  for_each_line(proc_cgroup, [&](std::string_view line) {
    // hierarchy-id:controllers:path; the cgroup2 line is "0::path".
    const std::size_t first = line.find(':');
    // A missing first colon is passed on as npos, so one test below rejects lines with fewer than
    // two colons. Later colons stay part of the path.
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) return false;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const bool match = version2 ? line.substr(0, first) == "0" && controllers.empty()
                                : lists_memory_controller(controllers);
    if (match) found = line.substr(second + 1);
    return match;
  });
  return found;
}

// With root "/docker/ab", path "/docker/ab/x" and point "/sys/fs/cgroup", version 2 gives
// "/sys/fs/cgroup/x/memory.max", then "/sys/fs/cgroup/memory.max".
std::vector<std::string> cgroup_limit_files(const CgroupMount& mount, std::string_view path,
                                            bool version2) {
  std::vector<std::string> files;
  std::string_view relative = path;
  if (mount.root != "/") {
    // Below the mount's root only: "/docker/ab" holds "/docker/ab/x", not
    // "/docker/abc".
    if (!relative.starts_with(mount.root)) return files;
    relative.remove_prefix(mount.root.size());
  }
  // "/docker/abc" under root "/docker/ab" leaves "c" here, which shows that it is a sibling and
  // not a child.
  if (!relative.empty() && relative.front() != '/') return files;
  const char* file = version2 ? "/memory.max" : "/memory.limit_in_bytes";
  for (;;) {
    while (!relative.empty() && relative.back() == '/') relative.remove_suffix(1);
    files.push_back(std::string(mount.point) + std::string(relative) + file);
    // Tested after the push, so the mount's own limit file is included even when the path is just
    // "/".
    if (relative.empty()) break;
    const std::size_t slash = relative.rfind('/');
    relative = slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
  }
  return files;
}

bool within_limits(const MemoryLimits& limits, const MemoryInUse& in_use, std::uint64_t more) {
  const auto fits = [more](std::uint64_t held, std::uint64_t bound) {
    // Reaching the bound exactly still fits. A sum that would overflow saturates and so exceeds
    // any real bound instead of wrapping to a small value that passes.
    return bound == MemoryLimits::kNone || saturating_add(held, more) <= bound;
  };
  return fits(in_use.resident, limits.physical_and_swap) &&
         fits(in_use.address_space, limits.address_space) && fits(in_use.data, limits.data) &&
         fits(in_use.resident, limits.control_group);
}

MemoryLimits read_memory_limits() {
  MemoryLimits limits;
  limits.physical_and_swap = machine_bytes();
  limits.address_space = rlimit_bytes(RLIMIT_AS);
  limits.data = rlimit_bytes(RLIMIT_DATA);
  const auto mountinfo = read_text_file("/proc/self/mountinfo");
  const auto proc_cgroup = read_text_file("/proc/self/cgroup");
  // Both hierarchies are tried because a system can mount both at once. One that is not found
  // yields kNone, which min discards in favour of the other.
  if (mountinfo && proc_cgroup)
    limits.control_group = std::min(control_group_bytes(*mountinfo, *proc_cgroup, true),
                                    control_group_bytes(*mountinfo, *proc_cgroup, false));
  return limits;
}

MemoryInUse read_memory_in_use() {
  MemoryInUse in_use;
  const auto statm = read_text_file("/proc/self/statm");
  // Without statm the zeros stand, so a request is then measured against the bounds alone.
  if (!statm) return in_use;
  // size resident shared text library data dirty, in pages
  enum : std::size_t { kSize = 0, kResident = 1, kData = 5 };
  constexpr std::uint64_t kUsualPage = 4096;
  const std::vector<std::string_view> f = fields_of(*statm);
  const long page = sysconf(_SC_PAGESIZE);
  // A missing or unreadable field counts as 0 pages. With 4096-byte pages, 3 pages become 12288
  // bytes; the same size is assumed if sysconf fails.
  const auto bytes = [&](std::size_t index) -> std::uint64_t {
    std::uint64_t pages = 0;
    if (index >= f.size()) return 0;
    std::from_chars(f[index].data(), f[index].data() + f[index].size(), pages);
    return saturating_product(pages, page > 0 ? static_cast<std::uint64_t>(page) : kUsualPage);
  };
  in_use.address_space = bytes(kSize);
  in_use.resident = bytes(kResident);
  in_use.data = bytes(kData);
  return in_use;
}

void require_memory(std::uint64_t bytes) {
  if (bytes < kSmallestChecked) return;
  // Limits and usage are read afresh on each checked call, so changes to either are seen. This
  // only compares and reserves nothing; the caller still has to allocate.
  if (!within_limits(read_memory_limits(), read_memory_in_use(), bytes)) throw std::bad_alloc();
}

}  // namespace wb
