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

void TSLImage::create_reduce_unit(int field) {
    reduce_unit.reset();
    switch (static_cast<uint32_t>(settings().method)) {
        case 1: reduce_unit = std::make_unique<ReduceUnit_1_SCAN_SUBDIVISION>(*this, field); break;
        case 2: reduce_unit = std::make_unique<ReduceUnit_2_LCG>(*this, field); break;
        case 3: reduce_unit = std::make_unique<ReduceUnit_3_BIN_BALANCER>(*this, field, BalanceQuality::low); break;
        case 4: reduce_unit = std::make_unique<ReduceUnit_4_SCAN_SUBDIVISION2>(*this, field); break;
        case 5: reduce_unit = std::make_unique<ReduceUnit_5_SOM>(*this, field); break;
        case 6: reduce_unit = std::make_unique<ReduceUnit_3_BIN_BALANCER>(*this, field, BalanceQuality::high); break;
        case 7: reduce_unit = std::make_unique<ReduceUnit_7_REFINED>(*this, field); break;
        default: reduce_unit = std::make_unique<ReduceUnit_0_SIMPLE>(*this, field); break;
    }
}

}  // namespace tsl
