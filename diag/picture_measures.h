#pragma once
// How close a displayed picture is to its source, the way a viewer sees it:
// PSNR, PSNR after a 3 x 3 box blur (the picture seen from a distance), and
// SSIM (local structure). Both pictures are top-down 8-bit RGB of one size.

#include <cstdint>
#include <vector>

namespace tsl {

struct PictureMeasures {
    double psnr;
    double blurred_psnr;
    double ssim;
};

// Scores rows `first_row` to `last_row` (inclusive), every column and the
// three channels. SSIM uses a 7 x 7 uniform window with sample variances
// (divided by 48), K1 = 0.01, K2 = 0.03 and L = 255, at every window position
// wholly inside the scored area, averaged over positions and channels. The
// blur replicates the edge pixels of the scored area.
PictureMeasures measure_picture(const std::vector<uint8_t>& shown, const std::vector<uint8_t>& source, int width,
                                int height, int first_row, int last_row);

}  // namespace tsl
