#pragma once

// Text of a study that goes into a shell script (the Slurm job array) goes
// there as data: one single-quoted word, made by the one function below.
// A line-oriented script cannot hold a control character as data (sbatch
// reads its directives line by line, whatever the shell quotes): such text
// is refused before it gets here (study/text.h).

#include <string>
#include <string_view>

namespace wb::study {

// The text as one word of a POSIX shell: in single quotes, each single
// quote written as '\''. The shell substitutes nothing inside, so any text
// without a NUL byte comes back as it was.
std::string shell_quoted(std::string_view text);

}  // namespace wb::study
