/*
 * Prints the banner and fixed header lines, then walks the option table in order, printing the
 * rows that carry usage text and filling in a number or the timing names where a row asks for it.
 */
#include "app/usage.h"

#include "app/tsl5_options.h"
#include "tables/line_timings.h"

namespace tsl {

void write_usage(std::FILE* out) {
    std::fprintf(out, "%s\n", banner_text);
    std::fprintf(out, "built on %s\n", __DATE__);
    std::fputs("usage:\n", out);
    std::fputs(" tsl5 [opts] [-o <outfile>] [infile(s)]\n", out);
    std::fputs("\n", out);
    std::fputs(" infile = filename or glob (*.ext)\n", out);
    std::fputs("\n", out);
    for (const OptionRow& row : tsl5_options()) {
        if (row.usage == nullptr) continue;
        if (row.blank_line_before) std::fputs("\n", out);
        switch (row.usage_fill) {
            // Plain text goes through fputs, so a percent sign prints as it stands; in the two
            // cases below the row's text is itself the printf format and must match the one
            // argument passed.
            case UsageFill::none: std::fputs(row.usage, out); break;
            case UsageFill::high: std::fprintf(out, row.usage, static_cast<int>(row.high)); break;
            case UsageFill::timing_names: std::fprintf(out, row.usage, line_timing_names().c_str()); break;
        }
    }
    std::fputs("\n", out);
    std::fputs("press any key...\n", out);
}

}  // namespace tsl
