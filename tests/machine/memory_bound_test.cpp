// The memory bound: which requests it refuses, and how it reads the cgroup
// files (given as text here; the fault script runs the real limits).

#include "machine/memory_bound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wb {
namespace {

// The tests work on tables of hand-written numbers and text, so the machine's own limits play no
// part in them. They follow the bound from its parts to its decision: cgroup_mount and cgroup_path
// pick a mount and a path out of the kernel's listings, cgroup_limit_files joins the two into file
// names, parse_memory_limit reads the text of one such file, and within_limits weighs a request
// against the resulting numbers. The later stages are tested with values written by hand, not with
// results of the earlier ones.
constexpr std::uint64_t kNone = MemoryLimits::kNone;
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

TEST(MemoryBound, EachBoundAgainstWhatItCounts) {
  struct Case {
    const char* name;
    // The order is machine, address space, data, cgroup. A member left out sets no bound, so {}
    // lets even a request of kNone bytes through.
    MemoryLimits limits;
    MemoryInUse in_use;  // address space, data, resident
    std::uint64_t more;
    bool fits;
  };
  // Use plus request may equal the bound: with 2 of 16 GiB resident, 14 GiB fits and one byte more
  // does not. The last case would pass wrongly if adding the resident byte to a huge request
  // wrapped round.
  const Case cases[] = {
      {"no bounds", {}, {kGiB, kGiB, kGiB}, kNone, true},
      {"machine: resident plus the request", {16 * kGiB}, {0, 0, 2 * kGiB}, 14 * kGiB, true},
      {"machine: one byte beyond", {16 * kGiB}, {0, 0, 2 * kGiB}, 14 * kGiB + 1, false},
      {"machine: mapped but not resident does not count",
       {16 * kGiB},
       {40 * kGiB, 0, 0},
       16 * kGiB,
       true},
      {"address space counts what is mapped", {kNone, kGiB}, {kGiB / 2, 0, 0}, kGiB, false},
      {"data counts data", {kNone, kNone, kGiB}, {0, kGiB / 2, 0}, kGiB / 2, true},
      {"data beyond", {kNone, kNone, kGiB}, {0, kGiB / 2, 0}, kGiB / 2 + 1, false},
      {"cgroup counts what is resident",
       {kNone, kNone, kNone, kGiB},
       {0, 0, kGiB / 4},
       kGiB,
       false},
      {"a request beyond every number", {16 * kGiB}, {0, 0, 1}, kNone, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(within_limits(c.limits, c.in_use, c.more), c.fits) << c.name;
}

// Text that is no plain number gives nullopt, which keeps an unreadable file apart from one that
// says there is no limit.
TEST(MemoryBound, CgroupLimitFiles) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> bytes;
  };
  const Case cases[] = {
      {"max\n", kNone},
      {"209715200\n", 209715200},
      {"9223372036854771712\n", kNone},  // v1 without a limit
      {"", std::nullopt},
      {"12k\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_memory_limit(c.text), c.bytes) << c.text;
}

TEST(MemoryBound, FindsTheProcessesCgroups) {
  // The optional field "shared:9" stands in one line and not in the others, so the filesystem type
  // has to be found from the lone "-", not by counting fields from the start.
  const std::string mountinfo =
      "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
      "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
      "36 32 0:33 /docker/ab /sys/fs/cgroup/memory rw,relatime shared:9 - cgroup cgroup "
      "rw,memory\n"
      "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
  const auto v2 = cgroup_mount(mountinfo, true);
  ASSERT_TRUE(v2);
  EXPECT_EQ(v2->point, "/sys/fs/cgroup/unified");
  EXPECT_EQ(v2->root, "/");
  // For version 1 the controller decides: the cpu mount comes first and is passed over.
  const auto v1 = cgroup_mount(mountinfo, false);
  ASSERT_TRUE(v1);
  EXPECT_EQ(v1->point, "/sys/fs/cgroup/memory");
  EXPECT_EQ(v1->root, "/docker/ab");
  EXPECT_FALSE(cgroup_mount("33 32 0:30 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n", false));

  // Version 2 is the entry with number 0 and no controllers; version 1 is found by "memory" within
  // a comma-separated list.
  const std::string proc_cgroup = "9:name=systemd:/\n4:cpu,memory:/docker/ab/x\n0::/user.slice/s\n";
  EXPECT_EQ(cgroup_path(proc_cgroup, true), "/user.slice/s");
  EXPECT_EQ(cgroup_path(proc_cgroup, false), "/docker/ab/x");
  EXPECT_FALSE(cgroup_path("9:name=systemd:/\n", true));
}

TEST(MemoryBound, CgroupLimitFilesFromTheProcessUpToTheMountsRoot) {
  using Files = std::vector<std::string>;
  struct Case {
    CgroupMount mount;
    const char* path;
    bool version2;
    // Nearest group first. With root /docker/ab mounted at /m, the path /docker/ab/x leaves x,
    // giving /m/x and then /m.
    Files files;
  };
  const Case cases[] = {
      {{"/sys/fs/cgroup", "/"},
       "/user.slice/s",
       true,
       {"/sys/fs/cgroup/user.slice/s/memory.max", "/sys/fs/cgroup/user.slice/memory.max",
        "/sys/fs/cgroup/memory.max"}},
      {{"/sys/fs/cgroup", "/"}, "/", true, {"/sys/fs/cgroup/memory.max"}},
      {{"/m", "/docker/ab"},
       "/docker/ab/x",
       false,
       {"/m/x/memory.limit_in_bytes", "/m/memory.limit_in_bytes"}},
      {{"/m", "/docker/ab"}, "/docker/ab", false, {"/m/memory.limit_in_bytes"}},
      // A path beside the mount's root, not below it, has no files here
      // (the walk up from "c/x" once never ended).
      {{"/m", "/docker/ab"}, "/docker/abc/x", false, {}},
      {{"/m", "/docker/ab"}, "/other", false, {}},
      {{"/m", "/"}, "x/y", true, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cgroup_limit_files(c.mount, c.path, c.version2), c.files) << c.path;
}

}  // namespace
}  // namespace wb
