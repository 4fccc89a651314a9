// The reports that build servers and scripts read: the JUnit XML checked
// against the schema's rules, and JSON lines parsed as JSON.
#include "JUnitReport.h"
#include "JUnitSchema.h"
#include "JsonLine.h"
#include "JsonProgress.h"
#include "TextEncoding.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

using cli::MapOutcome;
using cli::MapReport;
using testsupport::CheckJUnit;
using testsupport::JUnitDocument;

namespace {

// A base report that tests adjust field by field. What isn't set here, such as the leak point and
// output file, keeps its default, and some tests rely on those being empty.
MapReport Report(const std::string& name, MapOutcome outcome, std::string title)
{
    MapReport report;
    report.mod = "baseq3";
    report.name = report.shown = name;
    report.outcome = outcome;
    report.title = std::move(title);
    // 12.25 has an exact binary form, so it comes back from text without a rounding difference.
    report.seconds = 12.25;
    report.stageLines = {"BSP: done in 0:02", "VIS: done in 0:01"};
    report.logFile = "/home/me/.local/share/Kestrova/Orvane/" + name + ".log";
    return report;
}

// A line as JSON: an object, or a failure naming what is wrong.
QJsonObject ParseLine(const std::string& line)
{
    // Readers split the stream at line breaks, so a break inside a text has to be escaped and the
    // line itself comes without one.
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value.
    // After bad input an empty object is returned and the caller's checks fail as well.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << ": " << line;
    EXPECT_TRUE(doc.isObject()) << line;
    return doc.object();
}

// A missing key and a value that isn't a string both give "". Tests that must tell these apart use
// contains() or isNull().
std::string Str(const QJsonObject& object, const char* name)
{
    return object.value(QString::fromLatin1(name)).toString().toStdString();
}

} // namespace

// Each way a map's build ends, alone and all together in one report.
TEST(JUnitReport, EachOutcomeMeetsTheSchemaAndIsToldAsBuildServersShowIt)
{
    MapReport leaked = Report("leaky", MapOutcome::Leaked, "Map leaked");
    // The coordinates are written without needless zeros: 128 stays "128", while 32.5 keeps its
    // fraction.
    leaked.leakPoint = feedback::Point3{128, -64, 32.5};
    leaked.leakDetail = "First leak point (128 -64 32.5). The compiler wrote the leak trail next to the map.";
    MapReport failed = Report("broken", MapOutcome::Failed, "Failed at LIGHT");
    failed.stageLines.push_back("LIGHT: failed in 0:03 (Exit code 1)");
    // Only this report has an output file, so it alone takes the "output: " check in the loop.
    failed.outputFile = "/home/me/.local/share/Kestrova/Orvane/broken.out";
    MapReport warned = Report("box", MapOutcome::Built, "Build succeeded with 2 warnings");
    warned.warnings = 2;
    struct Case {
        const char* name;
        MapReport report;
        // The empty result is a pass, which JUnit shows as a test case with no child element.
        std::string result; // "", "failure", "error", "skipped"
        std::string type;
        std::string message;
    };
    // Warnings still pass. Failed and leaked maps are failures, a map that couldn't be built is an
    // error, and maps that are up to date or stopped are skipped. For "Up to date" and "Build
    // stopped" the message is a fixed text, not the title.
    const Case cases[] = {
        {"built with warnings", warned, "", "", ""},
        {"failed", failed, "failure", "failed", "Failed at LIGHT"},
        {"leaked", leaked, "failure", "leak", "Map leaked: first leak point (128 -64 32.5)"},
        {"leaked, no point known", Report("leaky2", MapOutcome::Leaked, "Map leaked"), "failure", "leak",
         "Map leaked"},
        {"not built", Report("nothing", MapOutcome::NotBuilt, "Nothing to build: every stage of nothing.bsp is None"),
         "error", "not built", "Nothing to build: every stage of nothing.bsp is None"},
        {"up to date", Report("same", MapOutcome::UpToDate, "Up to date"), "skipped", "", "up to date"},
        {"stopped", Report("halted", MapOutcome::Stopped, "Build stopped"), "skipped", "", "stopped"},
        {"stopped before it started", Report("later", MapOutcome::StoppedBeforeStart, "stopped before it started"),
         "skipped", "", "stopped before it started"},
    };
    std::vector<MapReport> all;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        all.push_back(c.report);
        const std::string xml = cli::JUnitXml({c.report}, cli::JUnitRun{30, "2026-12-16T05:30:22", "builder-2"});
        const JUnitDocument doc = CheckJUnit(xml);
        EXPECT_TRUE(doc.Valid()) << testing::PrintToString(doc.problems) << "\n" << xml;
        // ASSERT here and for the cases, because the lines after them index into the lists.
        ASSERT_EQ(doc.suites.size(), 1u) << xml;
        EXPECT_EQ(doc.suites[0].name, "orvane");
        ASSERT_EQ(doc.suites[0].cases.size(), 1u) << xml;
        const testsupport::JUnitCase& testCase = doc.suites[0].cases[0];
        EXPECT_EQ(testCase.classname, "baseq3");
        EXPECT_EQ(testCase.name, c.report.name);
        EXPECT_DOUBLE_EQ(testCase.time, 12.25);
        EXPECT_EQ(testCase.result, c.result) << xml;
        EXPECT_EQ(testCase.type, c.type);
        EXPECT_EQ(testCase.message, c.message);
        // The stage lines, the warnings counted and the files.
        EXPECT_NE(testCase.out.find("BSP: done in 0:02\nVIS: done in 0:01\n"), std::string::npos) << testCase.out;
        EXPECT_NE(testCase.out.find("warnings: " + std::to_string(c.report.warnings) + "\n"), std::string::npos);
        EXPECT_NE(testCase.out.find("log: " + c.report.logFile + "\n"), std::string::npos) << testCase.out;
        if (!c.report.outputFile.empty()) {
            EXPECT_NE(testCase.out.find("output: " + c.report.outputFile), std::string::npos) << testCase.out;
        }
    }
    // The same reports in one suite, this time with the run's two texts empty, which must still
    // meet the schema.
    const std::string xml = cli::JUnitXml(all, cli::JUnitRun{30, "", ""});
    const JUnitDocument doc = CheckJUnit(xml);
    EXPECT_TRUE(doc.Valid()) << testing::PrintToString(doc.problems) << "\n" << xml;
    // Of the 8 maps, "broken", "leaky" and "leaky2" are the 3 failures, "nothing" is the error,
    // and "same", "halted" and "later" are skipped; "box" is the one that passes.
    EXPECT_NE(xml.find("tests=\"8\" failures=\"3\" errors=\"1\" skipped=\"3\""), std::string::npos) << xml;
    // The capital F and the full stop occur only in leakDetail, so the message's "first leak
    // point" can't satisfy this check.
    EXPECT_NE(xml.find("First leak point (128 -64 32.5)."), std::string::npos) << "the leak's text: " << xml;
}

