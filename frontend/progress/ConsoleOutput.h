#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The console output of a compiler stage, for the map's log when the
// stage's feedback stream stopped early or never came: the batch runner
// keeps it in a file (see ReportProtocol.h), and the log takes the part of
// it that the stream did not bring. Plain C++; files are read in pieces, so
// output of any size never sits in memory whole.
namespace progress {

// The text a stage's feedback stream brought, as its size and a hash: enough
// to tell whether a console output file begins with it, without keeping it.
class StreamedText {
public:
    void Add(std::string_view text);

    std::uint64_t Size() const { return m_size; }
    std::uint64_t Hash() const { return m_hash; }
    // Nothing came, or what came ends with a line feed.
    bool EndsLine() const { return m_endsLine; }

    // The hash (FNV-1a, 64 bits) of the text that `hash` stands for with
    // `text` after it; kEmptyHash stands for no text.
    static std::uint64_t Continue(std::uint64_t hash, std::string_view text);
    static constexpr std::uint64_t kEmptyHash = 14695981039346656037ull;

private:
    std::uint64_t m_size = 0;
    std::uint64_t m_hash = kEmptyHash;
    bool m_endsLine = true;
};

// Where the output the stream did not bring starts in a console output file.
struct NewOutput {
    std::uint64_t from = 0; // the file's bytes before it came in the stream
    bool matched = false;   // the file begins with the streamed text (false: from 0)
};

// Looks whether the file begins with the streamed text, as it does when the
// stream carried the console's text up to where it stopped.
NewOutput FindNewOutput(const std::string& file, const StreamedText& streamed);

// Hands the file's bytes from `from` to its end to `sink`, in pieces of at
// most kOutputPiece bytes; false when the file can't be opened.
bool ReadOutputFrom(const std::string& file, std::uint64_t from, const std::function<void(std::string_view)>& sink);

inline constexpr std::size_t kOutputPiece = 64 * 1024;

// Which compiler printed a console output.
enum class ConsoleTool { Q3Map2, Bspc };

// The error a compiler's console output tells of, as the compiler put it;
// empty when it tells of none or the file can't be read. Q3Map2's: the
// first line after its "************ ERROR ************" banner ("Line 12
// is incomplete"), or, when nothing follows the banner, the line before it
// ("Script file maps/x.map was not found: ..."), its "Disconnecting" aside. BSPC's: its first "ERROR"
// line, without the word and the stars around what it says ("ERROR: ****
// leaked ****" gives "leaked"), or its "no files found". Lines longer than
// kOutputPiece are looked at in their first kOutputPiece bytes.
std::string FindConsoleError(const std::string& file, ConsoleTool tool);

} // namespace progress
