// q3map2-standin: a stand-in for the Q3Map2 map compiler, as far as a front-end
// can see it. The stage comes from the first argument that is not a global
// option: "-vis", "-light", else BSP. Options may stand anywhere before the
// last argument, which is the map path. BSP writes <map>.bsp and the portal
// file <map>.prt beside the map; VIS needs both, LIGHT the .bsp, and each
// adds its mark to the .bsp. A missing input file ends the run with exit
// code 1 and an error message. Everything goes to stdout, as on the
// compiler's console; with "-connect A.B.C.D:PORT" the messages are also
// streamed to that address as the real compiler streams them (see
// FeedbackSender).
//
// With "-onlyents" the BSP stage, as the real one, rewrites only the entities
// of the existing <map>.bsp (a missing one ends the run with exit code 1)
// and leaves the portal file alone.
//
// STANDIN_CALLS names a file to which each run of either stand-in appends
// its command line, one a line ("q3map2 -meta -onlyents /g/baseq3/maps/
// box.map"), so tests can see which stages ran with which switches.
//
// Q3MAP2_STANDIN_MODE makes a stage misbehave for tests: a list of modes
// separated by commas, each "stage:mode" (stage bsp, vis or light) or a bare
// mode for every stage. Modes: "slow" runs three phases whose progress dots
// come one by one, Q3MAP2_STANDIN_STEP_MS apart (100 by default); "warn"
// adds two level-2 warnings; "fail" ends with a level-3 error and exit code
// 1; "leak" (BSP only, as with the real compiler) reports a leak on the
// console and in the stream (a select naming the brush, "MAP LEAKED" with a
// polyline), writes <map>.lin beside the map, and then the .bsp but no
// portal file (one left from an earlier run goes), so a VIS stage after it
// fails with exit code 1; with "-leaktest" among the switches it stops
// right after the leak instead: no .bsp, no "Disconnecting", exit code 0;
// "trail" is "leak" with a trail that runs through the map's own
// coordinates: from outside its brushes (past their largest x) to the last
// entity with an origin, the one it names as leaked; "places" sends warnings that name
// their places in the map (two selects of one kind, a pointmsg and a
// windingmsg, at level 2 so the stage still succeeds) and one shader warning
// twelve times; "die" stops in the middle of the stage and closes the
// connection without "Disconnecting" (exit code 0); "broken" fails as the
// real compiler fails on a map cut in the middle of a plane: a shader
// warning, then a level-3 error whose text follows the banner ("Line 12 is
// incomplete"), "Disconnecting", exit code 1, nothing written; "crash" ends
// in the middle of the stage by signal 11 (SIGSEGV), as the real compiler
// does on an empty map file: no "Disconnecting", nothing written. Without
// the variable every stage behaves normally.
//
// "-help" as the first argument prints a usage and, as the real compiler's
// "-help -game", the games it knows ("Available games:", one indented name
// a line), and ends; nothing is recorded or compiled.
//
// As the real compiler, it can't send text that is not plain ASCII: from
// the message that holds such a byte on (the map's path, say, in "entering
// ..."), every message goes out empty and "Disconnecting" never comes,
// while the console gets everything and the stage ends as it would (see
// FeedbackSender).

#include "CallLog.h"
#include "PathParts.h"
#include "FeedbackSender.h"
#include "StandinSystem.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

enum class Stage { Bsp, Vis, Light, FixAas };

struct Arguments {
    Stage stage = Stage::Bsp;
    std::string connect;
    std::string basePath;
    std::string game = "baseq3";
    bool meta = false;
    bool leakTest = false;
    bool onlyEnts = false;
    std::string map;
};

// Q3MAP2_STANDIN_MODE holds the bare mode `mode` among its entries.
bool HasBareMode(const std::string& mode)
{
    const char* setting = std::getenv("Q3MAP2_STANDIN_MODE");
    std::stringstream list(setting ? setting : "");
    std::string entry;
    while (std::getline(list, entry, ',')) {
        const size_t first = entry.find_first_not_of(" \t");
        const size_t last = entry.find_last_not_of(" \t");
        if (first != std::string::npos && entry.substr(first, last - first + 1) == mode)
            return true;
    }
    return false;
}

