#pragma once

// The user's registry of the streams studies hold, so that a new study
// plans after them: $XDG_STATE_HOME/wbstudy (~/.local/state/wbstudy when
// XDG_STATE_HOME is unset or not an absolute path), one file per study in
// studies/, a lock file beside them. The folders must be the user's own and
// not writable by others; no link in them is followed. An update holds the
// lock and replaces a file by renaming a finished one into place.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "study/streams.h"

namespace wb::study {

struct RegisteredStudy {
  std::string id;
  std::string dir;  // as registered: absolute
  bool same_seed = false;
  std::vector<PlannedStream> streams;
};

// Where the registry is, from the environment. Throws StudyError when
// neither XDG_STATE_HOME nor HOME gives a place.
std::filesystem::path registry_place();

// The registry, open and locked (shared for reading, exclusive for
// changing) while the object lives; made when missing. Throws StudyError
// for a folder or file that is not the user's, is writable by others or is
// a link.
class Registry {
 public:
  enum class Access { read, change };
  Registry(const std::filesystem::path& place, Access access);
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  std::vector<RegisteredStudy> studies() const;
  void add(const RegisteredStudy& study);
  // False when there is no entry of that id.
  bool remove(const std::string& id);

 private:
  std::filesystem::path place_;
  int studies_fd_ = -1;
  int lock_fd_ = -1;
};

// A fresh id for a study's entry.
std::string new_registry_id();

// The streams of registered studies, for planning after them.
std::vector<HeldStream> held_streams(const std::vector<RegisteredStudy>& studies);

}  // namespace wb::study
