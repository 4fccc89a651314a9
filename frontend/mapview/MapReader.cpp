/*
 * Turns the text of a map into entities, brushes, patches and a texture list in one forward pass.
 * A tokenizer cuts the text into words and quoted texts with one token of lookahead, and a
 * recursive descent parser pulls them and fills a MapFile. Syntax errors travel as exceptions from
 * wherever they are found up to Parse(), which turns them into the map's error, so what was
 * finished before stays in the result. While a brush or patch is read, the tokenizer also feeds
 * its tokens to a fingerprint.
 */
#include "MapReader.h"

#include "FileBytes.h"
#include "Fingerprint.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace mapview {
namespace {

// A piece of the text with the line it starts on. The view points into the text being read, so a
// token must not outlive that text. Quoted text comes without its quotes, and End has an empty
// text.
struct Token {
    enum class Kind { Word, Quoted, End };
    Kind kind = Kind::End;
    std::string_view text;
    int line = 1;

    // Quoted text never matches, so a value written as "{" or "}" in quotes is not taken for
    // structure.
    bool Is(std::string_view word) const { return kind == Kind::Word && text == word; }
};

// A syntax error, thrown inside the reader and returned at its edge.
struct SyntaxError {
    int line;
    std::string message;
};

// Hands out tokens one at a time. Peek() has no effect on the fingerprint or on LastLine(); a
// token counts for both when Next() takes it.
class Tokenizer {
public:
    explicit Tokenizer(std::string_view text)
        : m_text(text)
    {
    }

    // The reference is to the one stored lookahead token. The first Peek() after a Next()
    // overwrites it, so copy what is needed beyond that point.
    const Token& Peek()
    {
        if (!m_peeked) {
            m_next = Read();
            m_peeked = true;
        }
        return m_next;
    }

    Token Next()
    {
        Peek();
        m_peeked = false;
        m_lastLine = m_next.line;
        // The kind goes in with the text, so a quoted x and a bare x are told apart.
        if (m_fingerprint)
            m_fingerprint->Add(m_next.text, static_cast<std::uint8_t>(m_next.kind));
        return m_next;
    }

    // Every token Next() returns from now on goes into `fingerprint`, until
    // it is called with null.
    void FingerprintInto(Fingerprint* fingerprint) { m_fingerprint = fingerprint; }

    // The line of the token Next() returned last.
    int LastLine() const { return m_lastLine; }

private:
    // Called for every character skipped as white space or inside quotes. In CR LF the CR is
    // passed over because an LF follows, and the LF counts, which makes one line and not two.
    void NewLineAt(std::size_t i)
    {
        // CR LF, a lone CR and a lone LF each end a line.
        if (m_text[i] == '\n' || (m_text[i] == '\r' && (i + 1 >= m_text.size() || m_text[i + 1] != '\n')))
            ++m_line;
    }

    Token Read()
    {
        const std::size_t n = m_text.size();
        // White space and comments can alternate any number of times before a token. A comment
        // stops in front of its line end, which the next round skips and counts.
        for (;;) {
            // The cast matters where char is signed: a byte above 127 would be negative and pass
            // for white space.
            while (m_at < n && static_cast<unsigned char>(m_text[m_at]) <= ' ') {
                NewLineAt(m_at);
                ++m_at;
            }
            // Comments are recognised only where a token could start. In a word such as a//b the
            // slashes stay part of the word.
            if (m_at + 1 < n && m_text[m_at] == '/' && m_text[m_at + 1] == '/') {
                while (m_at < n && m_text[m_at] != '\n' && m_text[m_at] != '\r')
                    ++m_at;
                continue;
            }
            break;
        }
        Token token;
        token.line = m_line;
        if (m_at >= n) {
            // The end of the file is on its last line that has something.
            token.line = m_line - (n > 0 && (m_text[n - 1] == '\n' || m_text[n - 1] == '\r') ? 1 : 0);
            token.line = std::max(token.line, 1);
            return token;
        }
        if (m_text[m_at] == '"') {
            // A quoted text runs to the next quote, with no escape characters. The token keeps the
            // line of its opening quote although m_line may move on inside it.
            const std::size_t begin = ++m_at;
            while (m_at < n && m_text[m_at] != '"') {
                NewLineAt(m_at);
                ++m_at;
            }
            // Reported at the opening quote, since the end of the file would say little about
            // where the quote is missing.
            if (m_at >= n)
                throw SyntaxError{token.line, "Expected '\"' to end the text that starts here, but got end of file"};
            token.kind = Token::Kind::Quoted;
            token.text = m_text.substr(begin, m_at - begin);
            ++m_at;
            return token;
        }
        // A word ends only at white space or the end of the text. Brackets and quotes inside it
        // don't split it: "{(" is one word and matches neither "{" nor "(".
        const std::size_t begin = m_at;
        while (m_at < n && static_cast<unsigned char>(m_text[m_at]) > ' ')
            ++m_at;
        token.kind = Token::Kind::Word;
        token.text = m_text.substr(begin, m_at - begin);
        return token;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    int m_line = 1;
    Token m_next;
    bool m_peeked = false;
    int m_lastLine = 1;
    Fingerprint* m_fingerprint = nullptr;
};

// A token as an error message shows it.
std::string Shown(const Token& token)
{
    // The text is cut at 40 bytes, so that a long token, such as a quoted text that swallowed
    // several lines, doesn't fill the message.
    if (token.kind == Token::Kind::End)
        return "end of file";
    std::string text(token.text.substr(0, 40));
    if (token.text.size() > 40)
        text += "...";
    return token.kind == Token::Kind::Quoted ? "\"" + text + "\"" : "'" + text + "'";
}

// Recursive descent over the tokens, one method per construct. An instance serves one map: the
// texture index, the last texture and the face form are never reset.
class Parser {
public:
    explicit Parser(std::string_view text)
        : m_tokens(text)
    {
    }

