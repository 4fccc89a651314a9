#pragma once

#include "BuildArgs.h"

#include <optional>
#include <string>
#include <vector>

// Orvane's command line:
//   orvane                   start (or raise the running window)
//   orvane MAP               start and select MAP in the map list
//   orvane --write-batch MAP write MAP's batch file with the stored choices,
//                            print its path and end, showing no window
//   orvane --draw MAP [--lin FILE] [--view top|front|side] [--size WxH] -o OUT.png
//                            draw the map (and the leak trail FILE) into a
//                            PNG file, showing no window
//   orvane --check MAP       print the checks' findings on MAP, one a line
//   orvane --package MAP [-o FILE.pk3] [--allow-missing]
//                            write the map's release package
//   orvane --build MAP...    build the maps without a window (see BuildArgs.h)
//   orvane --help | --version
namespace cli {

struct OrvaneArgs {
    enum class Action { Run, Help, Version, WriteBatch, Draw, Check, Package, Build, Error };
    Action action = Action::Run;
    std::string map;    // as given; empty when none
    std::string error;  // for Action::Error
    // --draw only:
    std::string lin;            // the leak trail file to draw; empty for none
    std::string view = "top";   // "top", "front" or "side"
    int width = 1600;           // of the picture, in pixels
    int height = 1000;
    std::string output;         // the PNG file to write; for --package the .pk3 (empty: NAME.pk3 here)
    // --package only:
    bool allowMissing = false;  // write the package though assets are missing
    BuildArgs build;    // for Action::Build; its error is the build's to report
};

// Limits of --size: each side, and the whole picture.
inline constexpr int kMinPictureSide = 16;
inline constexpr int kMaxPictureSide = 16384;
inline constexpr long long kMaxPicturePixels = 64LL << 20;

// Reads the arguments after the program name. Options of the window toolkit
// are taken out before this is called.
OrvaneArgs ParseOrvaneArgs(const std::vector<std::string>& args);

std::string OrvaneUsage();
// "Orvane 1.0 build 25".
std::string OrvaneVersionText();

// The list entry of a map file: its path below the game folder, when the
// file lies in a folder named "maps" (any letter case) of a mod folder of
// the game folder, as the map search lists it ("baseq3/maps/box.map", on
// Windows with backslashes).
// Both paths are full paths; "." and ".." parts are resolved first.
std::optional<std::string> MapEntryForFile(const std::string& gameDir, const std::string& file);

} // namespace cli
