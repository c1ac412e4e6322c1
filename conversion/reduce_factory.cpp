// The conversion's operation that makes the reduction unit for one field
// from the method setting.

#include "base/conversion_options.h"
#include "conversion/conversion.h"
#include "image/tslimage.h"
#include "reduce/bin_balancer.h"
#include "reduce/direct_sampling.h"
#include "reduce/refined_palettes.h"
#include "reduce/reduceunit_som.h"

namespace tsl {

// The unit receives plain pointers to the current interlace, dither and error units, so those must
// be made first and outlive it; a pointer is null where the settings ask for no such unit.
// reduce_fields_side_by_side() replaces all three after the call, because its second field has
// units of its own.
std::unique_ptr<ReduceUnit> Conversion::new_reduce_unit(int field) {
    const ReductionInputs inputs{settings, log, interlace_unit.get(), dither_unit.get(), error_unit.get(), iteration};
    switch (settings.reduction.method) {
        case Method::scan_subdivision: return std::make_unique<ReduceUnit_1_SCAN_SUBDIVISION>(screen, inputs, field);
        case Method::random_sampling: return std::make_unique<ReduceUnit_2_LCG>(screen, inputs, field);
        // The two bin balancer methods share one class and differ only in the quality passed.
        case Method::bin_balancer:
            return std::make_unique<ReduceUnit_3_BIN_BALANCER>(screen, inputs, field, BalanceQuality::low);
        case Method::scan_subdivision_refined:
            return std::make_unique<ReduceUnit_4_SCAN_SUBDIVISION2>(screen, inputs, field);
        case Method::self_organising_map: return std::make_unique<ReduceUnit_5_SOM>(screen, inputs, field);
        case Method::bin_balancer_high:
            return std::make_unique<ReduceUnit_3_BIN_BALANCER>(screen, inputs, field, BalanceQuality::high);
        case Method::for_the_eye: return std::make_unique<ReduceUnit_7_REFINED>(screen, inputs, field);
        default: return std::make_unique<ReduceUnit_0_SIMPLE>(screen, inputs, field);  // simple, and any other
    }
}

// The old unit is destroyed before the new one is built, so the two never hold their memory
// together.
void Conversion::create_reduce_unit(int field) {
    reduce_unit.reset();
    reduce_unit = new_reduce_unit(field);
}

}  // namespace tsl
