/*
 * Finds and hands on the part of a console output file that a feedback stream did not bring.
 * StreamedText folds each arriving piece into a size and a running hash; FindNewOutput hashes that
 * many bytes at the file's start and compares, and the offset it gives is where ReadOutputFrom can
 * begin.
 */
#include "ConsoleOutput.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace progress {

void StreamedText::Add(std::string_view text)
{
    if (text.empty())
        return;
    m_size += text.size();
    m_hash = Continue(m_hash, text);
    m_endsLine = text.back() == '\n';
}

// Works byte by byte, so the way a text was cut into pieces does not matter: "ab" then "c" gives
// the hash of "abc".
std::uint64_t StreamedText::Continue(std::uint64_t hash, std::string_view text)
{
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
        in.read(piece.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(left, piece.size())));
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        hash = StreamedText::Continue(hash, std::string_view(piece.data(), got));
        left -= got;
    }
    // A file shorter than the streamed text leaves `left` above 0 and so counts as no match.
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

} // namespace progress
