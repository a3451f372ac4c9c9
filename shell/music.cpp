#include "shell/music.h"

// No music player exists yet, so no music is looping.
void CheckMusicLoop() {}
