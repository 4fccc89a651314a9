// The stand-in compiler's streams, in each of its modes, read by the
// progress reader.

#include "FeedbackFrames.h"
#include "LoopbackPeer.h"
#include "ProgressReader.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

using namespace testsupport;
using feedback::StageEvent;
using feedback::StageEventKind;

namespace {

// What one stand-in stage sent and did.
struct StandinRun {
    std::string stream; // the bytes it sent
    RunOutput run;      // its console and exit status
    bool bsp = false;   // the .bsp is beside the map
    bool prt = false;   // and the portal file
};

// One stage of box.map, as `mapName` and with its text changed by `edit`,
// in the mode.
StandinRun RunStandin(const std::string& stageSwitch, const std::string& mode, const std::string& mapName = "box",
                      const std::function<void(std::string&)>& edit = nullptr)
{
    TempFolder folder;
    std::string text = ReadFile(std::string(ORVANE_TEST_DATA) + "/box.map");
    if (edit)
        edit(text);
    const std::filesystem::path map = folder / (mapName + ".map");
    WriteFile(map, text);
    const int listener = loopback::Listen();
    const long port = loopback::PortOf(listener);
    ScopedEnv modeVariable("Q3MAP2_STANDIN_MODE", mode);
    ScopedEnv step("Q3MAP2_STANDIN_STEP_MS", std::string("1"));
    std::vector<std::string> argv = {BinFolder() + "q3map2-standin"};
    if (!stageSwitch.empty())
        argv.push_back(stageSwitch);
    argv.insert(argv.end(), {"-connect", "127.0.0.1:" + std::to_string(port), map.string()});
    if (!stageSwitch.empty())
        RunProgram({BinFolder() + "q3map2-standin", map.string()}); // the .bsp it needs
    RunOutput run;
    std::thread compiler([&] { run = RunProgram(argv); });
    std::string bytes;
    const int connection = ::accept(listener, nullptr, nullptr);
    if (connection >= 0) {
        loopback::SetTimeouts(connection);
        char buffer[4096];
        for (ssize_t n; (n = ::recv(connection, buffer, sizeof buffer, 0)) > 0;)
            bytes.append(buffer, static_cast<std::size_t>(n));
        ::close(connection);
    }
    compiler.join();
    ::close(listener);
    StandinRun result;
    result.stream = std::move(bytes);
    result.run = std::move(run);
    result.bsp = std::filesystem::exists(folder / (mapName + ".bsp"));
    result.prt = std::filesystem::exists(folder / (mapName + ".prt"));
    return result;
}

// The bytes the stand-in sends for one stage of box.map in the mode.
std::string StandinStream(const std::string& stageSwitch, const std::string& mode)
{
    return RunStandin(stageSwitch, mode).stream;
}

// The frames of a stream after its first, each as its text.
std::vector<std::string> FramesAfterTheFirst(std::string_view stream)
{
    std::vector<std::string> frames;
    while (stream.size() >= 4) {
        std::size_t length = 0;
        for (int b = 3; b >= 0; --b)
            length = (length << 8) | static_cast<unsigned char>(stream[static_cast<std::size_t>(b)]);
        stream.remove_prefix(4);
        frames.emplace_back(stream.substr(0, length));
        stream.remove_prefix(std::min(length, stream.size()));
    }
    if (!frames.empty())
        frames.erase(frames.begin());
    return frames;
}

// The place a warning or a leak names, as " brush 0 1", " point 1 2 3",
// " polygon 4", " trail 4"; empty when none.
std::string Place(const StageEvent& e)
{
    char point[96] = "";
    if (!e.points.empty())
        std::snprintf(point, sizeof point, "%g %g %g", e.points[0].x, e.points[0].y, e.points[0].z);
    switch (e.place) {
    case feedback::PlaceKind::None:
        return "";
    case feedback::PlaceKind::Brush:
        return " brush " + std::to_string(e.entity) + " " + std::to_string(e.brush);
    case feedback::PlaceKind::Point:
        return std::string(" point ") + point;
    case feedback::PlaceKind::Polygon:
        return " polygon " + std::to_string(e.points.size());
    case feedback::PlaceKind::Trail:
        return " trail " + std::to_string(e.points.size());
    }
    return "";
}

std::vector<std::string> Summary(const std::vector<std::string>& pieces)
{
    feedback::ProgressReader reader;
    std::vector<StageEvent> events;
    for (const std::string& piece : pieces) {
        std::vector<StageEvent> more = reader.Feed(piece);
        events.insert(events.end(), more.begin(), more.end());
    }
    std::vector<StageEvent> more = reader.Close();
    events.insert(events.end(), more.begin(), more.end());
    std::vector<std::string> lines;
    for (const StageEvent& e : events) {
        switch (e.kind) {
        case StageEventKind::Phase:
            lines.push_back("phase " + e.text);
            break;
        case StageEventKind::Progress:
            lines.push_back("progress " + std::to_string(static_cast<int>(e.fraction * 10 + 0.5)) +
                            (e.seconds >= 0 ? " done" : ""));
            break;
        case StageEventKind::Warning:
            lines.push_back("warning" + Place(e));
            break;
        case StageEventKind::Error:
            lines.push_back("error");
            break;
        case StageEventKind::Leak:
            lines.push_back(e.point ? "leak " + std::to_string(static_cast<int>(e.point->x)) + " " +
                                          std::to_string(static_cast<int>(e.point->y)) + " " +
                                          std::to_string(static_cast<int>(e.point->z)) + Place(e)
                                    : "leak");
            break;
        case StageEventKind::Select:
            lines.push_back("select " + std::to_string(e.entity) + " " + std::to_string(e.brush));
            break;
        case StageEventKind::CleanEnd:
            lines.push_back("clean end");
            break;
        case StageEventKind::UncleanEnd:
            lines.push_back("unclean end");
            break;
        case StageEventKind::Text:
            break;
        }
    }
    return lines;
}

TEST(StandinStreams, EachModeReadsAsItShould)
{
    using Lines = std::vector<std::string>;
    std::vector<std::string> slow;
    for (const char* phase : {"SlowPortalFlow", "SlowLightmaps", "SlowFinish"}) {
        slow.push_back(std::string("phase ") + phase);
        for (int tenth = 0; tenth < 10; ++tenth)
            slow.push_back("progress " + std::to_string(tenth));
        slow.push_back("progress 10 done");
    }
    Lines places = {"phase BSP", "warning", "warning"};
    places.insert(places.end(), 12, "warning");
    places.insert(places.end(), {"select 0 1", "warning brush 0 1", "select 0 3", "warning brush 0 3",
                                 "warning point 0.5 0.5 128.5", "warning polygon 4", "clean end"});
    Lines slowVis = slow;
    slowVis.insert(slowVis.end(), {"phase Vis", "phase LoadBSPFile", "clean end"});
    struct Case {
        const char* name;
        std::string stage;
        std::string mode;
        Lines expected;
    };
    const Case cases[] = {
        {"normal BSP", "", "", {"phase BSP", "warning", "warning", "clean end"}},
        {"normal LIGHT", "-light", "", {"phase Light", "phase LoadBSPFile", "clean end"}},
        {"slow VIS", "-vis", "vis:slow", slowVis},
        {"warn", "-light", "warn", {"phase Light", "phase LoadBSPFile", "warning", "warning", "clean end"}},
        {"fail", "-light", "light:fail", {"phase light", "warning", "error", "clean end"}},
        {"leak", "", "bsp:leak",
         {"phase BSP", "warning", "warning", "select 2 0", "warning brush 2 0", "leak 128 280 128 trail 2",
          "clean end"}},
        // box.map's planes reach to x 273; its light, entity 2, stands at 0 0 192.
        {"trail", "", "bsp:trail",
         {"phase BSP", "warning", "warning", "select 2 0", "warning brush 2 0", "leak 337 0 192 trail 4",
          "clean end"}},
        {"places", "", "bsp:places", places},
        {"die", "-vis", "bsp:fail,vis:die", {"phase vis", "unclean end"}},
        // With -leaktest the compiler stops at the leak without a word more.
        {"leak test", "-leaktest", "bsp:leak",
         {"phase BSP", "warning", "warning", "select 2 0", "warning brush 2 0", "leak 128 280 128 trail 2",
          "unclean end"}},
        // The BSP stage before it leaked and wrote no portal file.
        {"VIS after a leak", "-vis", "bsp:leak", {"phase Vis", "phase LoadBSPFile", "warning", "error", "clean end"}},
        {"another stage's mode", "-vis", "light:fail", {"phase Vis", "phase LoadBSPFile", "clean end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stream = StandinStream(c.stage, c.mode);
        ASSERT_FALSE(stream.empty());
        const Lines whole = Summary({stream});
        EXPECT_EQ(whole, c.expected);
        std::vector<std::string> bytes;
        for (char ch : stream)
            bytes.emplace_back(1, ch);
        EXPECT_EQ(Summary(bytes), whole);
    }
}

// As the real compiler, the stand-in can't send text that is not plain
// ASCII: from the message that holds such a byte on, every message goes out
// empty, "Disconnecting" never comes, and the stage ends as it would, with
// every line on its console.
TEST(StandinStreams, TextThatIsNotPlainAsciiEmptiesEveryMessageFromThere)
{
    const std::string emptyMessage = "<message level=\"1\"/>";
    struct Case {
        const char* name;
        std::string stage;
        std::string mapName;
        bool textureRenamed; // box.map's floor texture named "béton"
        std::vector<std::string> expected;
        std::size_t sentWhole; // frames after the header sent as they were, before the empty ones
    };
    const Case cases[] = {
        // "entering <map>" comes in the first batch of text.
        {"a map path: BSP", "", "\xc3\xbcmlaut", false, {"unclean end"}, 1},
        {"a map path: LIGHT", "-light", "\xc3\xbcmlaut", false, {"unclean end"}, 1},
        // The banner and the stage's first lines go out; the warning naming
        // the texture, and all after it, do not.
        {"a texture name", "", "box", true, {"phase BSP", "unclean end"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StandinRun standin = RunStandin(c.stage, "", c.mapName, [&](std::string& text) {
            if (!c.textureRenamed)
                return;
            for (std::size_t at = text.find("base_floor/concrete"); at != std::string::npos;
                 at = text.find("base_floor/concrete", at))
                text.replace(at, 19, "base_floor/b\xc3\xa9ton");
        });
        EXPECT_EQ(standin.run.exitCode, 0) << standin.run.output;
        EXPECT_TRUE(standin.bsp);
        EXPECT_TRUE(standin.prt);
        EXPECT_NE(standin.run.output.find("Disconnecting\n"), std::string::npos) << "the console has it all";
        EXPECT_EQ(Summary({standin.stream}), c.expected);
        // On the wire: the first empty message, whole messages, then only
        // empty ones, never a byte that is not plain ASCII.
        const std::vector<std::string> frames = FramesAfterTheFirst(standin.stream);
        ASSERT_GT(frames.size(), c.sentWhole);
        EXPECT_EQ(frames[0], emptyMessage);
        for (std::size_t i = 1; i < frames.size(); ++i) {
            SCOPED_TRACE(frames[i]);
            EXPECT_EQ(frames[i] == emptyMessage, i >= c.sentWhole);
        }
        EXPECT_TRUE(std::none_of(standin.stream.begin(), standin.stream.end(), [](char ch) { return ch & 0x80; }));
        EXPECT_EQ(standin.stream.find("Disconnecting"), std::string::npos);
    }
}

// What the stand-in does beside the map when the map leaks, without a
// stream: as the real compiler, it says so on its console and writes the
// trail; the .bsp comes without a portal file, so VIS fails, and with
// -leaktest it stops at the leak.
TEST(StandinCompiler, LeaksBesideTheMapAsTheRealCompilerDoes)
{
    TempFolder folder;
    const std::filesystem::path map = folder / "box.map";
    std::filesystem::copy_file(std::string(ORVANE_TEST_DATA) + "/box.map", map);
    const std::string standin = BinFolder() + "q3map2-standin";
    ScopedEnv mode("Q3MAP2_STANDIN_MODE", std::string("bsp:leak"));
    WriteFile(folder / "box.prt", "PRT1\n"); // an earlier build's

    const RunOutput bsp = RunProgram({standin, "-meta", map.string()});
    EXPECT_EQ(bsp.exitCode, 0) << bsp.output;
    EXPECT_NE(bsp.output.find("Entity 2, Brush 0: Entity leaked\nMAP LEAKED\n"), std::string::npos) << bsp.output;
    EXPECT_EQ(ReadFile(folder / "box.lin"), "128.000000 280.000000 128.000000\n0.000000 0.000000 192.000000\n");
    EXPECT_TRUE(std::filesystem::exists(folder / "box.bsp"));
    EXPECT_FALSE(std::filesystem::exists(folder / "box.prt"));

    const RunOutput vis = RunProgram({standin, "-vis", "-fast", map.string()});
    EXPECT_EQ(vis.exitCode, 1) << vis.output;
    EXPECT_NE(vis.output.find("couldn't read " + (folder / "box.prt").string()), std::string::npos) << vis.output;
    EXPECT_EQ(ReadFile(folder / "box.bsp").find("VIS"), std::string::npos);
    const RunOutput light = RunProgram({standin, "-light", "-fast", map.string()});
    EXPECT_EQ(light.exitCode, 0) << "LIGHT needs no portals: " << light.output;

    std::filesystem::remove(folder / "box.bsp");
    std::filesystem::remove(folder / "box.lin");
    const RunOutput test = RunProgram({standin, "-meta", "-leaktest", map.string()});
    EXPECT_EQ(test.exitCode, 0) << test.output;
    EXPECT_NE(test.output.find("MAP LEAKED"), std::string::npos) << test.output;
    EXPECT_TRUE(std::filesystem::exists(folder / "box.lin"));
    EXPECT_FALSE(std::filesystem::exists(folder / "box.bsp"));
    EXPECT_FALSE(std::filesystem::exists(folder / "box.prt"));

    // A sealed map with -leaktest builds as ever.
    std::filesystem::remove(folder / "box.lin");
    ScopedEnv sealed("Q3MAP2_STANDIN_MODE", std::nullopt);
    const RunOutput whole = RunProgram({standin, "-meta", "-leaktest", map.string()});
    EXPECT_EQ(whole.exitCode, 0) << whole.output;
    EXPECT_TRUE(std::filesystem::exists(folder / "box.bsp"));
    EXPECT_TRUE(std::filesystem::exists(folder / "box.prt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "box.lin"));
}

} // namespace
