/*
 * Turns the program's arguments into one action with its map and options, supplies the help and
 * version texts, and maps a file's full path to its entry in the map list. Parsing first looks for
 * a build request, which has its own parser and takes over all other arguments; otherwise one loop
 * reads the options in any order. Rules that tie options to an action wait until after the loop,
 * when the action is known. The entry lookup compares paths as text first and resolves symbolic
 * links only when that finds nothing.
 */
#include "CommandLine.h"
#include "FolderListing.h"

#include "ProgramVersion.h"
#include "TextUtil.h"

#include <charconv>
#include <filesystem>

namespace cli {
namespace {

// "1600x1000": two whole numbers within the limits.
bool ParseSize(const std::string& text, int& width, int& height)
{
    // "1600x1000" splits at index 4 into "1600" and "1000". A second x stays in the height part,
    // where the digit check refuses it.
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        return false;
    // The whole part must be one number: the end check refuses "1000px", and an empty part fails
    // too.
    auto number = [](std::string_view digits, int& value) {
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return !digits.empty() && error == std::errc() && end == digits.data() + digits.size() &&
               value >= kMinPictureSide && value <= kMaxPictureSide;
    };
    const std::string_view all = text;
    int w = 0;
    int h = 0;
    // Two sides can each be within their limits and still make too large a picture. The product is
    // taken in long long so that it isn't cut to the range of int.
    if (!number(all.substr(0, x), w) || !number(all.substr(x + 1), h) ||
        static_cast<long long>(w) * h > kMaxPicturePixels)
        return false;
    // Written only once everything has passed, so a refused size leaves the caller's width and
    // height as they were.
    width = w;
    height = h;
    return true;
}

// "--build" anywhere before "--" makes every other argument one of the build's.
std::optional<OrvaneArgs> BuildRequest(const std::vector<std::string>& args)
{
    // Stops at "--", because a "--build" after it is the name of a map.
    for (std::size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
        if (args[i] != "--build")
            continue;
        // Joins what stands before and after "--build": "--jobs 2 --build a.map" has it at index 2
        // and leaves "--jobs 2 a.map", so build options may also come first.
        std::vector<std::string> rest(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(i));
        rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
        OrvaneArgs result;
        result.build = ParseBuildArgs(rest);
        // A mistake in the build's arguments doesn't become Action::Error: the action is Build and
        // the message stays in build.error, where the caller has to look for it. A --help read
        // before the mistake still gives Help.
        result.action = result.build.help ? OrvaneArgs::Action::Help : OrvaneArgs::Action::Build;
        return result;
    }
    return std::nullopt;
}

} // namespace

OrvaneArgs ParseOrvaneArgs(const std::vector<std::string>& args)
{
    OrvaneArgs result;
    // Must come before the loop, which knows none of the build's own options and would refuse
    // "--jobs" as unknown.
    if (std::optional<OrvaneArgs> build = BuildRequest(args))
        return *build;
    // Sets the action along with the message, replacing an action that was already read.
    auto fail = [&](std::string error) {
        result.action = OrvaneArgs::Action::Error;
        result.error = std::move(error);
        return result;
    };
    bool optionsEnded = false;
    // Remembers that --lin, --view or --size was seen. They may stand before --draw, so whether
    // they fit can't be judged on the spot.
    bool drawOptions = false;
    // Kept apart from result.output, because an empty output could mean either no -o or an -o with
    // an empty name.
    bool outputGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "--help" || arg == "-h" || arg == "--version")) {
            // Answers with a fresh result that carries only the action, so the options read so far
            // are dropped and the checks after the loop don't apply. A mistake earlier in the line
            // has already returned its error by then.
            OrvaneArgs asked;
            asked.action = arg == "--version" ? OrvaneArgs::Action::Version : OrvaneArgs::Action::Help;
            return asked;
        } else if (!optionsEnded && arg == "--allow-missing") {
            result.allowMissing = true;
        } else if (!optionsEnded &&
                   (arg == "--write-batch" || arg == "--draw" || arg == "--check" || arg == "--package")) {
            if (!hasValue)
                return fail(arg + " needs a map file");
            // The map may have come from a bare argument or from an earlier action: "a.map --check
            // b.map" is refused here, and "--check b.map a.map" in the last branch. This also
            // keeps two actions from being combined.
            if (!result.map.empty())
                return fail("only one map can be given");
            result.action = arg == "--write-batch" ? OrvaneArgs::Action::WriteBatch
                            : arg == "--draw"      ? OrvaneArgs::Action::Draw
                            : arg == "--package"   ? OrvaneArgs::Action::Package
                                                   : OrvaneArgs::Action::Check;
            // Steps over the map's name, which is taken as it stands even if it starts with '-'.
            result.map = args[++i];
        } else if (!optionsEnded && (arg == "--lin" || arg == "--view" || arg == "--size" || arg == "-o" ||
                                     arg == "--output")) {
            if (!hasValue)
                return fail(arg + " needs a value");
            const std::string& value = args[++i];
            // The output option is left out of the flag because --package takes it as well.
            if (arg != "-o" && arg != "--output")
                drawOptions = true;
            if (arg == "--lin") {
                result.lin = value;
            } else if (arg == "--view") {
                // The names are compared exactly, so "Top" is refused.
                if (value != "top" && value != "front" && value != "side")
                    return fail("--view takes top, front or side, not " + value);
                result.view = value;
            } else if (arg == "--size") {
                // ParseSize writes straight into result only when it succeeds. The message's shift
                // by 20 divides the pixel limit by 1,048,576, so its "million" is counted in that
                // unit.
                if (!ParseSize(value, result.width, result.height))
                    return fail("--size takes WIDTHxHEIGHT in pixels, each from " + std::to_string(kMinPictureSide) +
                                " to " + std::to_string(kMaxPictureSide) + " and " +
                                std::to_string(kMaxPicturePixels >> 20) + " million pixels at most, not " + value);
            } else {
                result.output = value;
                outputGiven = true;
            }
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            // Reached only by arguments longer than a lone "-", which goes on to the last branch
            // as a map.
            return fail("unknown option " + arg);
        } else {
            if (!result.map.empty())
                return fail("only one map can be given");
            result.map = arg;
        }
    }
    // From here on the order of the options no longer matters, as the final action is known.
    if (result.action == OrvaneArgs::Action::Draw && !outputGiven)
        return fail("--draw needs -o and the PNG file to write");
    if (drawOptions && result.action != OrvaneArgs::Action::Draw)
        return fail("--lin, --view and --size go with --draw");
    // A bare MAP or --check with -o ends here, since neither is Draw or Package.
    if (outputGiven && result.action != OrvaneArgs::Action::Draw && result.action != OrvaneArgs::Action::Package)
        return fail("-o goes with --draw or --package");
    if (result.allowMissing && result.action != OrvaneArgs::Action::Package)
        return fail("--allow-missing goes with --package");
    // For a package -o may be left out, but when given it must name a file; outputGiven tells the
    // two cases apart.
    if (result.action == OrvaneArgs::Action::Package && outputGiven && result.output.empty())
        return fail("-o needs a file name");
    // A missing -o has already been refused above, so for Draw only an -o with an empty value gets
    // this far.
    if (result.action == OrvaneArgs::Action::Draw && result.output.empty())
        return fail("-o needs a file name");
    return result;
}

