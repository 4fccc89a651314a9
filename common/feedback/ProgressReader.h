#pragma once

#include "FrameReader.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace feedback {

// What one compiler stage's feedback stream says, as events.
enum class StageEventKind {
    Text,       // text for a live log: `text` at `level`, line ends as line feeds; a
                // select, pointmsg or windingmsg comes as one line of its own
    Phase,      // a "--- Name ---" line: `text` is the name
    Progress,   // the phase's progress dots: `fraction` done; `seconds` once it ended
    Warning,    // a level-2 line, or a level-2 select/pointmsg/windingmsg: `text` (and its place)
    Error,      // a level-3 element (not a leak): `text`, `detail` the last warning before it
                // (and the element's place)
    Leak,       // a level-3 "MAP LEAKED" message: `points` its polyline, `point` the first point
    Select,     // a select element (after its Text): `text`, `entity` and `brush` (-1 when not given)
    CleanEnd,   // the compiler said "Disconnecting"
    UncleanEnd, // the connection closed without "Disconnecting"
};

struct Point3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

// Where in the map an event points, when the compiler said.
enum class PlaceKind {
    None,
    Brush,   // `entity` and `brush`: a select's brush element (or its "Entity N, Brush M" text)
    Point,   // `points` holds one point: a pointmsg's point element
    Polygon, // `points` holds the corners: a windingmsg's winding element
    Trail,   // `points` holds the leak trail, from the void to the entity that leaked
};

struct StageEvent {
    StageEventKind kind = StageEventKind::Text;
    int level = 1;                // 0..3, the element's level attribute (1 when missing)
    std::string text;
    std::string detail;
    double fraction = 0;          // Progress: 0 to 1
    int seconds = -1;             // Progress: the seconds the phase took, -1 while it runs
    std::optional<Point3> point;  // the first of `points`, when there is one
    long entity = -1;             // Select, and the Warning or Error of a select
    long brush = -1;              // Select, and the Warning or Error of a select
    PlaceKind place = PlaceKind::None;
    std::vector<Point3> points;   // see PlaceKind
};

// Bounds of what one reader keeps.
struct ProgressReaderLimits {
    // Text of one element kept before it is handed on in parts.
    std::size_t maxElementText = std::size_t(64) << 10;
    // Characters of one line looked at for phases, warnings and the end.
    std::size_t maxLine = 4096;
    // Characters of one tag; a longer tag is dropped.
    std::size_t maxTag = 1024;
    // Points of one element (a leak trail, a winding); later ones are dropped.
    std::size_t maxPoints = 65536;
};

// Reads the feedback stream of one compiler connection as it arrives, in
// pieces of any size, and turns it into stage events.
//
// The stream is the compiler's: optionally framed (see FrameReader), an XML declaration, a q3map_feedback root
// that is never closed, and message, select, pointmsg and windingmsg
// elements with a level attribute (1 normal, 2 warning, 3 error). A select
// names a brush in a brush element ("2 0": entity 2, brush 0), a pointmsg a
// point in a point element ("128 280 128"), a windingmsg a polygon in a
// winding element ("4 (0 0 0)(64 0 0)(64 64 0)(0 64 0)"), and the "MAP
// LEAKED" message the leak trail in a polyline of point elements. A message
// may end in the middle of a line; lines are put together again. Progress
// looks like "0...1...2...3...4...5...6...7...8...9... (12)": tenths done,
// then the seconds taken; figures past 10 count as done, and a line that
// breaks the pattern stops counting until the next line.
//
// Every byte is looked at a bounded number of times and memory stays within
// the limits. Bad input (broken or unknown tags, nesting that doesn't match,
// a stream that stops in the middle of an element) never throws: what can be
// read is read, the rest skipped.
class ProgressReader {
public:
    explicit ProgressReader(ProgressReaderLimits limits = {});

    // The events that these bytes complete. Nothing after Close.
    std::vector<StageEvent> Feed(std::string_view bytes);

    // The connection closed: hands on what an unfinished element or line
    // held, then UncleanEnd unless the compiler said "Disconnecting".
    std::vector<StageEvent> Close();

    bool CleanEnd() const { return m_cleanEnd; }
    bool Closed() const { return m_closed; }

private:
    enum class Record { None, Message, Select, PointMsg, WindingMsg };
    enum class Child { None, Point, Brush, Winding };
    enum class Dots { LineStart, Number, Dots, AfterRun, Paren, Seconds, Off };

    void Scan(std::string_view text);
    void HandleTag(std::string_view tag);
    void OpenRecord(Record kind, int level);
    void FinishChild();
    void FinishRecord(bool partial);
    void FeedLines(std::string_view text, int level);
    void StepDots(char c);
    void CompleteLine();
    void EmitProgress();
    // The progress seen so far, then the text as shown at that level.
    void EmitText(int level, std::string text);
    void Emit(StageEvent event);

    ProgressReaderLimits m_limits;
    std::vector<StageEvent>* m_out = nullptr;

    FrameReader m_frames;

    bool m_inTag = false;
    char m_quote = 0;
    bool m_tagDropped = false;
    std::string m_tag;

    Record m_record = Record::None;
    int m_recordLevel = 1;
    std::string m_recordText;
    int m_depth = 0;          // open elements inside the record
    Child m_child = Child::None;
    int m_childDepth = 0;
    std::string m_childText;
    std::vector<Point3> m_points;
    long m_entity = -1;
    long m_brush = -1;

    std::string m_line;
    int m_lineLevel = 1;
    bool m_lineOpen = false;
    Dots m_dots = Dots::LineStart;
    long m_dotNumber = 0;
    int m_dotCount = 0;
    bool m_runSeen = false;
    double m_fraction = 0;
    bool m_progressPending = false;
    int m_progressSeconds = -1;
    std::string m_lastWarning;

    bool m_cleanEnd = false;
    bool m_closed = false;
};

} // namespace feedback
