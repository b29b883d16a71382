/*
 * Decides whether a name may be opened, by comparing what stat finds with the device and inode of
 * the files already open. Checks on the channel number and the name's text come first, since they
 * need no system call. The same comparison serves the printer, which asks whether its own paper is
 * open on a channel.
 */
#include "channels/same_file.h"

#include <sys/stat.h>

#include <cerrno>

namespace wb {

namespace {

bool is(const NameCheck& check, const FileChannel& channel) {
  // After a failed stat the device and inode are still 0, so error is tested before them; a name
  // that is not a regular file never matches.
  return check.error == 0 && check.regular && channel.same_file(check.device, check.inode);
}

// Whether the regular file a name denotes is open on a channel other than
// `except` (0: any channel).
bool held_by_a_channel(const Channels& channels, const NameCheck& check, int except) {
  for (int number = 1; number <= Channels::kCount; ++number)
    if (number != except && is(check, channels.at(number))) return true;
  return false;
}

}  // namespace

NameCheck check_name(const std::string& name) {
  NameCheck check;
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) {
    check.error = errno;
    return check;
  }
  check.directory = S_ISDIR(info.st_mode);
  check.regular = S_ISREG(info.st_mode);
  check.device = info.st_dev;
  check.inode = info.st_ino;
  return check;
}

std::string_view refuse_to_open(const Channels& channels, const Printer& printer, int number,
                                const std::string& name, bool cut) {
  if (!Channels::valid(number)) return "Bad file name or number";
  if (channels.at(number).is_open()) return "File already open";
  if (name.empty()) return "Bad file name or number";
  // stat reads up to the first NUL, so a name of "a", NUL, "b" would be checked as "a".
  if (cut || name.find('\0') != std::string::npos) return "Bad file name";
  const NameCheck check = check_name(name);
  // Other errors, such as ENOENT for a file that does not exist yet, pass on to the open, which
  // reports its own failure.
  if (check.error == ENAMETOOLONG || check.error == EINVAL || check.error == EILSEQ)
    return "Bad file name";
  if (check.error == 0 && check.directory) return "Path/File access error";
  if (held_by_a_channel(channels, check, number)) return "File already open";
  // Emptying or writing the paper through a channel would lose what was
  // printed.
  if (is(check, printer.paper())) return "File already open";
  return {};
}

bool paper_on_a_channel(const Channels& channels) {
  // While the paper does not exist, stat fails and the answer is false.
  return held_by_a_channel(channels, check_name(Printer::kFile), 0);
}

}  // namespace wb
