#pragma once

#include "BuildProgress.h"
#include "ProgressReader.h"

#include <string_view>
#include <vector>

namespace progress {

// One compiler connection of a build: its stream reader and its place in
// the build's progress. Make one when the compiler's connection is
// accepted, Feed it what arrives and Close it when the connection ends;
// each call hands the events to the progress and returns them for the live
// log. The progress must outlive it.
class CompilerStream {
public:
    explicit CompilerStream(BuildProgress& progress);
    CompilerStream(const CompilerStream&) = delete;
    CompilerStream& operator=(const CompilerStream&) = delete;

    std::vector<feedback::StageEvent> Feed(std::string_view bytes);
    std::vector<feedback::StageEvent> Close();

private:
    std::vector<feedback::StageEvent> Deliver(std::vector<feedback::StageEvent> events);

    BuildProgress& m_progress;
    feedback::ProgressReader m_reader;
    int m_id;
};

} // namespace progress
