/*
 * Turns the text of shader scripts into definitions that list the images each shader needs, and
 * keeps one definition per shader name. Tokens splits the text and counts lines; ParseShaderScript
 * finds the names and braces and hands each other token to ReadKeyLine as a key, which takes the
 * images from the rest of that line. ShaderTable::Add files the parsed definitions under
 * ShaderKey, and Find makes its key the same way, so both sides agree on case, slashes and
 * extensions.
 */
#include "ShaderScripts.h"

#include "GameFiles.h"
#include "TextUtil.h"

namespace package {
namespace {

// The game's tokens: white space separates them, quotes group, comments skip.
class Tokens {
public:
    explicit Tokens(std::string_view text) : text_(text) {}

    // The next token, crossing lines only when `crossLines`; empty at the
    // end (of the line, when not crossing).
    std::string Next(bool crossLines)
    {
        // Each pass skips white space and at most one comment, then starts over, since more of
        // either may follow.
        for (;;) {
            // The cast keeps bytes above 127 from turning negative where char is signed; they
            // would otherwise count as white space and split names.
            while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= ' ') {
                if (text_[pos_] == '\n') {
                    // The line break is left unread, so further line-bound calls also return empty
                    // until a call with crossLines moves past it. ReadKeyLine relies on this when
                    // a line has fewer values than it asks for.
                    if (!crossLines)
                        return {};
                    ++line_;
                }
                ++pos_;
            }
            if (pos_ >= text_.size())
                return {};
            if (text_.compare(pos_, 2, "//") == 0) {
                while (pos_ < text_.size() && text_[pos_] != '\n')
                    ++pos_;
                continue;
            }
            if (text_.compare(pos_, 2, "/*") == 0) {
                const std::size_t end = text_.find("*/", pos_ + 2);
                const std::size_t stop = end == std::string_view::npos ? text_.size() : end + 2;
                // Line breaks inside the comment are counted here because the white space loop
                // above never sees them.
                for (std::size_t i = pos_; i < stop; ++i)
                    line_ += text_[i] == '\n';
                pos_ = stop;
                continue;
            }
            break;
        }
        // Noted before the token is read, so a quoted token that spans lines reports the line it
        // starts on.
        tokenLine_ = line_;
        if (text_[pos_] == '"') {
            const std::size_t end = text_.find('"', pos_ + 1);
            // A quote left open takes the rest of the text as its token.
            const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
            std::string token(text_.substr(pos_ + 1, stop - pos_ - 1));
            for (char c : token)
                line_ += c == '\n';
            pos_ = stop == text_.size() ? stop : stop + 1;
            return token;
        }
        const std::size_t start = pos_;
        // Only white space ends a bare token, so a brace is a token of its own only when it stands
        // apart, and "//" inside a path doesn't start a comment.
        while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > ' ')
            ++pos_;
        return std::string(text_.substr(start, pos_ - start));
    }

    // Skips what is left of the line.
    void SkipLine()
    {
        while (!Next(false).empty()) {
        }
    }

    bool AtEnd() const { return pos_ >= text_.size(); }
    int TokenLine() const { return tokenLine_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int tokenLine_ = 1;
};

void AddImage(ShaderDefinition& shader, const std::string& image)
{
    // Names such as $lightmap stand for images the game makes itself, not for files.
    if (image.empty() || image[0] == '$' || image[0] == '*')
        return;
    shader.images.push_back(image);
}

void AddBox(ShaderDefinition& shader, const std::string& box)
{
    if (box.empty() || box == "-")
        return;
    for (const char* side : {"_rt", "_bk", "_lf", "_ft", "_up", "_dn"})
        shader.images.push_back(box + side);
}

// One key line of a body or a stage, its key already read.
void ReadKeyLine(Tokens& tokens, const std::string& key, ShaderDefinition& shader)
{
    const std::string lower = text::LowerCase(key);
    if (lower == "map" || lower == "clampmap" || lower == "q3map_lightimage" || lower == "videomap") {
        std::string image = tokens.Next(false);
        // A bare file name lies in the video folder: "intro.roq" becomes "video/intro.roq", while
        // a name with a slash is kept.
        if (lower == "videomap" && !image.empty() && image.find('/') == std::string::npos)
            image = "video/" + image;
        AddImage(shader, image);
    } else if (lower == "animmap") {
        tokens.Next(false); // frequency
        for (std::string image = tokens.Next(false); !image.empty(); image = tokens.Next(false))
            AddImage(shader, image);
        // The loop has already read to the end of the line, so there is nothing left to skip.
        return;
    } else if (lower == "skyparms") {
        // For "skyparms env/sky 512 -" the far box adds env/sky_rt to env/sky_dn, 512 is passed
        // over, and "-" adds no near box.
        AddBox(shader, tokens.Next(false));
        tokens.Next(false); // cloud height
        AddBox(shader, tokens.Next(false));
    } else if (lower == "implicitmap" || lower == "implicitmask" || lower == "implicitblend") {
        const std::string image = tokens.Next(false);
        AddImage(shader, image == "-" ? shader.name : image);
    }
    // Unknown keys come straight here, so their values are never taken for keys.
    tokens.SkipLine();
}

} // namespace

std::string ShaderKey(std::string_view name)
{
    std::string key = GamePathKey(name);
    const std::size_t slash = key.rfind('/');
    const std::size_t dot = key.rfind('.');
    // Only a dot after the last slash starts an extension: "textures/base/Wall.tga" gives
    // "textures/base/wall", but "textures/v1.2/wall" keeps its dot.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        key.erase(dot);
    return key;
}

std::vector<ShaderDefinition> ParseShaderScript(std::string_view text, const std::string& script)
{
    std::vector<ShaderDefinition> shaders;
    Tokens tokens(text);
    for (;;) {
        std::string name = tokens.Next(true);
        if (name.empty())
            break;
        ShaderDefinition shader;
        shader.name = name;
        shader.script = script;
        // Must be read before the next call to Next, which overwrites the token line.
        shader.line = tokens.TokenLine();
        if (tokens.Next(true) != "{") {
            // Not a shader: go on with the next name.
            continue;
        }
        // Keys are read alike in the body and in its stages; the depth only tells which brace
        // closes the shader.
        int depth = 1;
        while (depth > 0) {
            const std::string token = tokens.Next(true);
            if (token.empty())
                break;
            if (token == "{") {
                ++depth;
            } else if (token == "}") {
                --depth;
            } else {
                ReadKeyLine(tokens, token, shader);
            }
        }
        shaders.push_back(std::move(shader));
    }
    return shaders;
}

void ShaderTable::Add(const std::string& script, std::string_view text)
{
    for (ShaderDefinition& shader : ParseShaderScript(text, script)) {
        const std::string key = ShaderKey(shader.name);
        auto [it, added] = shaders_.try_emplace(key, shader);
        // Equal script names leave the first definition in place. With a.shader and b.shader both
        // defining a shader, b.shader's stands whichever is added first. try_emplace was given a
        // copy, so the definition is still whole here to compare and move.
        if (!added && shader.script > it->second.script)
            it->second = std::move(shader);
    }
}

// The pointer refers to the table's own entry and is null for an unknown name. Later Add calls
// don't move the entry but may replace what it holds.
const ShaderDefinition* ShaderTable::Find(std::string_view name) const
{
    const auto it = shaders_.find(ShaderKey(name));
    return it == shaders_.end() ? nullptr : &it->second;
}

} // namespace package