std::string OrvaneUsage()
{
    // One string made of adjacent literals, so each line needs its own "\n". The defaults, option
    // names and exit codes are plain text here and don't follow the parsers: a changed option has
    // to be changed here too.
    return "Usage: orvane [MAP]\n"
           "       orvane --write-batch MAP\n"
           "       orvane --draw MAP [--lin FILE] [--view top|front|side] [--size WxH] -o OUT.png\n"
           "       orvane --check MAP\n"
           "       orvane --package MAP [-o FILE.pk3] [--allow-missing]\n"
           "       orvane --build MAP... [--profile NAME] [--play] [--jobs N] [--full]\n"
           "                      [--shard K/N] [--junit FILE] [--json]\n"
           "       orvane --help | --version\n"
           "\n"
           "Lists the maps of the game folder, writes and runs the batch files that\n"
           "compile them, and starts the game on them.\n"
           "\n"
           "  MAP                  select this .map or .bsp file in the map list (it\n"
           "                       must lie in <game folder>/<mod>/maps/); when Orvane\n"
           "                       already runs, its window shows the map instead\n"
           "  --write-batch MAP    write the map's batch file with the stored choices,\n"
           "                       print its path and end without showing a window\n"
           "  --draw MAP           draw the map from above (or --view front or side) into\n"
           "                       the PNG file named by -o, 1600x1000 pixels unless\n"
           "                       --size says otherwise; --lin FILE draws that leak\n"
           "                       trail over it. Needs no display; exits with 1 when the\n"
           "                       map or the trail can't be read\n"
           "  --check MAP          print what is plainly wrong with the map, one finding a\n"
           "                       line (MAP:line: error|warning: text); exits with 1 when\n"
           "                       any is an error, else 0; files the map uses that\n"
           "                       are found nowhere are warnings\n"
           "  --package MAP        write the map's release package (FILE.pk3, else\n"
           "                       NAME.pk3 in the current folder): the .bsp, the .aas\n"
           "                       when it fits, an arena script, a levelshot and every\n"
           "                       file the map uses that the base game doesn't ship;\n"
           "                       lists what is missing and exits with 1 when anything\n"
           "                       is, unless --allow-missing\n"
           "  --build MAP...       build the maps without a window, with the stored\n"
           "                       choices, and print each map's outcome and log file;\n"
           "                       only what changed since a map's last build runs, and\n"
           "                       the path taken is printed (\"box: entities only: 1 item\n"
           "                       moved\"); a map that is up to date counts as built.\n"
           "                       Exit status 0 when all built, 1 when any failed,\n"
           "                       2 when any leaked (and none failed), 130 on Ctrl+C;\n"
           "                       a folder stands for every .map in a maps folder\n"
           "                       below it, at any depth, in the order of their paths\n"
           "    --profile NAME     build with the choices of this compile profile\n"
           "    --play             start the game on the map once it is built\n"
           "    --jobs N           build N maps at once (each stage's -threads is set\n"
           "                       to the machine's cores divided by N)\n"
           "    --full             build every stage, whatever changed\n"
           "    --shard K/N        build only the K-th of N shares of the maps (balanced\n"
           "                       by size): N machines with K = 1..N build each map once\n"
           "    --junit FILE       write a JUnit XML report, a test case per map\n"
           "    --json             print one JSON object per line as things happen, in\n"
           "                       place of the progress\n"
           "  --help               show this text\n"
           "  --version            show the version\n";
}

