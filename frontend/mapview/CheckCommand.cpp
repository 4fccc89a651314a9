/*
 * Loads a map, joins CheckMap's findings with the caller's and prints them in line order, turning
 * any error into exit code 1.
 */
#include "CheckCommand.h"

#include "LoadedMap.h"
#include "MapChecks.h"

#include <algorithm>

namespace mapview {

int RunCheckCommand(const std::string& mapPath, std::FILE* out, const std::vector<Problem>& more)
{
    const std::shared_ptr<const LoadedMap> map = LoadMap(mapPath);
    int code = 0;
    std::vector<Problem> findings = CheckMap(*map);
    findings.insert(findings.end(), more.begin(), more.end());
    // Stable, so findings on the same line keep their order: CheckMap's first, then those of
    // `more`.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
    for (const Problem& finding : findings) {
        std::fprintf(out, "%s\n", FindingLine(finding.file, finding).c_str());
        if (finding.severity == Severity::Error)
            code = 1;
    }
    std::fflush(out);
    return code;
}

} // namespace mapview
