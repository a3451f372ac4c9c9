// Untextured points, lines and rectangles, reading single pixels, the clear colour, and the
// commands of screen geometry: orientation, viewport, screen and desktop size, frame rate.
// Colours are 0x00BBGGRR; a primitive takes its alpha from the draw alpha, except that the
// drawing colour key is drawn with alpha 0.
#pragma once
#include <cstdint>

class OpenGLVantrel;

// Engine operations, in logical coordinates.
void DrawPoint(OpenGLVantrel& engine, int x, int y, int32_t colour);
// Both end points included.
void DrawLine(OpenGLVantrel& engine, int x1, int y1, int x2, int y2, int32_t colour);
// A negative width or height extends the rectangle to the left or upwards. The colour key
// is written with alpha 0 whatever the alpha test; the alpha test is restored afterwards.
void FillRect(OpenGLVantrel& engine, int x, int y, int w, int h, int32_t colour);
// The pixel at the logical point from the back buffer (or the current render target); the top
// byte is 0, and a point outside gives 0.
int32_t ReadPixel(OpenGLVantrel& engine, int x, int y);
// What the drawing colour key reads back as once drawn (probed at (4, 4), which is restored);
// 0 for the key 0.
int32_t ReadBackColourKey(OpenGLVantrel& engine);
// -1: no clearing at frame flips; any other colour: clearing on, with that colour, and the
// colour buffer cleared at once.
void SetClearColour(OpenGLVantrel& engine, int32_t colour);
// The corner through LogicalToWindow, the extent through LogicalToWindowDelta (which may give
// a negative width or height).
void LogicalToWindowRect(const OpenGLVantrel& engine, int x, int y, int w, int h, int* wx,
                         int* wy, int* ww, int* wh);
// A copy of the viewport x, y, w, h, overwritten at every call.
const int32_t* GetViewportRect(const OpenGLVantrel& engine);

// Commands.
void DrawLine2D(int x1, int y1, int x2, int y2, int colour);
void DrawPoint2D(int x, int y, int colour);
void FillRect2D(int x, int y, int w, int h, int colour);
int32_t ReadScreenPixel(int x, int y);
// Frees background slot 0, then the clear colour as above.
void SetClearColour(int colour);
// The logical screen, or the image of the current render target's sprite.
void QueryScreenSize(int32_t& w, int32_t& h);
void QueryScreenSizeReal(double& w, double& h);
int32_t QueryOrientation();
void QueryDesktopSize(int32_t& w, int32_t& h);
void QueryDesktopSizeReal(double& w, double& h);
void NoOpScreenCommand();
// Finishes a pending shadow pass, then the viewport (w or h <= 0: the whole screen or target).
void SetViewportRect(int x, int y, int w, int h);
// n clamped to 0-3; the viewport becomes the whole screen in the new orientation.
void SetOrientation(int n);
void QueryViewportRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h);
void QueryViewportRectReal(double& x, double& y, double& w, double& h);
// The rate truncated toward zero; 0 or less runs unlimited.
void SetFramesPerSecond(double fps);
int32_t QueryFullscreen();
// Milliseconds between the last two frame flips; 1.0 when that is not positive.
double QueryFrameDelta();
