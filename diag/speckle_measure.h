#pragma once
// How much of a picture's flat parts is built from colours far from the
// flat colour: what a viewer sees up close as coloured specks in a sky or a
// wall, even where the dither blends to the right colour from a distance.
//
// A pixel is flat where the source's luminance (0.2126 R + 0.7152 G +
// 0.0722 B, on 0-255) has a standard deviation (over the 25 values) below 3
// in the 5 x 5 square around it. Its reference is that square's mean source
// colour, rounded to 8 bits, in CIELAB (sRGB, D65 white); a flat pixel is a
// speck when its displayed colour lies more than 25 from the reference in
// the a*b* plane. The square reads the rows around the scored ones and
// repeats the picture's edge pixels. Pictures are top-down 8-bit RGB of
// `width` x `height`.

#include <cstdint>
#include <vector>

namespace tsl {

// The share of the flat pixels of rows `first_row` to `last_row` (inclusive)
// that are specks, in percent; 0 when no pixel is flat.
double speckle_percentage(const std::vector<uint8_t>& shown, const std::vector<uint8_t>& source, int width, int height,
                          int first_row, int last_row);

}  // namespace tsl
