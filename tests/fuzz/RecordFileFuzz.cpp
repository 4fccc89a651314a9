// Fuzz target: the reader of a map's build record. The input is the
// record file's text. Reading never crashes; a record it can't use says
// why, naming a line of the text; a record it reads is written back to the
// same text and reads again as the same record; and a text cut short
// anywhere is never read as a record.

#include "FuzzSupport.h"

#include "BuildRecord.h"

#include <algorithm>
#include <string>

namespace {

const std::string kMap = "/game/baseq3/maps/box.map";

long Lines(std::string_view text)
{
    return 1 + std::count(text.begin(), text.end(), '\n');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzz::Text(data, size);
    const incremental::RecordRead read = incremental::ParseRecord(text, kMap);
    FUZZ_CHECK(!(read.record && !read.problem.empty()));
    if (!read.problem.empty()) {
        FUZZ_CHECK(read.problem.rfind("line ", 0) == 0);
        const long line = std::stol(read.problem.substr(5));
        FUZZ_CHECK(line >= 1 && line <= Lines(text) + 1);
    }
    if (read.record) {
        const std::string again = incremental::RecordText(kMap, *read.record);
        FUZZ_CHECK(again == text);
        const incremental::RecordRead reread = incremental::ParseRecord(again, kMap);
        FUZZ_CHECK(reread.record && *reread.record == *read.record);
        // Torn anywhere, it is no record.
        for (std::size_t cut : {size / 2, size - 1, size - size / 3})
            FUZZ_CHECK(!incremental::ParseRecord(text.substr(0, cut), kMap).record);
    }
    return 0;
}
