// Music that loops by the clock.
#pragma once

// Starts a looping music again once its time is up; the frame flip and the waits call it on
// every pass.
void CheckMusicLoop();
