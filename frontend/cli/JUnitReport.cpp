/*
 * Turns the outcomes of a build run into a JUnit XML document. JUnitXml counts the outcomes,
 * writes the head with the totals and appends one test case per map, in the order given. Text from
 * the reports stays raw until it is put into the XML, where it passes through XmlEscaped once, in
 * its attribute or its element form. The counting helpers and the switch in TestCase sort the same
 * outcomes separately and must agree, or the totals won't match the elements.
 */
#include "JUnitReport.h"

#include "TextEncoding.h"

#include <cstdio>

namespace cli {
namespace {

std::string Seconds(double seconds)
{
    char text[64];
    // Three decimals, with negative times raised to zero: 75.5 gives 75.500 and -1 gives 0.000.
    std::snprintf(text, sizeof text, "%.3f", seconds < 0 ? 0.0 : seconds);
    return text;
}

std::string Attribute(const char* name, const std::string& value)
{
    // Starts with a space so that attributes can be joined directly after a tag name. The value is
    // escaped here, so callers must pass it raw; the name is written as it is.
    return std::string(" ") + name + "=\"" + XmlEscaped(value) + "\"";
}

bool IsFailure(MapOutcome outcome)
{
    // These are the outcomes for which TestCase writes a failure element; a new one must be added
    // in both places.
    return outcome == MapOutcome::Failed || outcome == MapOutcome::Leaked;
}

bool IsSkipped(MapOutcome outcome)
{
    // A map that was up to date counts as skipped, not as passed, because nothing was built for it
    // in this run.
    return outcome == MapOutcome::Stopped || outcome == MapOutcome::StoppedBeforeStart ||
           outcome == MapOutcome::UpToDate;
}

std::string SystemOut(const MapReport& map)
{
    // Returns plain text that TestCase escapes as a whole; escaping a line here would do it twice
    // and turn & into &amp;amp;.
    std::string text = (map.title.empty() ? OutcomeWord(map.outcome) : map.title) + "\n";
    if (!map.buildPath.empty())
        text += "path: " + map.buildPath + "\n";
    for (const std::string& line : map.stageLines)
        text += line + "\n";
    text += "warnings: " + std::to_string(map.warnings) + "\n";
    if (!map.logFile.empty())
        text += "log: " + map.logFile + "\n";
    if (!map.outputFile.empty())
        text += "output: " + map.outputFile + "\n";
    return text;
}

std::string TestCase(const MapReport& map)
{
    // A map without a mod gets the class name orvane, so the attribute is not left empty.
    std::string xml = "    <testcase" + Attribute("classname", map.mod.empty() ? "orvane" : map.mod) +
                      Attribute("name", map.name) + Attribute("time", Seconds(map.seconds)) + ">\n";
    switch (map.outcome) {
    case MapOutcome::Failed:
        xml += "      <failure" + Attribute("type", "failed") + Attribute("message", map.title) + ">" +
               XmlEscaped(map.title, false) + "</failure>\n";
        break;
    case MapOutcome::Leaked: {
        std::string message = map.title.empty() ? "Map leaked" : map.title;
        // The point is added to the message only when it is known. The message also serves as the
        // element's text if there is no leak detail.
        if (map.leakPoint)
            message += ": first leak point " + PointText(*map.leakPoint);
        xml += "      <failure" + Attribute("type", "leak") + Attribute("message", message) + ">" +
               XmlEscaped(map.leakDetail.empty() ? message : map.leakDetail, false) + "</failure>\n";
        break;
    }
    // An error rather than a failure: the map could not be put to a build at all, and JUnitXml
    // counts it apart from the failures.
    case MapOutcome::NotBuilt:
        xml += "      <error" + Attribute("type", "not built") + Attribute("message", map.title) + ">" +
               XmlEscaped(map.title, false) + "</error>\n";
        break;
    case MapOutcome::Stopped:
    case MapOutcome::StoppedBeforeStart:
    case MapOutcome::UpToDate:
        xml += "      <skipped" + Attribute("message", OutcomeWord(map.outcome)) + "/>\n";
        break;
    case MapOutcome::Built:
        break;
    }
    // Added for each outcome, after the result element if there is one, so a passed map carries
    // its warnings and file paths too.
    xml += "      <system-out>" + XmlEscaped(SystemOut(map), false) + "</system-out>\n";
    return xml + "    </testcase>\n";
}

} // namespace

std::string XmlEscaped(const std::string& text, bool attribute)
{
    // Invalid bytes are dealt with first, so the loop can copy multibyte characters byte by byte
    // and rely on whole sequences in its check below.
    const std::string valid = ValidUtf8(text);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const char c = valid[i];
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters, so each accented letter would be replaced. The unsigned value
        // prevents that.
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        // References in attribute values, which XML readers would turn
        // into spaces; a CR anywhere, which they would drop.
        case '\n':
            out += attribute ? "&#10;" : "\n";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\t':
            out += attribute ? "&#9;" : "\t";
            break;
        default:
            // XML 1.0 has no other control characters, nor U+FFFE and U+FFFF.
            if (byte < 0x20)
                out += "\xEF\xBF\xBD";
            else if (byte == 0xEF && i + 2 < valid.size() && valid[i + 1] == '\xBF' &&
                     (valid[i + 2] == '\xBE' || valid[i + 2] == '\xBF')) {
                out += "\xEF\xBF\xBD";
                // Skips the other two bytes of the three-byte character; the loop's own step
                // passes the first.
                i += 2;
            } else
                out += c;
        }
    }
    return out;
}

std::string JUnitXml(const std::vector<MapReport>& maps, const JUnitRun& run)
{
    // Each map adds to at most one of the three. With one built, one leaked, one not built and one
    // up to date, the result is 4 tests, 1 failure, 1 error and 1 skipped.
    int failures = 0;
    int errors = 0;
    int skipped = 0;
    for (const MapReport& map : maps) {
        failures += IsFailure(map.outcome) ? 1 : 0;
        errors += map.outcome == MapOutcome::NotBuilt ? 1 : 0;
        skipped += IsSkipped(map.outcome) ? 1 : 0;
    }
    // Used for both the outer element and its single suite, whose totals are the same. The time is
    // that of the whole run, which can be less than the maps' sum when builds overlap.
    const std::string counts = Attribute("tests", std::to_string(maps.size())) +
                               Attribute("failures", std::to_string(failures)) +
                               Attribute("errors", std::to_string(errors)) +
                               Attribute("skipped", std::to_string(skipped)) + Attribute("time", Seconds(run.seconds));
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites" + Attribute("name", "orvane") + counts + ">\n";
    xml += "  <testsuite" + Attribute("name", "orvane") + counts;
    // An empty timestamp or host name is left out rather than written as an empty attribute.
    if (!run.timestamp.empty())
        xml += Attribute("timestamp", run.timestamp);
    if (!run.hostname.empty())
        xml += Attribute("hostname", run.hostname);
    xml += ">\n";
    for (const MapReport& map : maps)
        xml += TestCase(map);
    xml += "  </testsuite>\n</testsuites>\n";
    return xml;
}

} // namespace cli
