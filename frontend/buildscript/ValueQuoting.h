#pragma once

#include "BuildError.h"

#include <optional>
#include <string_view>

// Checks of the stored values that batch lines and the game launch line are
// made of. No value may change the quoting of the line it goes into: one
// that stands between double quotes (a path) may hold no double quote, and
// a stage's switches must close every quoted run they open; neither may
// hold a line break. A value that breaks this is refused with the setting or
// file it came from, never mended by guessing: a dropped quote would run the
// compiler with other switches than the ones chosen.
namespace build {

struct BatchInput;
struct ExecLineInput;

// A value written between double quotes, named as its setting ("Q3Map2").
std::optional<BuildError> CheckQuotedValue(std::string_view setting, std::string_view value);

// Switches written as they are; `source` says where they come from ("the
// setting LIGHTCmd") and `fix` how to mend them.
std::optional<BuildError> CheckSwitches(std::string_view source, std::string_view switches, std::string_view fix);

// The first stored value that the batch file of `input` would put into one
// of its lines and can't go in; the launch line's values are checked by
// GenerateExecLine.
std::optional<BuildError> CheckBatchValues(const BatchInput& input);

// The same for the game launch line.
std::optional<BuildError> CheckLaunchValues(const ExecLineInput& input);

} // namespace build
