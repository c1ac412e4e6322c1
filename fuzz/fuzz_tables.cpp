// The PCT and DPT readers on arbitrary text: any row, cell or profile value
// is either read or refused with a message, never a crash.

#include <sstream>
#include <string>

#include "base/log.h"
#include "tables/line_tables.h"
#include "base/settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tsl::fuzz::quiet_scratch_process();
    tsl::fuzz::InputBytes input(data, size);
    tsl::ConversionSettings s;
    tsl::CollectingLog log;
    const bool dpt = input.byte() & 1;
    s.layout.xsize = input.in_range(2, 700);
    s.layout.ysize = input.in_range(2, 300);
    s.verbose = input.byte() & 1;
    std::istringstream text(std::string(reinterpret_cast<const char*>(input.rest()), input.remaining()));
    if (dpt) {
        s.layout.pct_table = tsl::builtin_pct;
        (void)tsl::read_dpt_rows(s, text, log);
    } else {
        if (!tsl::read_pct_rows(s, text, log) && s.layout.pct_table != nullptr) {
            // a table that was accepted holds selectors of its palettes only
            for (int i = 0; i < s.layout.xsize * 16; ++i) {
                if (s.layout.pct_table[i] >= s.layout.npalettes || s.layout.pct_table[i] < -s.layout.npalettes)
                    __builtin_trap();
            }
        }
    }
    return 0;
}