bool KnowsFixAas()
{
    return !HasBareMode("nofixaas");
}

Arguments Parse(int argc, char** argv)
{
    Arguments args;
    args.map = argv[argc - 1];
    bool stageSeen = false;
    for (int i = 1; i < argc - 1; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc - 1;
        if (a == "-connect" && hasValue) {
            args.connect = argv[++i];
        } else if (a == "-fs_basepath" && hasValue) {
            args.basePath = argv[++i];
        } else if (a == "-fs_game" && hasValue) {
            args.game = argv[++i];
        } else if ((a == "-game" || a == "-fs_homepath" || a == "-fs_homebase" || a == "-threads") && hasValue) {
            ++i;
        } else if (a == "-v" || a == "-force" || a == "-fs_nobasepath" || a == "-fs_nohomepath") {
        } else {
            if (!stageSeen) {
                stageSeen = true;
                if (a == "-vis")
                    args.stage = Stage::Vis;
                else if (a == "-light")
                    args.stage = Stage::Light;
                else if (a == "-fixaas" && KnowsFixAas())
                    args.stage = Stage::FixAas;
            }
            if (a == "-meta")
                args.meta = true;
            if (a == "-leaktest")
                args.leakTest = true;
            if (a == "-onlyents")
                args.onlyEnts = true;
        }
    }
    return args;
}

