#pragma once

// Text of a study that goes into a shell script (the Slurm job array, the
// study's record of its commands) goes there as data: single-quoted words,
// made by the functions below.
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

// The word as a shell reads it back, for a record a person reads: as it is
// where nothing in it is special, shell_quoted where it holds no control
// character, else $'...' with each control character as \xHH, so the word
// stays on its line.
std::string quoted_word(std::string_view word);

}  // namespace wb::study
