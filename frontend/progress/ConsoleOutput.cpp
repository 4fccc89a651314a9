/*
 * Finds the part of a compiler's console file that its live stream did not bring, and picks the
 * error out of such a file. StreamedText keeps a running size and hash of what was streamed;
 * FindNewOutput hashes as many bytes of the file and compares, and the offset it gives is where
 * ReadOutputFrom can start. FindConsoleError works apart from these, going through the file line
 * by line with EachLine.
 */
#include "ConsoleOutput.h"

#include <algorithm>
#include <fstream>
#include <string_view>
#include <vector>

namespace progress {

void StreamedText::Add(std::string_view text)
{
    // An empty piece must not get further: back() needs a character, and the line state of the
    // last real piece has to stand.
    if (text.empty())
        return;
    m_size += text.size();
    m_hash = Continue(m_hash, text);
    m_endsLine = text.back() == '\n';
}

std::uint64_t StreamedText::Continue(std::uint64_t hash, std::string_view text)
{
    // The cast keeps a byte of 0x80 or more from being sign-extended into the upper bits of the
    // hash. Since the state carries over byte by byte, the cut into pieces doesn't matter: "ab"
    // and then "c" hashes as "abc" does.
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

NewOutput FindNewOutput(const std::string& file, const StreamedText& streamed)
{
    NewOutput found;
    if (streamed.Size() == 0) {
        found.matched = true;
        return found;
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<char> piece(kOutputPiece);
    std::uint64_t left = streamed.Size();
    std::uint64_t hash = StreamedText::kEmptyHash;
    while (in && left > 0) {
        // Capped at what is left, so no byte after the streamed text enters the hash. With 70000
        // bytes streamed, the reads are 65536 and 4464.
        in.read(piece.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(left, piece.size())));
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        hash = StreamedText::Continue(hash, std::string_view(piece.data(), got));
        left -= got;
    }
    // A file shorter than the streamed text leaves `left` above zero, as does one that can't be
    // opened; `from` then stays 0 and the whole file counts as new.
    if (left == 0 && hash == streamed.Hash()) {
        found.from = streamed.Size();
        found.matched = true;
    }
    return found;
}

bool ReadOutputFrom(const std::string& file, std::uint64_t from, const std::function<void(std::string_view)>& sink)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    in.seekg(static_cast<std::streamoff>(from));
    std::vector<char> piece(kOutputPiece);
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        if (got == 0)
            break;
        sink(std::string_view(piece.data(), got));
    }
    return true;
}

namespace {

std::string_view Trimmed(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

bool IsBanner(std::string_view line)
{
    const std::size_t word = line.find("ERROR");
    if (word == std::string_view::npos)
        return false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Stars and spaces alone may stand around the word: "ERROR: x" fails at the colon.
        if ((i < word || i >= word + 5) && line[i] != '*' && line[i] != ' ')
            return false;
    }
    return true;
}

// Hands each line of the file to `look` (without its line end, at most
// kOutputPiece bytes of it) until it returns true.
void EachLine(const std::string& file, const std::function<bool(std::string_view)>& look)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<char> piece(kOutputPiece);
    std::string line;
    bool full = false; // the line has kOutputPiece bytes: the rest of it is passed over
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < got; ++i) {
            const char c = piece[i];
            // A CR LF pair ends two lines, the second one empty, so `look` has to cope with empty
            // lines.
            if (c == '\n' || c == '\r') {
                if (look(line))
                    return;
                line.clear();
                full = false;
            } else if (!full) {
                line += c;
                full = line.size() >= kOutputPiece;
            }
        }
    }
    if (!line.empty())
        look(line);
}

} // namespace

std::string FindConsoleError(const std::string& file, ConsoleTool tool)
{
    std::string found;
    if (tool == ConsoleTool::Bspc) {
        EachLine(file, [&found](std::string_view raw) {
            const std::string_view line = Trimmed(raw);
            if (line == "no files found") {
                found = line;
                return true;
            }
            if (line.substr(0, 5) != "ERROR")
                return false;
            std::string_view said = line.substr(5);
            const std::size_t first = said.find_first_not_of(":* \t");
            const std::size_t last = said.find_last_not_of("* \t");
            // `first` is checked before `last` is used; a line with nothing but filler after the
            // word, such as "ERROR: ****", is returned whole.
            found = first == std::string_view::npos ? std::string(line) : std::string(said.substr(first, last - first + 1));
            return true;
        });
        return found;
    }
    std::string before;
    bool banner = false;
    EachLine(file, [&](std::string_view raw) {
        const std::string_view line = Trimmed(raw);
        if (line.empty())
            return false;
        if (IsBanner(line)) {
            banner = true;
            return false;
        }
        if (banner) {
            // The end of the compiler's feedback connection, on its console too.
            if (line == "Disconnecting")
                return true;
            found = line;
            return true;
        }
        before = line;
        return false;
    });
    if (found.empty() && banner)
        found = before;
    return found;
}

} // namespace progress
