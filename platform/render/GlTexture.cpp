/*
 * Uploads level 0 as given, then for square power-of-two images halves the bytes on the CPU until
 * one pixel remains, each level made from the one before.
 */
#include "platform/render/GlTexture.h"

#include <GLES3/gl3.h>

#include <cstddef>
#include <vector>

void uploadMipmapped(int w, int h, int channels, const uint8_t* pixels) {
    const GLint internalFormat = channels == 1 ? GL_R8 : GL_RGBA;
    const GLenum format = channels == 1 ? GL_RED : GL_RGBA;
    // Rows are packed without padding; the default alignment of 4 would misread one-channel rows
    // whose width is no multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
    if (w != h || w <= 0 || (w & (w - 1)) != 0) {
        glGenerateMipmap(GL_TEXTURE_2D);
        return;
    }
    const std::size_t n = std::size_t(channels);
    std::vector<uint8_t> level(pixels, pixels + std::size_t(w) * std::size_t(h) * n), next;
    for (int size = w, lod = 1; size > 1; size /= 2, ++lod) {
        const std::size_t half = std::size_t(size) / 2, row = std::size_t(size) * n;
        next.resize(half * half * n);
        for (std::size_t y = 0; y < half; ++y)
            for (std::size_t x = 0; x < half; ++x)
                for (std::size_t c = 0; c < n; ++c) {
                    const uint8_t* p = &level[2 * y * row + 2 * x * n + c];
                    // Pixels 10, 11 over 20, 20 give 11 and 20, then 16, where rounding the plain
                    // mean once would give 15.
                    const int top = (p[0] + p[n] + 1) >> 1, bottom = (p[row] + p[row + n] + 1) >> 1;
                    next[(y * half + x) * n + c] = uint8_t((top + bottom + 1) >> 1);
                }
        glTexImage2D(GL_TEXTURE_2D, lod, internalFormat, GLsizei(half), GLsizei(half), 0, format, GL_UNSIGNED_BYTE,
                     next.data());
        level.swap(next);
    }
}
