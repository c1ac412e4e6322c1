#include "app/usage.h"

#include "base/settings.h"
#include "tables/line_timings.h"

namespace tsl {

namespace {
// Highest accepted values of the options whose range the usage text states.
constexpr int max_method = 7;
constexpr int max_lace_type = 6;
constexpr int max_dither_type = 8;
constexpr int max_error_type = 2;
constexpr int max_spatialerr_type = 8;
constexpr int max_storage = 4;
}  // namespace

void write_usage(std::FILE* out) {
    std::fprintf(out, "%s\n", banner_text);
    std::fprintf(out, "built on %s\n", __DATE__);
    std::fputs("usage:\n", out);
    std::fputs(" tsl5 [opts] [-o <outfile>] [infile(s)]\n", out);
    std::fputs("\n", out);
    std::fputs(" infile = filename or glob (*.ext)\n", out);
    std::fputs("\n", out);
    std::fputs(" -?, -h, --help\t\t> show help/usage\n", out);
    std::fputs(" -v, --verbose\t\t> more output\n", out);
    std::fputs(" -q, --quiet\t\t> less output\n", out);
    std::fputs(" -k, --wait-key\t\t> wait key on exit\n", out);
    std::fputs(" -dg, --diagnostics\t> emit diagnostics\n", out);
    std::fprintf(out, " -j, --jobs\t\t> tasks converted side by side 0-%d (0: one a core)\n", max_jobs);
    std::fputs("\n", out);
    std::fputs(" -f, --fields\t\t> # image fields 1-2\n", out);
    std::fputs(" -fm, --fieldmode\t\t> # field mode 0,1,2\n", out);
    std::fprintf(out, " -m, --method\t\t> reduction type 0-%d\n", max_method);
    std::fputs(" --spd\t\t\t> -m 7 viewing distance: samples a degree 1-64 (16)\n", out);
    std::fprintf(out, " -lt, --lace-type\t> i'lace method 0-%d\n", max_lace_type);
    std::fprintf(out, " -dt, --dither-type\t> input dither 0-%d\n", max_dither_type);
    std::fputs(" -dl, --dither-level\t> dither strength 0.0-1.0\n", out);
    std::fprintf(out, " -et, --error-type\t> output diffusion 0-%d\n", max_error_type);
    std::fputs(" -el, --error-level\t> error feedback 0-100%\n", out);
    std::fputs(" -ei, --error-iters\t> FIELD error iterations\n", out);
    std::fprintf(out, " -spet, --spatialerr-type\t> spatial error type 0-%d\n", max_spatialerr_type);
    std::fputs(" -nnd, --nn-depth     > neural net depth 1-16\n", out);
    std::fputs(" -nnb, --nn-breadth   > neural net breadth 0.0-1.0\n", out);
    std::fputs(" -nnr, --nn-rate      > neural net rate 0.0-1.0\n", out);
    std::fputs(" -pfmg, --pfm-gamma\t> PFM gamma\n", out);
    std::fputs(" -pfmi\t\t\t> PFM influence\n", out);
    std::fputs(" -pfms, --pfm-source\t> PFM source PNG\n", out);
    std::fputs("\n", out);
    std::fputs(" -pct, --pct-source\t> palette conversion table (.CSV)\n", out);
    std::fputs(" -dpt, --dpt-source\t> dynamic point table (.CSV)\n", out);
    std::fprintf(out, " --timing NAME\t\t> a display mode of our display program: %s\n", line_timing_names().c_str());
    std::fputs(" --write-tables DIR\t> write the timing's PCT and DPT as CSV files there, then stop\n", out);
    std::fputs("\n", out);
    std::fputs(" --crop WxH+X+Y\t\t> use this part of the picture (source pixels)\n", out);
    std::fputs(" --fit\t\t\t> stretch (default), fit (black bars), fill (centred crop)\n", out);
    std::fputs(" --gamma\t\t> channel v -> v^(1/gamma), 0.2-5 (1)\n", out);
    std::fputs(" --contrast\t\t> then spread around mid grey x (1+c), -1-1 (0)\n", out);
    std::fputs(" --brightness\t\t> then + b, -1-1 (0)\n", out);
    std::fputs(" --saturation\t\t> then spread around the pixel's grey x s, 0-2 (1)\n", out);
    std::fputs("\n", out);
    std::fputs(" -cd, --colour-depth\t> st/3, ste/4\n", out);
    std::fputs(" -x, --xsize\t\t> image width (320)\n", out);
    std::fputs(" -y, --ysize\t\t> image height (200)\n", out);
    std::fprintf(out, " -s, --storage\t\t> output format 0-%d\n", max_storage);
    std::fputs("\n", out);
    std::fputs("press any key...\n", out);
}

}  // namespace tsl