TEST(JUnitReport, ARunWithNoMapsIsAnEmptySuite)
{
    const std::string xml = cli::JUnitXml({}, cli::JUnitRun{0.5, "2026-12-16T05:30:22", ""});
    const JUnitDocument doc = CheckJUnit(xml);
    EXPECT_TRUE(doc.Valid()) << testing::PrintToString(doc.problems) << "\n" << xml;
    ASSERT_EQ(doc.suites.size(), 1u);
    EXPECT_TRUE(doc.suites[0].cases.empty());
}

// Paths and compiler text are any bytes: the report stays well-formed UTF-8
// and says what it can of them.
TEST(JUnitReport, NamesAndTextOfAnyBytesKeepTheReportWellFormed)
{
    // The name holds all five characters that XML reserves, and the parsed name has to give them
    // back unchanged.
    MapReport odd = Report("a<b>&\"c'", MapOutcome::Failed, "Failed at \"LIGHT\" <&>\nline two");
    // The literal is split because a hex escape runs on as long as hex digits follow, and "d" is
    // one.
    odd.mod = "m\xF6" "d";                                  // Latin-1, not UTF-8
    odd.logFile = "/maps/\xC3\xBCmlaut\x01\x1B[31m.log";    // UTF-8, then control characters
    // U+FFFF and a surrogate, a CDATA end, a tab and a CR
    odd.stageLines = {"LIGHT: failed (\xEF\xBF\xBF\xED\xA0\x80 ]]> )\tend\r"};
    const std::string xml = cli::JUnitXml({odd}, cli::JUnitRun{});
    // ValidUtf8 replaces bad bytes, so text that comes back unchanged had none.
    EXPECT_EQ(cli::ValidUtf8(xml), xml) << "not UTF-8";
    const JUnitDocument doc = CheckJUnit(xml);
    ASSERT_TRUE(doc.Valid()) << testing::PrintToString(doc.problems) << "\n" << xml;
    const testsupport::JUnitCase& testCase = doc.suites.at(0).cases.at(0);
    EXPECT_EQ(testCase.name, "a<b>&\"c'");
    // The lone byte F6 becomes one U+FFFD, whose UTF-8 form is EF BF BD.
    EXPECT_EQ(testCase.classname, "m\xEF\xBF\xBD" "d");
    // An XML parser turns a raw line break in an attribute into a space, so the break survives
    // only as a character reference.
    EXPECT_EQ(testCase.message, "Failed at \"LIGHT\" <&>\nline two") << "the line break kept in the attribute";
    // XML 1.0 has no way to write 01 or 1B, not even as a reference, so each becomes U+FFFD. The
    // "[31m" after them is plain text and stays.
    EXPECT_NE(testCase.out.find("/maps/\xC3\xBCmlaut\xEF\xBF\xBD\xEF\xBF\xBD[31m.log"), std::string::npos)
        << testCase.out;
    // Four replacements: one for U+FFFF, which is good UTF-8 but no XML character, and three for
    // the surrogate, one for each of its bytes. The CR has to be written as a reference, since a
    // parser reads a raw CR LF as a single LF.
    EXPECT_NE(testCase.out.find("(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD ]]> )\tend\r\n"), std::string::npos)
        << testCase.out;
}

