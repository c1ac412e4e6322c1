// The screen image's operation that makes the reduction unit for one field
// from the method setting.

#include <cstdio>

#include "base/settings.h"
#include "image/tslimage.h"
#include "reduce/bin_balancer.h"
#include "reduce/direct_sampling.h"
#include "reduce/refined_palettes.h"
#include "reduce/reduceunit_som.h"

namespace tsl {

// Methods 3 and 6 share one class and differ only in the balance quality. Method 0 takes the
// default branch, as does any number above 7; a negative setting becomes a large unsigned number
// and ends there too.
std::unique_ptr<ReduceUnit> TSLImage::new_reduce_unit(int field) {
    switch (static_cast<uint32_t>(settings.method)) {
        case 1: return std::make_unique<ReduceUnit_1_SCAN_SUBDIVISION>(*this, field);
        case 2: return std::make_unique<ReduceUnit_2_LCG>(*this, field);
        case 3: return std::make_unique<ReduceUnit_3_BIN_BALANCER>(*this, field, BalanceQuality::low);
        case 4: return std::make_unique<ReduceUnit_4_SCAN_SUBDIVISION2>(*this, field);
        case 5: return std::make_unique<ReduceUnit_5_SOM>(*this, field);
        case 6: return std::make_unique<ReduceUnit_3_BIN_BALANCER>(*this, field, BalanceQuality::high);
        case 7: return std::make_unique<ReduceUnit_7_REFINED>(*this, field);
        default: return std::make_unique<ReduceUnit_0_SIMPLE>(*this, field);
    }
}

// The old unit is let go before the new one is made, so the two do not hold their buffers at the
// same time.
void TSLImage::create_reduce_unit(int field) {
    reduce_unit.reset();
    reduce_unit = new_reduce_unit(field);
}

}  // namespace tsl
