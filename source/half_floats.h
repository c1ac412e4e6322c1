#pragma once
// The 16-bit float table the image library's TIFF decoder reads (see the .cpp).

namespace tsl {

// Does nothing; calling it makes sure the table is linked into the program
// ahead of the library that reads it.
void keep_half_float_table();

}  // namespace tsl
