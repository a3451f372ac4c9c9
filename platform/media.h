// The stand-in for the MCI window class: a window that plays one music or video file and
// answers the messages the runtime sends it.
//
// - A window without a parent plays its file as music. A Standard MIDI File plays through
//   SDL_mixer with a General MIDI sound font, its length read by ReadMidiLengthMs; SDL_mixer
//   plays one such music at a time: a window that starts playing takes it over from another
//   one, which then counts as stopped. Every other file (WAV, Ogg, MP3, FLAC, Opus, modules,
//   the sound of MP4, WebM and the other files the ffmpeg libraries read) is decoded by the
//   ffmpeg libraries and heard through a streaming source of the audio device (audio.h); such
//   windows may play together. Their sound is decoded up to 4 s ahead of the device from the
//   moment the window stands at its start, and a play waits (at most 2 s) until half a second
//   of it is there, or all that the piece's length holds; nothing past the length is decoded
//   (a file that holds more than its length says plays its length). Sound above 1 MHz, or of
//   channels that cannot be brought to two sides, is not played: a music of it makes no window,
//   a video of it is silent.
// - A child window (WS_CHILD, a parent of window.h) plays its file as video through the ffmpeg
//   libraries: a worker thread decodes the pictures, scaled to the destination rectangle, and
//   the sound. The window shows its picture only when PaintMciWindow is called, on the thread
//   whose GL context draws the parent. Pictures without timestamps follow the frame rate. A
//   play's clock starts once its first picture is decoded.
//
// Times are milliseconds (the only time format); positions follow a monotonic clock from the moment
// playing starts, held while paused or stopped. At the end of a piece the position is its length,
// and a decoded piece's sound ends there. A decoded music ends when its sound has all been played;
// one that held less than its length said (a file cut short) ends there, and from then on what it
// held is its length; a piece shorter than a millisecond lasts one. A seek to the start keeps what
// a window that stands there has read. Otherwise the file seeks to its start, and is read again
// from its first byte when its format cannot seek or when it was written over since it was last
// read (its size, write time or change time differ). After a music's seek, its sound must begin
// at the packet where a play from the first byte began (a seek in a damaged or joined file may
// land anywhere, also on a part that begins as the first does) and its first half second must be
// what that play gave, or the worker reads the file again from its first byte before any of it
// is heard: every play starts as the first one did. A file read again must hold the streams its
// decoders were made for as it was opened (codec, rate, channels, set-up data, and as many
// streams), whatever its later links or streams change while it plays, or the seek and every
// play after it answer MCIERR_HARDWARE (where the worker read it again, that play is silent and
// the next seek answers so); every later seek reads it again, until it holds those streams
// again and plays from its start. Every play leaves out an encoder's delay at the start, and a
// play that gives less than one before never makes the length shorter, nor one whose decoder
// gives no sound at all (a file that could not be read again); sound too short to give a frame of
// the device is a piece shorter than a millisecond. A file that does not exist, is not a
// regular file, or that the libraries cannot open or decode makes no window; the ffmpeg
// libraries recognise a file by its bytes alone, reading a bounded part of it to do so, and a
// file is taken only when something of it (of a music, its sound) decodes. Error dialogs are
// never shown.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/window.h"