TEST(JsonLines, TextOfAnyBytesIsAValidJsonString)
{
    struct Case {
        const char* name;
        std::string text;
        std::string expected; // as JSON reads it back
    };
    // Bad UTF-8 is replaced byte by byte, so the cut E2 82 gives two U+FFFD and the surrogate
    // three. Control characters stay, as JSON can escape them. The NUL is added as a string of
    // length 1, because a plain literal would end there.
    const Case cases[] = {
        {"plain", "box (othermod)", "box (othermod)"},
        {"quotes and backslashes", "C:\\maps\\\"box\".map", "C:\\maps\\\"box\".map"},
        {"line breaks and tabs", "one\ntwo\r\tthree", "one\ntwo\r\tthree"},
        {"control characters", std::string("a\x01\x1F\x7F", 4) + std::string(1, '\0') + "b",
         std::string("a\x01\x1F\x7F", 4) + std::string(1, '\0') + "b"},
        {"UTF-8", "maps/\xC3\xBCmlaut.map \xF0\x9F\x97\xBA", "maps/\xC3\xBCmlaut.map \xF0\x9F\x97\xBA"},
        {"Latin-1 bytes", "m\xF6" "d", "m\xEF\xBF\xBD" "d"},
        {"a cut sequence at the end", "ab\xE2\x82", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"an overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = cli::JsonLine().Text("text", c.text).Number("n", 2.5).Object();
        const QJsonObject object = ParseLine(line);
        EXPECT_EQ(object.value("text").toString().toUtf8().toStdString(), c.expected) << line;
        // The number follows the text in the object, so reading it back also shows that the string
        // ended where it should.
        EXPECT_EQ(object.value("n").toDouble(), 2.5);
    }
    // Numbers are rounded to a limited count of decimals, so -0.0001 reads back as zero; a minus
    // sign left on it would compare equal to 0.0. JSON has no NaN, so null stands in for it.
    const QJsonObject numbers = ParseLine(cli::JsonLine()
                                              .Number("whole", 12.0)
                                              .Number("small", -0.0001)
                                              .Number("nan", std::nan(""))
                                              .Number("big", 1e300)
                                              .Object());
    EXPECT_EQ(numbers.value("whole").toDouble(), 12.0);
    EXPECT_EQ(numbers.value("small").toDouble(), 0.0);
    EXPECT_TRUE(numbers.value("nan").isNull());
    // Written out in full, this value has 301 digits, so it must not be cut to fit a short buffer.
    EXPECT_EQ(numbers.value("big").toDouble(), 1e300);
}

// A map's build followed through views as the queue hands them out: each
// change is told once, in order, as JSON.
TEST(JsonLines, AMapsProgressIsToldAsItHappens)
{
    using buildqueue::MapState;
    buildqueue::MapView waiting;
    waiting.map = "box (othermod)";
    waiting.name = "box";
    // Each view is a copy of the one before with a few fields changed, so a step's events come
    // from those changes alone.
    buildqueue::MapView bsp = waiting;
    bsp.state = MapState::Running;
    bsp.started = {"BSP"};
    bsp.stage = "BSP";
    buildqueue::MapView phase = bsp;
    phase.phase = "SlowPortalFlow";
    phase.fraction = 0.42;
    buildqueue::MapView further = phase;
    // 0.42 and 0.429 both count as 42 percent: the value is cut, not rounded to 43. The step
    // between them therefore tells nothing.
    further.fraction = 0.429;
    buildqueue::MapView light = further;
    light.started = {"BSP", "VIS", "LIGHT"}; // VIS started and ended between two looks
    light.stage = "LIGHT";
    // Clearing the phase and the fraction is no event of its own; the step to this view tells only
    // of stages.
    light.phase = "";
    light.fraction.reset();
    const cli::JsonMap map{"box", "othermod", "box (othermod)"};
    struct Step {
        const buildqueue::MapView* before;
        const buildqueue::MapView* now;
        std::vector<std::string> events; // "event stage detail"
    };
    // Stage events come from what is new in started, not from the current stage, so VIS is told
    // although no view shows it running. Two equal views give no lines.
    const Step steps[] = {
        {&waiting, &waiting, {}},
        {&waiting, &bsp, {"stage BSP running"}},
        {&bsp, &phase, {"phase BSP SlowPortalFlow", "progress BSP 42"}},
        {&phase, &further, {}},
        {&further, &light, {"stage VIS running", "stage LIGHT running"}},
    };
    for (const Step& step : steps) {
        std::vector<std::string> events;
        // Both views are passed in, so a line depends only on the difference between them and the
        // steps can be checked one at a time.
        for (const std::string& line : cli::JsonProgressLines(map, *step.before, *step.now)) {
            const QJsonObject object = ParseLine(line);
            EXPECT_EQ(Str(object, "map"), "box");
            EXPECT_EQ(Str(object, "mod"), "othermod");
            EXPECT_EQ(Str(object, "shown"), "box (othermod)");
            std::string event = Str(object, "event") + " " + Str(object, "stage");
            if (object.contains("state"))
                event += " " + Str(object, "state");
            // The phase is added for phase events only, so a progress line may carry one too
            // without changing the expected text.
            if (object.contains("phase") && Str(object, "event") == "phase")
                event += " " + Str(object, "phase");
            if (object.contains("percent"))
                event += " " + std::to_string(object.value("percent").toInt());
            events.push_back(event);
        }
        // Comparing the whole list also catches events that are out of order, repeated or
        // unexpected.
        EXPECT_EQ(events, step.events);
    }
}

TEST(JsonLines, EndStartAndSummaryLinesCarryTheOutcomeAndFiles)
{
    MapReport leaked = Report("leaky", MapOutcome::Leaked, "Map leaked");
    leaked.leakPoint = feedback::Point3{128, -64, 32.5};
    leaked.warnings = 1;
    const QJsonObject end = ParseLine(cli::JsonEndLine(leaked));
    EXPECT_EQ(Str(end, "event"), "end");
    EXPECT_EQ(Str(end, "state"), "ended");
    EXPECT_EQ(Str(end, "outcome"), "leaked");
    EXPECT_EQ(Str(end, "title"), "Map leaked");
    EXPECT_EQ(end.value("seconds").toDouble(), 12.25);
    EXPECT_EQ(end.value("warnings").toInt(), 1);
    EXPECT_EQ(end.value("leak").toObject().value("z").toDouble(), 32.5);
    EXPECT_EQ(Str(end, "log"), leaked.logFile);
    // A missing key reads as undefined, for which isNull() is false, so "output" has to be there
    // with the value null.
    EXPECT_TRUE(end.value("output").isNull());

    const QJsonObject notBuilt = ParseLine(cli::JsonEndLine(Report("x", MapOutcome::NotBuilt, "there is no map file")));
    EXPECT_EQ(Str(notBuilt, "state"), "not started");
    EXPECT_EQ(Str(notBuilt, "outcome"), "not built");
    // Unlike "output", the leak is left out altogether when there is none.
    EXPECT_FALSE(notBuilt.contains("leak"));

    // "maps" counts those this run builds and "given" those named before sharing: 12 maps in 4
    // even shares leave 3.
    const QJsonObject start = ParseLine(cli::JsonStartLine(3, 12, "2/4"));
    EXPECT_EQ(start.value("maps").toInt(), 3);
    EXPECT_EQ(start.value("given").toInt(), 12);
    EXPECT_EQ(Str(start, "shard"), "2/4");
    // A run without sharing still has the key, with null instead of an empty text.
    EXPECT_TRUE(ParseLine(cli::JsonStartLine(1, 1, "")).value("shard").isNull());

    const QJsonObject summary = ParseLine(cli::JsonSummaryLine(
        {leaked, Report("a", MapOutcome::Built, ""), Report("b", MapOutcome::UpToDate, "")}, "report.xml", 2));
    EXPECT_EQ(summary.value("maps").toInt(), 3);
    EXPECT_EQ(summary.value("built").toInt(), 1);
    // A leak has a count of its own here and isn't added to "failed", whereas the JUnit report
    // counts it as a failure.
    EXPECT_EQ(summary.value("leaked").toInt(), 1);
    // This key is spelled with underscores, while outcome values such as "not built" have spaces.
    EXPECT_EQ(summary.value("up_to_date").toInt(), 1);
    EXPECT_EQ(summary.value("failed").toInt(), 0);
    EXPECT_EQ(Str(summary, "junit"), "report.xml");
    EXPECT_EQ(summary.value("status").toInt(), 2);
}
