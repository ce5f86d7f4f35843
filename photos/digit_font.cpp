// The 5 x 7 glyphs of the digits 0-9, and numbers drawn with them
// (digit_font.h).
#include "photos/digit_font.h"

namespace photos {

namespace {

// Rows of each digit, top to bottom; '#' is an inked pixel.
const char* const GLYPHS[10][GLYPH_HEIGHT] = {
    {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."},
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},
    {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."},
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."},
    {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},
    {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."},
};

}  // namespace

Picture render_digits(const std::string& text, int dot, uint8_t shade)
{
    int count = static_cast<int>(text.size());
    // No spacing follows the last glyph: "07" takes 2 * 5 + 1 = 11 columns, so 22 x 14 pixels at
    // dot 2. Empty text is handled apart because the formula would give it a width of -1.
    int width = count == 0 ? 0 : count * GLYPH_WIDTH + (count - 1) * GLYPH_SPACING;
    Picture picture(width * dot, GLYPH_HEIGHT * dot);
    for (int k = 0; k < count; k++) {
        char c = text[static_cast<size_t>(k)];
        // Keeps the index into GLYPHS within 0-9; a skipped character still takes up its place,
        // since left follows from k.
        if (c < '0' || c > '9')
            continue;
        // Counted in glyph pixels, the second digit starting at 6; dot scales it only in the fill
        // below, to pixel 12 at dot 2.
        int left = k * (GLYPH_WIDTH + GLYPH_SPACING);
        for (int row = 0; row < GLYPH_HEIGHT; row++)
            for (int col = 0; col < GLYPH_WIDTH; col++)
                if (GLYPHS[c - '0'][row][col] == '#')
                    picture.fill((left + col) * dot, row * dot, dot, dot, shade);
    }
    return picture;
}

}  // namespace photos
