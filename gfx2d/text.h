// Text with the fonts: one line of text is one triangle strip from the engine's text vertex
// list. Proportional text (kerning != 0) uses the glyph metrics of the font, otherwise fixed
// cells of the picture's width / 16.
#pragma once
#include <cstdint>

#include "core/rt_string.h"

class OpenGLVantrel;

// Engine operations; fonts outside 0-31 draw nothing and measure 0.
// The top-left corner of the first glyph at (ceil(x), ceil(y)), at depth z.
void DrawTextStrip(OpenGLVantrel& engine, int font, const char* text, float x, float y, float z,
                   int kerning);
// Pixels the pen moves over the text: the advances of the bytes' own metrics, or cells.
uint32_t MeasureTextWidth(const OpenGLVantrel& engine, int font, const char* text, int kerning);

// Commands with the current font.
void DrawText2D(const RtString& text, double x, double y, int kerning);
int32_t MeasureTextWidth(const RtString& text, int kerning);
int32_t MeasureCharsWidth(const char* text, int kerning);