    // Fills `map`, which must be empty at the start because entity numbers and texture indices are
    // taken from the sizes of its lists. The step after the catch also runs for a map that broke
    // off with an error.
    void Parse(MapFile& map)
    {
        m_map = &map;
        try {
            while (m_tokens.Peek().kind != Token::Kind::End) {
                const Token open = Expect("{");
                ParseEntity(open.line);
            }
        } catch (const SyntaxError& error) {
            map.error = MapReadError{error.line, error.message};
        }
        // The first face decides for every brush of the map, those read
        // before it (without a face of their own) included.
        if (m_faceForm) {
            // FacePlane() leaves the form of a brush alone, so it is set here. Brushes read by
            // brushDef keep theirs. Without a single face outside brushDef there is nothing to
            // decide and the forms stay as they were.
            for (MapEntity& entity : map.entities) {
                for (MapBrush& brush : entity.brushes) {
                    if (brush.form != BrushForm::Primitives)
                        brush.form = *m_faceForm;
                }
            }
        }
    }

private:
    [[noreturn]] static void Fail(const Token& token, const std::string& expected)
    {
        throw SyntaxError{token.line, "Expected " + expected + ", but got " + Shown(token)};
    }

    // Returns the token it took, so that the caller can keep its line for later messages.
    Token Expect(std::string_view word)
    {
        Token token = m_tokens.Next();
        if (!token.Is(word))
            Fail(token, "'" + std::string(word) + "'");
        return token;
    }

    // The whole word must be a number: "5x" fails because the conversion stops before its end.
    double Number()
    {
        const Token token = m_tokens.Next();
        std::string_view text = token.text;
        // std::from_chars takes a leading minus but no plus, so "+5" is read as "5".
        if (token.kind == Token::Kind::Word && text.size() > 1 && text[0] == '+')
            text.remove_prefix(1);
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The conversion accepts "inf" and "nan" too; the isfinite test refuses them, so
        // coordinates are always finite.
        if (token.kind != Token::Kind::Word || text.empty() || error != std::errc() ||
            end != text.data() + text.size() || !std::isfinite(value))
            Fail(token, "a number");
        return value;
    }

    // Judges by the first character and takes nothing. A word like "-x" passes here and then fails
    // in Number() with its message.
    bool NumberFollows()
    {
        const Token& token = m_tokens.Peek();
        if (token.kind != Token::Kind::Word || token.text.empty())
            return false;
        const char c = token.text[0];
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
    }

    Vec3 Point()
    {
        Expect("(");
        Vec3 p;
        p.x = Number();
        p.y = Number();
        p.z = Number();
        Expect(")");
        return p;
    }

