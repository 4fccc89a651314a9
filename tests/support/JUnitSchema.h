#pragma once

// The rules of the common JUnit XML schema (the one GitLab, Jenkins and the
// GitHub report actions read) that Orvane's reports rely on, as a check:
//   - the root is <testsuites> holding <testsuite> elements, or one <testsuite>;
//   - <testsuite> has name, tests, failures, errors, skipped (whole numbers)
//     and time (a non-negative decimal), and holds only <testcase>,
//     <properties>, <system-out> and <system-err>;
//   - <testcase> has classname, name and time, and holds at most one of
//     <failure>, <error> and <skipped>, besides <system-out> and <system-err>;
//     <failure> and <error> have a message and a type;
//   - the counts add up: tests is the number of test cases, failures of
//     <failure>, errors of <error>, skipped of <skipped>; a <testsuites>
//     root that gives counts gives their sums;
//   - the document is well-formed XML in UTF-8.

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

struct JUnitCase {
    std::string classname;
    std::string name;
    double time = 0;
    std::string result;  // "", "failure", "error" or "skipped"
    std::string type;    // of the failure or error
    std::string message; // of the failure, error or skipped
    std::string body;    // the failure's or error's text
    std::string out;     // <system-out>
};

struct JUnitSuite {
    std::string name;
    std::vector<JUnitCase> cases;
};

struct JUnitDocument {
    std::vector<JUnitSuite> suites;
    std::vector<std::string> problems; // every rule broken; empty when none
    bool Valid() const { return problems.empty(); }
};

inline JUnitDocument CheckJUnit(const std::string& xml)
{
    JUnitDocument doc;
    auto problem = [&doc](const std::string& text) { doc.problems.push_back(text); };
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    auto attribute = [&reader](const char* name) -> std::optional<std::string> {
        const QXmlStreamAttributes attributes = reader.attributes();
        if (!attributes.hasAttribute(QString::fromLatin1(name)))
            return std::nullopt;
        return attributes.value(QString::fromLatin1(name)).toString().toStdString();
    };
    auto wholeNumber = [&](const char* element, const char* name) -> long {
        const std::optional<std::string> value = attribute(name);
        if (!value || !std::regex_match(*value, std::regex("[0-9]+"))) {
            problem(std::string(element) + " needs a whole number " + name);
            return -1;
        }
        return std::stol(*value);
    };
    auto seconds = [&](const char* element) -> double {
        const std::optional<std::string> value = attribute("time");
        if (!value || !std::regex_match(*value, std::regex("[0-9]+(\\.[0-9]+)?"))) {
            problem(std::string(element) + " needs a time in seconds, not \"" + value.value_or("") + "\"");
            return -1;
        }
        return std::stod(*value);
    };
    auto required = [&](const char* element, const char* name) -> std::string {
        std::optional<std::string> value = attribute(name);
        if (!value)
            problem(std::string(element) + " needs " + name);
        return value.value_or("");
    };

    std::optional<std::map<std::string, long>> rootCounts;
    std::map<std::string, long> sums;
    bool rootSeen = false;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const std::string element = reader.name().toString().toStdString();
        if (!rootSeen) {
            rootSeen = true;
            if (element == "testsuites") {
                if (attribute("tests")) {
                    rootCounts.emplace();
                    for (const char* count : {"tests", "failures", "errors", "skipped"})
                        if (attribute(count))
                            (*rootCounts)[count] = wholeNumber("testsuites", count);
                }
                continue;
            }
            if (element != "testsuite") {
                problem("the root is <" + element + ">, not <testsuites> or <testsuite>");
                break;
            }
        }
        if (element != "testsuite") {
            problem("<" + element + "> where a <testsuite> belongs");
            reader.skipCurrentElement();
            continue;
        }
        JUnitSuite suite;
        suite.name = required("testsuite", "name");
        std::map<std::string, long> counts;
        for (const char* count : {"tests", "failures", "errors", "skipped"})
            counts[count] = wholeNumber("testsuite", count);
        seconds("testsuite");
        std::map<std::string, long> found;
        while (reader.readNextStartElement()) {
            const std::string child = reader.name().toString().toStdString();
            if (child == "properties" || child == "system-out" || child == "system-err") {
                reader.skipCurrentElement();
                continue;
            }
            if (child != "testcase") {
                problem("<" + child + "> in a <testsuite>");
                reader.skipCurrentElement();
                continue;
            }
            JUnitCase testCase;
            testCase.classname = required("testcase", "classname");
            testCase.name = required("testcase", "name");
            testCase.time = seconds("testcase");
            ++found["tests"];
            while (reader.readNextStartElement()) {
                const std::string part = reader.name().toString().toStdString();
                if (part == "failure" || part == "error" || part == "skipped") {
                    if (!testCase.result.empty())
                        problem("testcase " + testCase.name + " has both <" + testCase.result + "> and <" + part +
                                ">");
                    testCase.result = part;
                    if (part != "skipped") {
                        testCase.type = required(part.c_str(), "type");
                        testCase.message = required(part.c_str(), "message");
                    } else {
                        testCase.message = attribute("message").value_or("");
                    }
                    ++found[part == "failure" ? "failures" : part == "error" ? "errors" : "skipped"];
                    testCase.body = reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement).toStdString();
                } else if (part == "system-out") {
                    testCase.out = reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement).toStdString();
                } else if (part == "system-err") {
                    reader.skipCurrentElement();
                } else {
                    problem("<" + part + "> in a <testcase>");
                    reader.skipCurrentElement();
                }
            }
            suite.cases.push_back(std::move(testCase));
        }
        for (const auto& [name, count] : counts) {
            if (count != found[name])
                problem("testsuite " + suite.name + " says " + name + "=\"" + std::to_string(count) + "\" but has " +
                        std::to_string(found[name]));
            sums[name] += found[name];
        }
        doc.suites.push_back(std::move(suite));
    }
    if (reader.hasError())
        problem("not well-formed XML: " + reader.errorString().toStdString() + " at line " +
                std::to_string(reader.lineNumber()));
    if (!rootSeen)
        problem("no root element");
    if (rootCounts)
        for (const auto& [name, count] : *rootCounts)
            if (count != sums[name])
                problem("testsuites says " + name + "=\"" + std::to_string(count) + "\" but its suites have " +
                        std::to_string(sums[name]));
    return doc;
}

} // namespace testsupport
