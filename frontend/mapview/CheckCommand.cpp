/*
 * Loads a map, prints what CheckMap finds in the order given, and returns 1 if an error was among
 * it; warnings alone leave 0.
 */
#include "CheckCommand.h"

#include "LoadedMap.h"
#include "MapChecks.h"

namespace mapview {

int RunCheckCommand(const std::string& mapPath, std::FILE* out)
{
    const std::shared_ptr<const LoadedMap> map = LoadMap(mapPath);
    int code = 0;
    for (const Problem& finding : CheckMap(*map)) {
        std::fprintf(out, "%s\n", FindingLine(finding.file, finding).c_str());
        if (finding.severity == Severity::Error)
            code = 1;
    }
    std::fflush(out);
    return code;
}

} // namespace mapview
