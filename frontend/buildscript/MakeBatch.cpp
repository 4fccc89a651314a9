#include "MakeBatch.h"

#include "BuildPlan.h"
#include "TextFile.h"

namespace build {
namespace {

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

Result<std::vector<BatchPiece>> MakeBatchPieces(const BatchInput& in)
{
    Result<BuildPlan> plan = MakeBuildPlan(in);
    if (!plan)
        return plan.error();
    return PiecesOfPlan(*plan);
}

std::string BatchText(const std::vector<BatchPiece>& pieces)
{
    std::string text;
    for (const BatchPiece& piece : pieces) {
        text += piece.text;
        text += "\r\n";
    }
    return text;
}

Result<std::string> MakeBatch(const BatchInput& in)
{
    Result<std::vector<BatchPiece>> pieces = MakeBatchPieces(in);
    if (!pieces)
        return pieces.error();
    return BatchText(*pieces);
}

std::string BatchPath(const std::string& appFolder, const std::string& mapName)
{
    return appFolder + mapName + ".bat";
}

Result<std::string> WriteBatch(const std::string& batchPath, const std::string& text, MadeBatchList& list)
{
    platform::WriteResult written = platform::WriteFileAtomically(batchPath, text);
    if (!written.ok)
        return BuildError{written.errorNumber, written.errorText + ": " + batchPath};
    list.Add(batchPath);
    return Quoted(batchPath);
}

} // namespace build