namespace plat {

inline constexpr uint32_t WS_CHILD = 0x40000000u;

// Window styles of the class; the layer needs none of them (it never shows a play bar, menu or
// error dialog, and never sizes a window by itself).
inline constexpr uint32_t MCIWNDF_NOAUTOSIZEWINDOW = 0x0001;
inline constexpr uint32_t MCIWNDF_NOPLAYBAR = 0x0002;
inline constexpr uint32_t MCIWNDF_NOAUTOSIZEMOVIE = 0x0004;
inline constexpr uint32_t MCIWNDF_NOMENU = 0x0008;
inline constexpr uint32_t MCIWNDF_NOERRORDLG = 0x4000;

// Messages and their answers. The play, seek, stop, pause, resume and volume messages answer 0
// on success and an MCIERR_ value otherwise; the queries answer their value.
inline constexpr unsigned MCI_PLAY = 0x0806;      // from the position to the end
inline constexpr unsigned MCI_SEEK = 0x0807;      // lParam: MCIWND_START (no other); stops
inline constexpr unsigned MCI_STOP = 0x0808;      // the position stays
inline constexpr unsigned MCI_PAUSE = 0x0809;
inline constexpr unsigned MCI_RESUME = 0x0855;    // only a paused window goes on
inline constexpr unsigned MCIWNDM_GETPOSITIONA = 0x0400 + 102;
inline constexpr unsigned MCIWNDM_GETSTART = 0x0400 + 103;  // always 0
inline constexpr unsigned MCIWNDM_GETLENGTH = 0x0400 + 104;
inline constexpr unsigned MCIWNDM_GETEND = 0x0400 + 105;    // start + length
inline constexpr unsigned MCIWNDM_SETVOLUME = 0x0400 + 110;  // lParam: 1000 is normal
inline constexpr unsigned MCIWNDM_SETTIMEFORMATA = 0x0400 + 119;  // lParam: const char* "ms"
inline constexpr unsigned MCIWNDM_GET_SOURCE = 0x0400 + 140;  // lParam: Rect* of the picture
inline constexpr unsigned MCIWNDM_PUT_DEST = 0x0400 + 143;  // lParam: const Rect* in the window
// WM_CLOSE (messages.h) stops the window and destroys it.
inline constexpr intptr_t MCIWND_START = -1;

inline constexpr intptr_t MCIERR_HARDWARE = 0x0106;
inline constexpr intptr_t MCIERR_OUTOFRANGE = 0x0112;
inline constexpr intptr_t MCIERR_BAD_TIME_FORMAT = 0x0125;

// A window playing the file (a name on disk, in Windows-1252), or 0. A child needs a parent window.
Hwnd MCIWndCreate(Hwnd parent, Hinstance instance, uint32_t style, const char* file);
// 0 for a stale window and for a message the class does not know.
intptr_t SendMciMessage(Hwnd window, unsigned message, uintptr_t wParam, intptr_t lParam);
// SetWindowPos for the class's windows: the rectangle is in the parent's client area
// (SWP_NOMOVE and SWP_NOSIZE keep its parts; the stacking never changes).
bool SetMciWindowPos(Hwnd window, Hwnd insertAfter, int x, int y, int width, int height,
                     unsigned flags);
inline constexpr unsigned SWP_NOACTIVATE = 0x0010;

// A video window whose next picture is due draws it into the parent's back buffer at the
// destination rectangle (clipped to the window and the parent's client area) and presents it;
// without a new picture it waits at most 1 ms for one. The GL state it changes is restored.
// True when a picture was presented.
bool PaintMciWindow(Hwnd window);

// Every window stopped and destroyed (the process exit does this too).
void CloseAllMciWindows();

// The playing time of a Standard MIDI File as the synthesizer plays it: every track at once
// (format 2 too) under the tempo changes of all of them, up to the end of the longest track.
// False for bytes that are not one, that end inside a chunk or an event, that use running
// status after a system exclusive or meta event, or whose division is in SMPTE frames (which
// the synthesizer does not play). At most INT32_MAX.
bool ReadMidiLengthMs(const uint8_t* data, size_t size, int64_t* ms);

// Test seam: called after a video window has drawn a picture into the back buffer, before it
// is presented (null: none).
using VideoFrameHook = void (*)(Hwnd window);
void SetVideoFrameHook(VideoFrameHook hook);

// Test seam: the clock, in milliseconds, that a video window's position runs on while it plays
// (null: the monotonic clock). A play that starts while it is set reads it until it stops or
// pauses; it is read on the thread that sends the window its messages.
using VideoClockSource = int64_t (*)();
void SetVideoClockSource(VideoClockSource source);

// Test seam: device frames of sound that the decoders of every window have made so far, kept
// or not.
int64_t DecodedSoundFrames();
// Test seam: how often the windows have read their files again from the first byte.
int64_t FilesReadAgain();
// Test seam: how many resamplers the windows have made for their sound.
int64_t SoundResamplersMade();

}  // namespace plat
