/*
 * Turns the bytes of one compiler connection into stage events and reports them to the progress
 * under the connection's id, taken at construction.
 */
#include "CompilerStream.h"

namespace progress {

CompilerStream::CompilerStream(BuildProgress& progress)
    : m_progress(progress)
    , m_id(progress.ConnectionOpened())
{
}

std::vector<feedback::StageEvent> CompilerStream::Feed(std::string_view bytes)
{
    return Deliver(m_reader.Feed(bytes));
}

std::vector<feedback::StageEvent> CompilerStream::Close()
{
    // Once the reader is closed, no events are delivered and ConnectionClosed is not called.
    if (m_reader.Closed())
        return {};
    std::vector<feedback::StageEvent> events = Deliver(m_reader.Close());
    m_progress.ConnectionClosed(m_id);
    return events;
}

std::vector<feedback::StageEvent> CompilerStream::Deliver(std::vector<feedback::StageEvent> events)
{
    for (const feedback::StageEvent& event : events)
        m_progress.StreamEvent(m_id, event);
    return events;
}

} // namespace progress