std::string OrvaneVersionText()
{
    // Numbers 1, 2 and 3 give "Orvane 1.2 build 3".
    const dialogs::ProgramVersionNumbers v = dialogs::ProgramVersion();
    return "Orvane " + std::to_string(v.major) + "." + std::to_string(v.minor) + " build " + std::to_string(v.build);
}

std::optional<std::string> MapEntryForFile(const std::string& gameDir, const std::string& file)
{
    namespace fs = std::filesystem;
    // Full paths only (on Windows with a drive letter); the entry has the system's
    // separator, as the map list writes it.
    if (!fs::path(gameDir).is_absolute() || !fs::path(file).is_absolute())
        return std::nullopt;
    // Works on the path's text alone. With root /games/q3, the file /games/q3/baseq3/maps/box.map
    // leaves the parts baseq3, maps and box.map and is accepted; a file in a subfolder of maps has
    // four parts and is refused, and one outside the root starts with "..".
    auto entryBelow = [](const fs::path& root, const fs::path& path) -> std::optional<std::string> {
        const fs::path relative = path.lexically_relative(root);
        std::vector<std::string> parts;
        for (const fs::path& part : relative)
            parts.push_back(part.string());
        // "Maps" is accepted as well, but the entry keeps the folder's spelling from the path.
        if (parts.size() != 3 || parts[0] == ".." || parts[0] == "." || text::LowerCase(parts[1]) != "maps")
            return std::nullopt;
        return parts[0] + platform::kFolderSeparator + parts[1] + platform::kFolderSeparator + parts[2];
    };
    // Resolves "." and ".." and doubled separators in the text, which would otherwise upset the
    // count of parts.
    const fs::path root = fs::path(gameDir).lexically_normal();
    const fs::path path = fs::path(file).lexically_normal();
    // Tried first so that a file plainly below the game folder keeps the names it was given, even
    // where one of its folders is a link.
    if (auto entry = entryBelow(root, path))
        return entry;
    // The same folders reached through symbolic links.
    std::error_code ec;
    // weakly_canonical also accepts a path whose last parts don't exist. With the error code it
    // reports a failure instead of throwing, and the file then has no entry.
    const fs::path realRoot = fs::weakly_canonical(root, ec);
    if (ec)
        return std::nullopt;
    // Only the folder is resolved, not the file: a map that is itself a link keeps its own name
    // and place instead of those of its target.
    const fs::path realFolder = fs::weakly_canonical(path.parent_path(), ec);
    if (ec)
        return std::nullopt;
    // Both sides are resolved now, so a game folder given through a link and a file given by its
    // real path meet. The mod folder in the entry is then the real one's name.
    return entryBelow(realRoot, realFolder / path.filename());
}

} // namespace cli
