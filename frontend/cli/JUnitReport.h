#pragma once

#include "MapReport.h"

#include <string>
#include <vector>

// The JUnit XML report of `orvane --build --junit FILE`, as build servers
// (GitLab, GitHub Actions' report actions, Jenkins, Buildkite) read test
// reports: one test suite named "orvane", one test case per map.
namespace cli {

// What the report says of the whole run.
struct JUnitRun {
    double seconds = 0;    // the whole build's time
    std::string timestamp; // when it started, "2026-12-16T05:30:22"; left out when empty
    std::string hostname;  // left out when empty
};

// The report: <testsuites> holding one <testsuite name="orvane"> with the
// counts (tests, failures, errors, skipped) and a <testcase> per map in the
// given order: classname the mod folder, name the map, time in seconds. A
// failed build and a leak have a <failure> (type "failed" or "leak"; a
// leak's message names the first leak point), a map that could not be
// built an <error> (type "not built"), a map that was stopped, stopped
// before it started, or up to date a <skipped> with that message. Each case's
// <system-out> has the outcome, the stage lines, the warnings counted and
// the log and output files. Text is escaped for XML: bytes that are not
// UTF-8 and control characters XML can't hold become U+FFFD.
std::string JUnitXml(const std::vector<MapReport>& maps, const JUnitRun& run);

// The text made safe for an XML attribute value, or with `attribute` false
// for character data (where line breaks and tabs stand as they are).
std::string XmlEscaped(const std::string& text, bool attribute = true);

} // namespace cli
