// Music and video. One music plays in the background, optionally looping, restarted by the
// runtime's clock from its length; one video at a time plays into the main window and blocks
// the program until it ends or a typed key or a mouse button ends it. Both take their files
// through MediaResolver, so a file that only the pack holds plays from a temporary copy.
// Main thread only.
#pragma once
#include "core/rt_string.h"
#include "platform/window.h"

struct MusicStateData {
  plat::Hwnd window;  // the music's window; 0 when none
  // ReadClockMs time of the next restart of a looping music; 0 when it does not loop or none
  // plays; negated (below 0) while a looping music is paused.
  double loopEnd;
  double pausedAt;  // ReadClockMs time at which a looping music was paused
  double volume;    // the last volume set, 1.0 normal; -1.0 not set
  double loopLength;  // the length loopEnd was counted from
};
extern MusicStateData MusicState;
// The resolved name of the current music file.
RtString& MusicFileName();

// Error state 3 for a file found nowhere; a file that cannot be played plays nothing and is
// not reported. The music that played before is stopped in either case.
void PlayMusic(const RtString& file, bool loop);
void StopMusic();
// From the start again; the play message's result (0 when it played).
int RestartMusic();
void PauseMusic(bool pause);
void SetMusicVolume(double volume);
int IsMusicPlaying();
// Starts a looping music again once its time is up, or once a piece that held less than its
// length said has played what it held; the frame flip and the waits call it on every pass.
void CheckMusicLoop();

// 3 when the file is found nowhere or cannot be played, else 0 (also when the user ended it).
int PlayVideo(const RtString& file, bool loop);
int PlayVideoLooped(const RtString& file);
int PlayVideoOnce(const RtString& file);