    // Returns the texture's index in the map's list, which holds each name once. Quoted names are
    // accepted. A bracket or brace here means the name is missing, and taking it as one would move
    // the error to a later token.
    int Texture()
    {
        const Token token = m_tokens.Next();
        if (token.kind == Token::Kind::End || token.Is("(") || token.Is(")") || token.Is("{") || token.Is("}") ||
            token.Is("[") || token.Is("]"))
            Fail(token, "a texture name");
        // The faces of a brush mostly share one texture.
        if (m_lastTexture >= 0 && m_map->textures[static_cast<std::size_t>(m_lastTexture)] == token.text)
            return m_lastTexture;
        // The size before the name is appended is the index it will get: the third distinct name
        // gets 2. The list and the index must grow together for this to hold.
        auto [found, added] = m_textureIndex.try_emplace(std::string(token.text), static_cast<int>(m_map->textures.size()));
        if (added)
            m_map->textures.emplace_back(token.text);
        m_lastTexture = found->second;
        return found->second;
    }

    // Up to `most` more numbers on the line of the last token read (the
    // content flags, surface flags and value after a face's texture).
    void OptionalNumbers(int line, int most)
    {
        // A number on the next line, or one beyond `most`, is left in place. The caller's loop
        // then meets it where a '(' or '}' belongs and reports it.
        for (int i = 0; i < most && NumberFollows() && m_tokens.Peek().line == line; ++i)
            Number();
    }

    void ParseEntity(int line)
    {
        MapEntity entity;
        // An entity's number is its position in the file, counted from 0, and equals its index in
        // the list.
        entity.number = static_cast<int>(m_map->entities.size());
        entity.line = line;
        try {
            ParseEntityBody(entity);
        } catch (const SyntaxError&) {
            // What was read of a broken entity stays.
            m_map->entities.push_back(std::move(entity));
            // Thrown on so that Parse() stops and records the error; the entity is already stored.
            throw;
        }
        m_map->entities.push_back(std::move(entity));
    }

    // Reads pairs and primitives in whatever order they come, up to the closing brace. Repeated
    // keys are all kept, in file order.
    void ParseEntityBody(MapEntity& entity)
    {
        int primitives = 0;
        for (;;) {
            const Token token = m_tokens.Next();
            if (token.kind == Token::Kind::End)
                Fail(token, "'}' to close the entity of line " + std::to_string(entity.line));
            if (token.Is("}"))
                return;
            if (token.Is("{")) {
                // Brushes and patches share this count. In an entity with a brush, a patch and a
                // brush they get the numbers 0, 1 and 2.
                ParsePrimitive(entity, primitives++, token.line);
                continue;
            }
            if (token.Is(")") || token.Is("("))
                Fail(token, "a key, '{' or '}'");
            const Token value = m_tokens.Next();
            // Without this a key lacking its value would swallow the brace after it and shift the
            // nesting of the rest.
            if (value.kind == Token::Kind::End || value.Is("{") || value.Is("}"))
                Fail(value, "a value for the key \"" + std::string(token.text.substr(0, 40)) + "\"");
            entity.pairs.push_back(KeyValue{std::string(token.text), std::string(value.text), token.line});
        }
    }

    // A brush or a patch after its '{', with the fingerprint of its tokens
    // up to its '}'.
    void ParsePrimitive(MapEntity& entity, int number, int line)
    {
        // The tokenizer holds a plain pointer to this local. `stop` is declared after it and so is
        // destroyed first, which clears the pointer on every way out, an exception included. The
        // opening '{' was taken earlier and is not part of the fingerprint.
        Fingerprint fingerprint;
        m_tokens.FingerprintInto(&fingerprint);
        // An error leaves the map unread, so the fingerprint ends with it.
        struct Stop {
            Tokenizer& tokens;
            ~Stop() { tokens.FingerprintInto(nullptr); }
        } stop{m_tokens};
        // Still the lookahead, so the token is not in the fingerprint yet; it gets there when the
        // chosen branch takes it.
        const Token& first = m_tokens.Peek();
        if (first.Is("patchDef2") || first.Is("patchDef3")) {
            MapPatch patch;
            patch.number = number;
            patch.line = line;
            patch.def3 = m_tokens.Next().Is("patchDef3");
            ParsePatch(patch);
            // Taken after the inner '}' of the patch and before the outer one. The patch is stored
            // only now, so one with an error inside is dropped whole.
            patch.fingerprint = fingerprint.Value();
            entity.patches.push_back(std::move(patch));
            m_tokens.FingerprintInto(nullptr);
            Expect("}");
            return;
        }
        MapBrush brush;
        brush.number = number;
        brush.line = line;
        // A box, a common shape for a brush, has six faces.
        brush.planes.reserve(6);
        if (first.Is("brushDef")) {
            m_tokens.Next();
            brush.form = BrushForm::Primitives;
            Expect("{");
            // The end of the file doesn't match "}" either; PlanePoints() then fails on it, so the
            // loop can't run on.
            while (!m_tokens.Peek().Is("}"))
                brush.planes.push_back(PrimitivesPlane());
            m_tokens.Next();
        } else if (first.Is("(") || first.Is("}")) {
            while (!m_tokens.Peek().Is("}"))
                brush.planes.push_back(FacePlane());
        } else {
            Fail(first, "'(', 'brushDef', 'patchDef2' or 'patchDef3'");
        }
        brush.fingerprint = fingerprint.Value();
        entity.brushes.push_back(std::move(brush));
        m_tokens.FingerprintInto(nullptr);
        Expect("}");
    }