bool Readable(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

// Shader names of the brush faces: the word after a face's third point.
std::vector<std::string> Textures(const std::string& mapPath, int& brushes, int& entities)
{
    std::vector<std::string> textures;
    std::set<std::string> seen;
    std::ifstream in(mapPath);
    std::string line;
    int depth = 0;
    brushes = entities = 0;
    while (std::getline(in, line)) {
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        if (line[first] == '{') {
            if (depth == 0)
                ++entities;
            else
                ++brushes;
            ++depth;
        } else if (line[first] == '}') {
            --depth;
        } else if (line[first] == '(') {
            size_t pos = first;
            for (int k = 0; k < 3 && pos != std::string::npos; ++k)
                pos = line.find(')', pos + 1);
            if (pos == std::string::npos)
                continue;
            std::istringstream rest(line.substr(pos + 1));
            std::string name;
            if (rest >> name && seen.insert(name).second)
                textures.push_back(name);
        }
    }
    return textures;
}

// What the stand-in needs to know of a map's shape: the box round every
// point its brush planes name, and the last entity that has an origin.
struct MapOutline {
    double min[3] = {1e30, 1e30, 1e30};
    double max[3] = {-1e30, -1e30, -1e30};
    int entity = -1;
    double origin[3] = {0, 0, 0};
    bool Empty() const { return min[0] > max[0]; }
};

MapOutline Outline(const std::string& mapPath)
{
    MapOutline outline;
    std::ifstream in(mapPath);
    std::string line;
    int depth = 0;
    int entity = -1;
    while (std::getline(in, line)) {
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        if (line[first] == '{') {
            if (depth++ == 0)
                ++entity;
        } else if (line[first] == '}') {
            --depth;
        } else if (line[first] == '(' && depth == 2) {
            std::string numbers = line;
            for (char& c : numbers) {
                if (c == '(' || c == ')')
                    c = ' ';
            }
            std::istringstream points(numbers);
            double xyz[9];
            int n = 0;
            while (n < 9 && points >> xyz[n])
                ++n;
            for (int i = 0; i + 2 < n; i += 3) {
                for (int axis = 0; axis < 3; ++axis) {
                    outline.min[axis] = std::min(outline.min[axis], xyz[i + axis]);
                    outline.max[axis] = std::max(outline.max[axis], xyz[i + axis]);
                }
            }
        } else if (depth == 1 && line.compare(first, 9, "\"origin\" ") == 0) {
            std::istringstream value(line.substr(line.find('"', first + 9) + 1));
            double xyz[3];
            if (value >> xyz[0] >> xyz[1] >> xyz[2]) {
                outline.entity = entity;
                std::copy(xyz, xyz + 3, outline.origin);
            }
        }
    }
    return outline;
}

std::string PointText(double x, double y, double z)
{
    char text[128];
    std::snprintf(text, sizeof text, "%f %f %f", x, y, z);
    return text;
}

void Banner(FeedbackSender& out, const Arguments& args, const char* program)
{
    out.Print(1, "2 threads\n"
                 "Q3Map         - v1.0r (c) 1999 Id Software Inc.\n"
                 "Q3Map (ydnar) - v2.5.17n stand-in for Orvane\n"
                 "Your map saw the pretty lights from q3map2's BFG\n");
    out.Print(1, std::string(program) + "\n");
    std::string base = args.basePath.empty() ? "." : args.basePath;
    if (!base.empty() && base.back() != '/')
        base += '/';
    out.Print(1, "VFS Init: " + base + args.game + "/\n");
    if (args.game != "baseq3")
        out.Print(1, "VFS Init: " + base + "baseq3/\n");
}

int Fail(FeedbackSender& out, const std::string& message)
{
    out.Print(2, message);
    out.Print(3, "************ ERROR ************\n\n");
    out.Disconnect();
    return 1;
}

void Leak(FeedbackSender& out, const Arguments& args);
void TrailThroughTheMap(FeedbackSender& out, const Arguments& args);

// mode "leak" or "trail": the map leaks.
int Bsp(FeedbackSender& out, const Arguments& args, const std::string& mode)
{
    out.Print(1, "\n--- BSP ---\n");
    if (args.meta)
        out.Print(1, "Creating meta surfaces from brush faces\n");
    out.Print(1, "No shaderlist.txt found: loading all shaders\n");
    if (!Readable(args.map))
        return Fail(out, "Script file " + args.map + " was not found: No such file or directory\n");
    out.Print(1, "entering " + args.map + "\n");
    int brushes = 0;
    int entities = 0;
    for (const std::string& texture : Textures(args.map, brushes, entities))
        out.Print(2, "WARNING: Couldn't find image for shader textures/" + texture + "\n");
    char stats[160];
    std::snprintf(stats, sizeof stats, "%9d entities\n%9d brushes\n%9d areaportals\n", entities, brushes, 0);
    out.Print(1, stats);

    const std::string base = WithoutExtension(args.map);
    if (args.onlyEnts) {
        if (!Readable(base + ".bsp"))
            return Fail(out, "Could not load " + base + ".bsp: No such file or directory\n");
        out.Print(1, "--- OnlyEnts ---\nWriting " + base + ".bsp\n");
        std::ofstream bsp(base + ".bsp", std::ios::binary | std::ios::app);
        bsp << "OnlyEnts\n";
        return bsp.flush() ? 0 : Fail(out, "Could not write " + base + ".bsp\n");
    }
    const bool leaks = mode == "leak" || mode == "trail";
    if (leaks) {
        // Found while flooding from the entities, before anything is written.
        if (mode == "trail")
            TrailThroughTheMap(out, args);
        else
            Leak(out, args);
        if (args.leakTest) {
            std::printf("Leak test: stopping at the leak\n");
            out.SendQueued();
            return 0;
        }
        // A leaking map has no inside to portal: no portal file, and none
        // from an earlier run for VIS to take.
        std::remove((base + ".prt").c_str());
    } else {
        out.Print(1, "writing " + base + ".prt\n");
        std::ofstream(base + ".prt", std::ios::binary) << "PRT1\n";
    }
    out.Print(1, "Writing " + base + ".bsp\n");
    std::ofstream bsp(base + ".bsp", std::ios::binary | std::ios::trunc);
    bsp << "IBSP" << '\x2e' << '\0' << '\0' << '\0' << "BSP\n";
    if (!bsp.flush())
        return Fail(out, "Error opening " + base + ".bsp: can't write\n");
    out.Print(1, "Wrote 0.0 MB (12 bytes)\n        0 seconds elapsed\n");
    return 0;
}

// The bots' areas take a checksum of the .bsp, written in place into each
// area file there is.
int FixAas(FeedbackSender& out, const Arguments& args)
{
    const std::string bspPath = WithoutExtension(args.map) + ".bsp";
    out.Print(1, "\n--- FixAAS ---\nLoading " + bspPath + "\n");
    std::ifstream in(bspPath, std::ios::binary);
    if (!in)
        return Fail(out, "Could not open " + bspPath + ": No such file or directory\n");
    std::uint32_t checksum = 2166136261u;
    for (char c; in.get(c);)
        checksum = (checksum ^ static_cast<unsigned char>(c)) * 16777619u;
    out.Print(1, "Creating checksum...\n");
    for (const char* ending : {".aas", "_b0.aas", "_b1.aas"}) {
        const std::string aas = WithoutExtension(args.map) + ending;
        out.Print(1, "Trying " + aas + "\n");
        std::fstream file(aas, std::ios::binary | std::ios::in | std::ios::out);
        if (!file)
            continue;
        file.seekp(8);
        for (int i = 0; i < 4; ++i)
            file.put(static_cast<char>((checksum >> (8 * i)) & 0xff));
        if (!file.flush())
            return Fail(out, "Error writing checksum to " + aas + "\n");
    }
    out.Print(1, "        0 seconds elapsed\n");
    return 0;
}

// portals: the stage reads the portal file too (VIS).
int MarkBsp(FeedbackSender& out, const Arguments& args, const char* title, const char* mark, bool portals)
{
    const std::string bspPath = WithoutExtension(args.map) + ".bsp";
    out.Print(1, std::string("\n--- ") + title + " ---\n--- LoadBSPFile ---\nloading " + bspPath + "\n");
    if (!Readable(bspPath))
        return Fail(out, "Could not open " + bspPath + ": No such file or directory\n");
    const std::string prtPath = WithoutExtension(args.map) + ".prt";
    if (portals && !Readable(prtPath))
        return Fail(out, "LoadPortals: couldn't read " + prtPath + ": No such file or directory\n");
    std::ofstream bsp(bspPath, std::ios::binary | std::ios::app);
    bsp << mark << "\n";
    if (!bsp.flush())
        return Fail(out, "Error opening " + bspPath + ": can't write\n");
    out.Print(1, "Writing " + bspPath + "\n        0 seconds elapsed\n");
    return 0;
}

const char* StageName(Stage stage)
{
    switch (stage) {
    case Stage::Bsp:
        return "bsp";
    case Stage::Vis:
        return "vis";
    case Stage::Light:
        return "light";
    case Stage::FixAas:
        return "fixaas";
    }
    return "";
}

// The mode that Q3MAP2_STANDIN_MODE picks for the stage; a "stage:mode"
// entry wins over a bare mode.
std::string ModeFor(Stage stage)
{
    const char* setting = std::getenv("Q3MAP2_STANDIN_MODE");
    if (!setting)
        return {};
    std::string all;
    std::string own;
    std::stringstream list(setting);
    std::string entry;
    while (std::getline(list, entry, ',')) {
        size_t first = entry.find_first_not_of(" \t");
        size_t last = entry.find_last_not_of(" \t");
        if (first == std::string::npos)
            continue;
        entry = entry.substr(first, last - first + 1);
        size_t colon = entry.find(':');
        if (colon == std::string::npos)
            all = entry;
        else if (entry.substr(0, colon) == StageName(stage))
            own = entry.substr(colon + 1);
    }
    return own.empty() ? all : own;
}

// Three phases, each printing its progress a tenth at a time.
void SlowPhases(FeedbackSender& out)
{
    int step = 100;
    if (const char* text = std::getenv("Q3MAP2_STANDIN_STEP_MS"))
        step = std::max(0, std::atoi(text));
    for (const char* phase : {"SlowPortalFlow", "SlowLightmaps", "SlowFinish"}) {
        out.Print(1, std::string("--- ") + phase + " ---\n");
        out.SendQueued();
        for (int tenth = 0; tenth < 10; ++tenth) {
            std::this_thread::sleep_for(std::chrono::milliseconds(step));
            out.Print(1, std::to_string(tenth) + "...");
            out.SendQueued();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(step));
        out.Print(1, " (" + std::to_string(10 * step / 1000) + ")\n");
        out.SendQueued();
    }
}

// A leak as the compiler reports it, and the leak trail beside the map.
void Leak(FeedbackSender& out, const Arguments& args)
{
    const std::string select = "Entity 2, Brush 0: Entity leaked";
    std::printf("%s\nMAP LEAKED\n", select.c_str());
    out.SendElement("<select level=\"2\">" + select + "<brush>2 0</brush></select>");
    out.SendElement("<message level=\"3\">MAP LEAKED\n<polyline><point>128.000000 280.000000 128.000000</point>"
                    "<point>0.000000 0.000000 192.000000</point></polyline></message>");
    std::ofstream(WithoutExtension(args.map) + ".lin", std::ios::binary | std::ios::trunc)
        << "128.000000 280.000000 128.000000\n0.000000 0.000000 192.000000\n";
}

// A leak whose trail runs from outside the map's brushes along x to the
// last entity with an origin.
void TrailThroughTheMap(FeedbackSender& out, const Arguments& args)
{
    const MapOutline map = Outline(args.map);
    if (map.Empty() || map.entity < 0) {
        Leak(out, args);
        return;
    }
    const double* o = map.origin;
    const std::string trail[] = {PointText(map.max[0] + 64, o[1], o[2]), PointText(map.max[0] - 16, o[1], o[2]),
                                 PointText((map.max[0] + o[0]) / 2, o[1], o[2]), PointText(o[0], o[1], o[2])};
    const std::string select = "Entity " + std::to_string(map.entity) + ", Brush 0: Entity leaked";
    std::printf("%s\nMAP LEAKED\n", select.c_str());
    out.SendElement("<select level=\"2\">" + select + "<brush>" + std::to_string(map.entity) + " 0</brush></select>");
    std::string element = "<message level=\"3\">MAP LEAKED\n<polyline>";
    std::string lin;
    for (const std::string& point : trail) {
        element += "<point>" + point + "</point>";
        lin += point + "\n";
    }
    out.SendElement(element + "</polyline></message>");
    std::ofstream(WithoutExtension(args.map) + ".lin", std::ios::binary | std::ios::trunc) << lin;
}

// Warnings that name their places: brushes, a point and a polygon in the
// middle of the map, and a shader warning many times over.
void WarningsWithPlaces(FeedbackSender& out, const Arguments& args)
{
    const MapOutline map = Outline(args.map);
    double c[3] = {0, 0, 0};
    if (!map.Empty()) {
        for (int axis = 0; axis < 3; ++axis)
            c[axis] = (map.min[axis] + map.max[axis]) / 2;
    }
    for (int i = 0; i < 12; ++i)
        out.Print(2, "WARNING: Couldn't find image for shader textures/standin/missing\n");
    for (int brush : {1, 3}) {
        const std::string name = "Entity 0, Brush " + std::to_string(brush);
        std::printf("%s: duplicate plane\n", name.c_str());
        out.SendElement("<select level=\"2\">" + name + ": duplicate plane<brush>0 " + std::to_string(brush) +
                        "</brush></select>");
    }
    char element[512];
    std::snprintf(element, sizeof element, "<pointmsg level=\"2\">Stand-in point<point>%g %g %g</point></pointmsg>",
                  c[0], c[1], c[2]);
    std::printf("Stand-in point (%g %g %g)\n", c[0], c[1], c[2]);
    out.SendElement(element);
    std::snprintf(element, sizeof element,
                  "<windingmsg level=\"2\">Stand-in winding<winding>4 (%g %g %g)(%g %g %g)(%g %g %g)(%g %g %g)"
                  "</winding></windingmsg>",
                  c[0] - 64, c[1] - 64, c[2], c[0] + 64, c[1] - 64, c[2], c[0] + 64, c[1] + 64, c[2], c[0] - 64,
                  c[1] + 64, c[2]);
    std::printf("Stand-in winding\n");
    out.SendElement(element);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::printf("Usage: q3map2-standin [-vis|-light] [options] <mapname>\n");
        return 0;
    }
    if (std::string(argv[1]) == "-help") {
        if (argc > 2 && std::string(argv[2]) == "-game") {
            std::printf("2.5.17n\nUsage: q3map2 [stage] [common options...] [stage options...] [stage source file]\n"
                        "       q3map2 -help [stage]\n\nAvailable games:\n");
            for (const char* game : {"quake3", "quakelive", "nexuiz", "xonotic", "tremulous", "unvanquished", "tenebrae",
                                     "wolf", "et", "etut", "ef", "qfusion", "reaction", "darkplaces", "dq", "prophecy",
                                     "sof2", "jk2", "ja"})
                std::printf("  %s\n", game);
            return 0;
        }
        RecordCall("q3map2", argc, argv);
        std::printf("2.5.17n stand-in for Orvane\n"
                    "Usage: q3map2 [stage] [common options...] [stage options...] [stage source file]\n"
                    "       q3map2 -help [stage]\n\n"
                    "Stages:\n"
                    "  -bsp                      BSP Stage\n"
                    "  -vis                      VIS Stage\n"
                    "  -light                    Light Stage\n"
                    "  -info                     Get info about BSP file\n");
        if (KnowsFixAas())
            std::printf("  -fixaas                   Fixing AAS checksum\n");
        std::printf("  -minimap                  MiniMap\n");
        return 0;
    }
    Arguments args = Parse(argc, argv);
    RecordCall("q3map2", argc, argv);
    FeedbackSender out;
    if (!args.connect.empty())
        out.Connect(args.connect);
    // The empty form of a message element, which a listener must accept.
    out.SendEmptyMessage();
    Banner(out, args, argv[0]);

    const std::string mode = ModeFor(args.stage);
    if (mode == "slow")
        SlowPhases(out);
    if (mode == "fail") {
        out.Print(1, std::string("\n--- ") + StageName(args.stage) + " ---\n");
        return Fail(out, "Stand-in failure asked for by Q3MAP2_STANDIN_MODE\n");
    }
    if (mode == "broken") {
        const std::string phase = args.stage == Stage::Bsp ? std::string("BSP") : std::string(StageName(args.stage));
        out.Print(1, "\n--- " + phase + " ---\nentering " + args.map + "\n");
        out.Print(2, "WARNING: Couldn't find image for shader textures/NULL\n");
        out.Print(3, "************ ERROR ************\nLine 12 is incomplete\nFile location be: " + args.map +
                         "\n\n");
        out.Disconnect();
        return 1;
    }
    if (mode == "crash") {
        out.Print(1, std::string("\n--- ") + StageName(args.stage) + " ---\nentering " + args.map + "\n");
        out.SendQueued();
        std::fflush(stdout);
        standin::Crash();
    }
    if (mode == "die") {
        out.Print(1, std::string("\n--- ") + StageName(args.stage) + " ---\nworking");
        out.SendQueued();
        return 0;
    }

    int code = 0;
    switch (args.stage) {
    case Stage::Bsp:
        code = Bsp(out, args, mode);
        if (code == 0 && args.leakTest && (mode == "leak" || mode == "trail"))
            return 0; // stopped at the leak, without a word more
        break;
    case Stage::Vis:
        code = MarkBsp(out, args, "Vis", "VIS", true);
        break;
    case Stage::Light:
        code = MarkBsp(out, args, "Light", "LIGHT", false);
        break;
    case Stage::FixAas:
        code = FixAas(out, args);
        break;
    }
    if (code == 0 && mode == "warn") {
        out.Print(2, "WARNING: stand-in warning one\n");
        out.Print(2, "WARNING: stand-in warning two\n");
    }
    if (code == 0 && mode == "places")
        WarningsWithPlaces(out, args);
    if (code == 0)
        out.Disconnect();
    return code;
}
