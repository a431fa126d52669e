// Textures of bytes uploaded with their whole mipmap chain (the font's atlas, the PNG images).
#pragma once
#include <cstdint>

// Uploads w x h pixels of `channels` bytes each (1: GL_R8 / GL_RED, 4: GL_RGBA) to the bound 2D texture with
// every mipmap level. A square power-of-two image gets its smaller levels made here, each pixel the mean of
// the 2x2 below it taken in pairs (a row's two, then the two rows), rounding half up each time: the very
// levels the GL driver's own glGenerateMipmap gives on the software driver, without the draw the driver
// makes them with, which it first has to compile (tens of milliseconds and MBs at start-up). Any other
// size is left to the driver.
void uploadMipmapped(int w, int h, int channels, const uint8_t* pixels);