    // A plane's three points, where a plane or the brush's end belongs.
    MapPlane PlanePoints()
    {
        MapPlane plane;
        const Token& start = m_tokens.Peek();
        if (!start.Is("("))
            Fail(start, "'(' or '}'");
        // Must be copied before the points are read, as `start` is the lookahead and changes with
        // the next token.
        plane.line = start.line;
        for (Vec3& p : plane.points)
            p = Point();
        return plane;
    }

    // A word with a bracket glued to it, as in "[1" or "0]": the compiler
    // reads it as one token, so the face can't be read.
    static bool GluedBracket(const Token& token)
    {
        // A bracket standing alone has a size of 1 and doesn't count as glued.
        return token.kind == Token::Kind::Word && token.text.size() > 1 &&
               (token.text.find('[') != std::string_view::npos || token.text.find(']') != std::string_view::npos);
    }

    [[noreturn]] static void FailGlued(const Token& token)
    {
        Fail(token, "white space around the brackets of a Valve 220 face, as in '[ 1 0 0 0 ]'");
    }

    // A face outside brushDef: classic or Valve 220, whichever the map's
    // first such face is.
    MapPlane FacePlane()
    {
        MapPlane plane = PlanePoints();
        plane.texture = Texture();
        const Token& next = m_tokens.Peek();
        const bool first = !m_faceForm;
        if (first) {
            // As the compiler does: a '[' after the first face's texture
            // makes the whole map Valve 220, anything else classic.
            m_faceForm = next.Is("[") ? BrushForm::Valve220 : BrushForm::Classic;
            m_faceFormLine = plane.line;
        }
        if (*m_faceForm == BrushForm::Valve220) {
            // Only a number here is clear evidence of a classic face. A glued bracket or anything
            // else goes on to TextureAxis(), which has the fitting message.
            if (!next.Is("[") && !GluedBracket(next) && NumberFollows())
                throw SyntaxError{next.line, "Classic face in a Valve 220 map (its first face, on line " +
                                                 std::to_string(m_faceFormLine) +
                                                 ", is Valve 220); the compiler reads every face of a map in one form"};
            TextureAxis();
            TextureAxis();
            // rotation, scale, scale
            for (int i = 0; i < 3; ++i)
                Number();
        } else {
            if (next.kind == Token::Kind::Word && !next.text.empty() && next.text[0] == '[') {
                // On the first face a lone '[' would have chosen Valve 220, so the word must be
                // one like "[1", and the missing white space is the better message.
                if (first)
                    FailGlued(next);
                throw SyntaxError{next.line, "Valve 220 face in a map of classic faces (its first face, on line " +
                                                 std::to_string(m_faceFormLine) +
                                                 ", is classic); the compiler reads every face of a map in one form"};
            }
            // shift, shift, rotation, scale, scale
            for (int i = 0; i < 5; ++i)
                Number();
        }
        // The flags must share the line of the last scale, not that of the face's first point.
        OptionalNumbers(m_tokens.LastLine(), 3);
        return plane;
    }

    // A Valve 220 texture axis: [ x y z offset ], the brackets tokens of
    // their own.
    void TextureAxis()
    {
        Bracket("[");
        for (int i = 0; i < 4; ++i) {
            // Checked before Number(), which would only say that "0]" is not a number.
            if (GluedBracket(m_tokens.Peek()))
                FailGlued(m_tokens.Next());
            Number();
        }
        Bracket("]");
    }

    void Bracket(std::string_view bracket)
    {
        const Token token = m_tokens.Next();
        if (token.Is(bracket))
            return;
        if (GluedBracket(token))
            FailGlued(token);
        Fail(token, "'" + std::string(bracket) + "'");
    }

