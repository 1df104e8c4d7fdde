// The operator pause of the monthly loading step.
#pragma once

// Writes a banner line and the prompt "PAUSE prompt> ", then waits for the operator.
//  - Standard input a terminal or a socket: reads one answer line (at most 79 characters,
//    ended by a line end or a NUL). Blanks, an empty answer or a prefix of "CONTINUE" (any
//    letter case) resume; any other answer, and the end of the input, end the run at once
//    with exit status 0.
//  - Otherwise (a file, a pipe, the null device): writes the hint
//    "To continue from background, execute 'kill -15 <pid>'" and waits for the termination
//    signal, which resumes the run. The signal's previous handling is restored afterwards,
//    so a later termination signal still ends the process.
// Returns only when the run is to go on.
void operator_pause();
