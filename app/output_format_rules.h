#pragma once
// Which kind of file a run writes (--format, or the extension of -o), and
// what a Spectrum 512 file implies: its own line timing, one field and ST
// colours. Settings such a file cannot hold are refused by name.

#include <set>
#include <string>

#include "app/tsl5_options.h"
#include "base/parse_stop.h"
#include "base/settings.h"

namespace tsl {

class Log;

// The extension a file of that kind is named with (".TSL", ".SPU", ".SPC").
const char* container_extension(PictureContainer container);

// Settles `s.output.container` from --format (given) or the -o name, and
// for a Spectrum 512 file checks the options that were `given` and sets the
// timing, fields and depth it implies. Runs before the tables are read.
ParseOutcome apply_output_format(ConversionSettings& s, const std::set<Tsl5Option>& given, const std::string& outfile,
                                 Log& log);

}  // namespace tsl
