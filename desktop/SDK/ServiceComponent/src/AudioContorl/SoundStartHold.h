#pragma once
// While a terminal is connected the default output is held close to what it plays (ss_hold_open): a share that
// begins then records, from its first picture on, what the computer plays. A recording of the output's monitor
// gets only what the output renders after it began, and behind a player with the sound server's default buffers an
// output renders two seconds ahead: a recording begun with the share would miss them.
namespace plumet {

// Starts (true) or ends (false) the hold; asking what holds already does nothing. Without a sound server nothing
// is held (and the next start tries again). Any thread; it waits on the sound server (milliseconds, at most the
// connect's 5 s when the server hangs).
void HoldSoundStart(bool hold);
// Whether the hold is taken now.
bool SoundStartHeld();

}  // namespace plumet
