#ifndef VELKARO_QUITSIGNALS_QUIT_SIGNALS_H
#define VELKARO_QUITSIGNALS_QUIT_SIGNALS_H
// The signals that ask a program to end (SIGTERM: a kill or the system's shut-down, SIGINT: Ctrl+C in its
// terminal, SIGHUP: the end of the desktop session or of the terminal) taken into the program's own loop: the
// handler only writes the signal's number into a pipe, whose read end the loop watches, and the program then ends
// as its own Exit does. Nothing else runs in the handler.

namespace quitsignals {

// Starts catching the three signals (any thread; the handler runs on whichever thread the system picks). Returns
// the pipe's read end (non-blocking, closed on exec), readable once a signal came; -1, with errno, when no pipe
// could be made (the signals then keep their actions). Catching again while caught returns the same descriptor.
int Catch();
// The number of the first signal that came since the last call, 0 for none; empties the pipe. For the one reader
// of Catch's descriptor.
int Take();
// Gives the three signals back the actions they had before Catch. The pipe stays open for the next Catch, so that
// a signal arriving meanwhile is not lost to a closed descriptor.
void Release();
// Whether the signals are caught now.
bool Caught();

}  // namespace quitsignals

#endif
