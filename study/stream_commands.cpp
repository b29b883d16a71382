/*
 * Compares the streams of studies for shared uniforms, and gives a study's streams back to the
 * registry. Both commands load studies from their folders and let StudyError reach the caller; a
 * shared uniform is not an error but a result, told by exit status 1.
 */
#include "study/stream_commands.h"

#include <ostream>

#include "study/registry.h"
#include "study/stream_audit.h"
#include "study/study_error.h"
#include "study/study_folder.h"

namespace wb::study {

int streams_command(const std::vector<std::string>& dirs, bool registered, std::ostream& out,
                    std::ostream& err) {
  if (dirs.empty() && !registered) {
    throw StudyError("streams needs study folders or --registered");
  }
  std::vector<Study> studies;
  for (const std::string& dir : dirs) studies.push_back(load_study(dir));
  std::vector<RegisteredStudy> held;
  if (registered) held = Registry(registry_place(), Registry::Access::read).studies();
  const StreamsAudit audit = audit_streams(studies, held);
  if (audit.shared) {
    err << "wbstudy: " << audit.report << "\n";
    return 1;
  }
  out << audit.report << "\n";
  return 0;
}

void release_streams(const std::filesystem::path& place, const std::string& dir,
                     std::ostream& err) {
  Registry registry(place, Registry::Access::change);
  std::string id;
  if (std::filesystem::exists(std::filesystem::path(dir) / kStudyFile)) {
    id = load_study(dir).registry_id;
  }
  const std::string path = std::filesystem::absolute(dir).lexically_normal().string();
  // Only a study without an id in its study.txt is sought by folder. The comparison is of plain
  // text, hence the absolute, normalized path: from /data/x, ../s1 is sought as /data/s1.
  if (id.empty()) {
    for (const RegisteredStudy& study : registry.studies()) {
      if (study.dir == path) id = study.id;
    }
  }
  if (id.empty() || !registry.remove(id)) {
    throw StudyError(dir + " holds no streams in the registry (released already, or made with "
                           "--no-registry)");
  }
  err << "released the streams of " << path << "\n";
}

}  // namespace wb::study
