#pragma once

#include <optional>
#include <string>
#include <vector>

// "Version 1.0 build 25".
std::string VersionHeader();

// The header for the slogan file's lines (nullopt when the file is missing):
// its trimmed first line followed by " - 1.0 build 25", or the version text
// when that line is missing or blank.
std::string HeaderText(const std::optional<std::vector<std::string>>& sloganLines);

// The slogans a click may show: the non-empty lines in file order (a line of
// spaces counts).
std::vector<std::string> KeptSlogans(const std::vector<std::string>& lines);

// The slogan for a draw r in [0, 1): never the first kept line, every other
// one equally likely. nullopt when fewer than two lines are kept (the header
// then stays as it is).
std::optional<std::string> PickSlogan(const std::vector<std::string>& kept, double r);