    // The matrix comes before the texture here, while other faces have the texture right after the
    // points. It doesn't touch m_faceForm, so brushDef faces have no say in the form of the
    // others.
    MapPlane PrimitivesPlane()
    {
        MapPlane plane = PlanePoints();
        // The texture matrix: ( ( a b c ) ( d e f ) ).
        Expect("(");
        // A row of the matrix is written like a point, three numbers in parentheses, so Point()
        // reads it and the result is dropped.
        Point();
        Point();
        Expect(")");
        plane.texture = Texture();
        OptionalNumbers(m_tokens.LastLine(), 3);
        return plane;
    }

    // Reads from the brace after the patch's keyword to the one that closes it. On return the
    // patch has exactly width times height points, row after row: with 3 rows of 5, point 2 of row
    // 1 is at index 1 * 5 + 2 = 7.
    void ParsePatch(MapPatch& patch)
    {
        Expect("{");
        patch.texture = Texture();
        Expect("(");
        // The first two numbers are the size; the others must be numbers too but are dropped.
        const int header = patch.def3 ? 7 : 5;
        double size[2] = {0, 0};
        for (int i = 0; i < header; ++i) {
            const double value = Number();
            if (i < 2)
                size[i] = value;
        }
        Expect(")");
        // Checked while still a double, because converting one that is out of range to int is
        // undefined. A size of 2.5 fails on the comparison with its floor.
        if (size[0] < 1 || size[1] < 1 || size[0] > 4096 || size[1] > 4096 || size[0] != std::floor(size[0]) ||
            size[1] != std::floor(size[1]))
            throw SyntaxError{patch.line, "A patch's size must be two whole numbers from 1 to 4096"};
        patch.width = static_cast<int>(size[0]);
        patch.height = static_cast<int>(size[1]);
        Expect("(");
        int rows = 0;
        while (!m_tokens.Peek().Is(")")) {
            const Token open = Expect("(");
            int points = 0;
            while (!m_tokens.Peek().Is(")")) {
                Expect("(");
                Vec3 p;
                p.x = Number();
                p.y = Number();
                p.z = Number();
                Number(); // texture coordinates
                Number();
                Expect(")");
                // Tested before the point is stored, so a row that goes on and on is stopped at
                // its first point too many. The message carries the line the row opens on.
                if (++points > patch.height)
                    throw SyntaxError{open.line, "This row of the patch has more than its " +
                                                     std::to_string(patch.height) + " points"};
                patch.points.push_back(p);
            }
            m_tokens.Next();
            if (points < patch.height)
                throw SyntaxError{open.line, "This row of the patch has " + std::to_string(points) +
                                                 " points instead of " + std::to_string(patch.height)};
            if (++rows > patch.width)
                throw SyntaxError{open.line, "The patch has more than its " + std::to_string(patch.width) + " rows"};
        }
        const Token close = m_tokens.Next();
        // Too few rows shows only at the closing parenthesis, so that is the line reported.
        if (rows < patch.width)
            throw SyntaxError{close.line, "The patch has " + std::to_string(rows) + " rows instead of " +
                                              std::to_string(patch.width)};
        Expect("}");
    }

    Tokenizer m_tokens;
    // Set by Parse() and not owned.
    MapFile* m_map = nullptr;
    // From a texture's name to its index in the map's list.
    std::unordered_map<std::string, int> m_textureIndex;
    // The index of the texture found last, or -1; it spares the lookup and a string when the next
    // face has the same one.
    int m_lastTexture = -1;
    // The form of the map's faces outside brushDef, once its first face is read.
    std::optional<BrushForm> m_faceForm;
    // Kept for the messages about a face of the other form.
    int m_faceFormLine = 0;
};

} // namespace

// An empty text, or one with just comments, gives a map without entities and without an error.
MapFile ReadMapText(std::string_view text)
{
    MapFile map;
    Parser(text).Parse(map);
    return map;
}

// The bytes stay in `file` until the parser is done, as the tokens are views into them.
MapFile ReadMapFile(const std::string& path, const MapReaderLimits& limits)
{
    FileBytes file = ReadFileBytes(path, limits.maxFileBytes);
    if (!file.ok) {
        MapFile map;
        map.error = MapReadError{1, file.error};
        return map;
    }
    return ReadMapText(file.bytes);
}

} // namespace mapview
